#include "Recordset.h"

#include "Connection.h"
#include "Error.h"
#include "Schema.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

namespace qm {

namespace {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The base table of an updatable query: the first table named after FROM.
QString baseTableOf(const QString& sql)
{
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+\"?([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

Recordset::Recordset(QObject* parent) : QObject(parent) {}

Recordset::~Recordset() = default;

void Recordset::open(Connection& conn, const QString& sql, const QVariantList& params, LockMode mode)
{
    close();
    QSqlQuery q = conn.query(sql, params, true);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    QStringList fields;
    QStringList folded;
    fields.reserve(n);
    folded.reserve(n);
    for (int i = 0; i < n; ++i) {
        fields.append(rec.fieldName(i));
        folded.append(rec.fieldName(i).toCaseFolded());
    }
    std::vector<Row> rows;
    if (q.size() > 0)
        rows.reserve(size_t(q.size()));
    while (q.next()) {
        Row row;
        row.values.reserve(n);
        for (int i = 0; i < n; ++i)
            row.values.append(q.isNull(i) ? QVariant() : q.value(i));
        rows.push_back(std::move(row));
    }

    QString table;
    int keyColumn = -1;
    if (mode != LockMode::ReadOnly) {
        table = baseTableOf(sql);
        const QString key = keyColumnOf(table);
        if (!key.isEmpty())
            keyColumn = int(folded.indexOf(key.toCaseFolded()));
    }

    m_conn = &conn;
    m_mode = mode;
    m_fields = std::move(fields);
    m_foldedFields = std::move(folded);
    m_rows = std::move(rows);
    m_table = table;
    m_keyColumn = keyColumn;
    m_pos = 0;
    m_chunkField = -1;
    m_chunkOffset = 0;
    m_open = true;
    emit reset();
    emit currentRowChanged(m_pos);
}

void Recordset::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_rows.clear();
    m_fields.clear();
    m_foldedFields.clear();
    m_pos = 0;
    m_conn = nullptr;
    emit reset();
}

int Recordset::fieldIndex(const QString& name) const
{
    return int(m_foldedFields.indexOf(name.toCaseFolded()));
}

void Recordset::requireOpen() const
{
    if (!m_open)
        throw Error(ErrorCode::RecordsetClosed);
}

int Recordset::requireField(const QString& field) const
{
    requireOpen();
    const int i = fieldIndex(field);
    if (i < 0)
        throw Error(ErrorCode::UnknownField, field);
    return i;
}

Recordset::Row& Recordset::requireCurrent()
{
    requireOpen();
    if (m_pos < 0 || m_pos >= recordCount())
        throw Error(ErrorCode::NoCurrentRow);
    return m_rows[size_t(m_pos)];
}

const Recordset::Row& Recordset::requireCurrent() const
{
    return const_cast<Recordset*>(this)->requireCurrent();
}

void Recordset::requireUpdatable() const
{
    requireOpen();
    if (m_mode == LockMode::ReadOnly)
        throw Error(ErrorCode::ReadOnlyRecordset);
}

void Recordset::setPosition(int row)
{
    if (row != m_pos && editPending()) {
        // Changes that were never stored (the store failed and the user moved on) are
        // dropped rather than written behind the user's back.
        const bool wasNew = m_rows[size_t(m_pos)].isNew;
        const int at = m_pos;
        cancelUpdate();
        if (wasNew && row > at)
            --row;
    }
    const int clamped = std::clamp(row, -1, recordCount());
    if (clamped == m_pos)
        return;
    m_pos = clamped;
    m_chunkField = -1;
    m_chunkOffset = 0;
    emit currentRowChanged(m_pos);
}

void Recordset::moveFirst()
{
    requireOpen();
    setPosition(0);
}

void Recordset::moveNext()
{
    requireOpen();
    if (eof())
        throw Error(ErrorCode::NoCurrentRow, QStringLiteral("moveNext past the end"));
    setPosition(m_pos + 1);
}

void Recordset::movePrevious()
{
    requireOpen();
    if (bof())
        throw Error(ErrorCode::NoCurrentRow, QStringLiteral("movePrevious before the start"));
    setPosition(m_pos - 1);
}

void Recordset::moveLast()
{
    requireOpen();
    setPosition(recordCount() - 1);
}

void Recordset::setCurrentRow(int row)
{
    requireOpen();
    setPosition(row);
}

QVariant Recordset::value(const QString& field) const
{
    const int i = requireField(field);
    return requireCurrent().values.at(i);
}

QString Recordset::text(const QString& field) const
{
    const QVariant v = value(field);
    return isNullValue(v) ? QString() : v.toString();
}

QVariant Recordset::valueAt(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return {};
    return m_rows[size_t(row)].values.at(column);
}

void Recordset::setValue(const QString& field, const QVariant& value)
{
    requireUpdatable();
    const int i = requireField(field);
    Row& row = requireCurrent();
    if (row.original.isEmpty()) {
        row.original = row.values;
        row.dirty.assign(size_t(fieldCount()), false);
    }
    row.values[i] = isNullValue(value) ? QVariant() : value;
    row.dirty[size_t(i)] = true;
    if (m_chunkField == i)
        m_chunkOffset = 0;
    emit rowChanged(m_pos);
}

bool Recordset::editPending() const
{
    if (!m_open || m_pos < 0 || m_pos >= recordCount())
        return false;
    const Row& row = m_rows[size_t(m_pos)];
    if (row.isNew)
        return true;
    return std::find(row.dirty.begin(), row.dirty.end(), true) != row.dirty.end();
}

void Recordset::addNew()
{
    requireUpdatable();
    if (editPending())
        cancelUpdate();
    Row row;
    row.isNew = true;
    for (int i = 0; i < fieldCount(); ++i)
        row.values.append(QVariant());
    row.original = row.values;
    row.dirty.assign(size_t(fieldCount()), false);
    m_rows.push_back(std::move(row));
    const int at = recordCount() - 1;
    emit rowInserted(at);
    m_pos = at;
    m_chunkField = -1;
    m_chunkOffset = 0;
    emit currentRowChanged(m_pos);
}

void Recordset::storeRow(Row& row)
{
    if (m_table.isEmpty() || m_keyColumn < 0)
        throw Error(ErrorCode::ReadOnlyRecordset, QStringLiteral("no base table or key column for update"));
    const int n = fieldCount();
    if (row.isNew) {
        QStringList cols;
        QStringList marks;
        QVariantList params;
        for (int i = 0; i < n; ++i) {
            if (isNullValue(row.values.at(i)))
                continue;
            cols.append(m_fields.at(i));
            marks.append(QStringLiteral("?"));
            params.append(row.values.at(i));
        }
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        m_conn->execute(sql, params);
        return;
    }
    QStringList sets;
    QStringList where;
    QVariantList params;
    QVariantList whereParams;
    for (int i = 0; i < n; ++i) {
        if (!row.dirty[size_t(i)])
            continue;
        sets.append(m_fields.at(i) + QStringLiteral(" = ?"));
        params.append(row.values.at(i));
        // Optimistic check: a changed text column must still hold what we read.
        if (i == m_keyColumn)
            continue;
        const QVariant& before = row.original.at(i);
        if (isNullValue(before))
            where.append(m_fields.at(i) + QStringLiteral(" IS NULL"));
        else if (before.typeId() == QMetaType::QString) {
            where.append(m_fields.at(i) + QStringLiteral(" = ?"));
            whereParams.append(before);
        }
    }
    if (sets.isEmpty())
        return;
    where.prepend(m_fields.at(m_keyColumn) + QStringLiteral(" = ?"));
    whereParams.prepend(row.original.at(m_keyColumn));
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    QSqlQuery q = m_conn->query(sql, params + whereParams);
    if (q.numRowsAffected() == 0)
        throw Error(ErrorCode::RowNotFound, sql);
}

void Recordset::update()
{
    requireUpdatable();
    Row& row = requireCurrent();
    if (!row.isNew && std::find(row.dirty.begin(), row.dirty.end(), true) == row.dirty.end())
        return;
    if (m_mode == LockMode::Optimistic)
        storeRow(row);
    row.isNew = false;
    row.original.clear();
    row.dirty.clear();
}

void Recordset::cancelUpdate()
{
    requireOpen();
    if (m_pos < 0 || m_pos >= recordCount())
        return;
    Row& row = m_rows[size_t(m_pos)];
    if (row.isNew) {
        const int at = m_pos;
        m_rows.erase(m_rows.begin() + at);
        emit rowRemoved(at);
        m_pos = std::min(at, recordCount() - 1);
        if (m_pos < 0)
            m_pos = 0;
        emit currentRowChanged(m_pos);
        return;
    }
    if (!row.original.isEmpty()) {
        row.values = row.original;
        row.original.clear();
        row.dirty.clear();
        emit rowChanged(m_pos);
    }
}

void Recordset::deleteCurrent()
{
    requireUpdatable();
    Row& row = requireCurrent();
    if (m_mode == LockMode::Optimistic && !row.isNew) {
        if (m_table.isEmpty() || m_keyColumn < 0)
            throw Error(ErrorCode::ReadOnlyRecordset, QStringLiteral("no base table or key column for delete"));
        const QVariant key = row.original.isEmpty() ? row.values.at(m_keyColumn) : row.original.at(m_keyColumn);
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_table, m_fields.at(m_keyColumn));
        QSqlQuery q = m_conn->query(sql, {key});
        if (q.numRowsAffected() == 0)
            throw Error(ErrorCode::RowNotFound, sql);
    }
    // As in the classic client cursor, the position stays on the deleted row's place;
    // callers move next (or last) afterwards.
    const int at = m_pos;
    m_rows.erase(m_rows.begin() + at);
    m_chunkField = -1;
    m_chunkOffset = 0;
    emit rowRemoved(at);
    emit currentRowChanged(m_pos);
}

qint64 Recordset::actualSize(const QString& field) const
{
    const QVariant v = value(field);
    if (isNullValue(v))
        return 0;
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray().size();
    return v.toString().toUtf8().size();
}

QByteArray Recordset::getChunk(const QString& field, int size)
{
    const int i = requireField(field);
    const Row& row = requireCurrent();
    if (m_chunkField != i) {
        m_chunkField = i;
        m_chunkOffset = 0;
    }
    const QVariant& v = row.values.at(i);
    if (isNullValue(v) || size <= 0)
        return {};
    const QByteArray bytes = v.toByteArray();
    const QByteArray piece = bytes.mid(m_chunkOffset, size);
    m_chunkOffset += piece.size();
    return piece;
}

void Recordset::appendChunk(const QString& field, const QByteArray& chunk)
{
    requireUpdatable();
    const int i = requireField(field);
    Row& row = requireCurrent();
    if (row.original.isEmpty()) {
        row.original = row.values;
        row.dirty.assign(size_t(fieldCount()), false);
    }
    QVariant& cell = row.values[i];
    // Take the bytes out of the cell first so the append grows one unshared buffer
    // instead of copying the whole value for every chunk.
    QByteArray bytes = isNullValue(cell) ? QByteArray() : cell.toByteArray();
    cell = QVariant();
    bytes.append(chunk);
    cell = QVariant(std::move(bytes));
    row.dirty[size_t(i)] = true;
}

qint64 sCount(Connection& conn, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = conn.query(sql, params);
    const int col = q.record().indexOf(QStringLiteral("s_count"));
    if (col < 0)
        throw Error(ErrorCode::UnknownField, QStringLiteral("s_count in ") + sql);
    if (!q.next())
        return 0;
    return q.value(col).toLongLong();
}

} // namespace qm
