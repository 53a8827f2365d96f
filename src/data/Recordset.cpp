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
    QStringList fields;
    std::deque<QVariant> cells;
    size_t rows = 0;
    if (std::optional<Connection::Rows> read = conn.binaryRows(sql, params)) {
        fields = std::move(read->fields);
        cells = std::move(read->cells);
        rows = size_t(read->count);
    } else {
        QSqlQuery q = conn.query(sql, params, true);
        const QSqlRecord rec = q.record();
        const int n = rec.count();
        fields.reserve(n);
        for (int i = 0; i < n; ++i)
            fields.append(rec.fieldName(i));
        while (q.next()) {
            for (int i = 0; i < n; ++i) {
                QVariant& v = cells.emplace_back(q.value(i));
                // The drivers hand a null column out as a typed null variant; keep it as an invalid one.
                if (v.isNull())
                    v = QVariant();
            }
            ++rows;
        }
    }
    QStringList folded;
    folded.reserve(fields.size());
    for (const QString& field : fields)
        folded.append(field.toCaseFolded());

    QString table;
    int keyColumn = -1;
    if (mode != LockMode::ReadOnly) {
        table = baseTableOf(sql);
        const QString key = keyColumnOf(table);
        if (!key.isEmpty())
            keyColumn = int(folded.indexOf(key.toCaseFolded()));
    }

    emit aboutToReset();
    m_conn = &conn;
    m_mode = mode;
    m_fields = std::move(fields);
    m_foldedFields = std::move(folded);
    m_cells = std::move(cells);
    m_state.assign(rows, RowState());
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
    emit aboutToReset();
    m_open = false;
    m_cells.clear();
    m_state.clear();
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

void Recordset::requireCurrent() const
{
    requireOpen();
    if (m_pos < 0 || m_pos >= recordCount())
        throw Error(ErrorCode::NoCurrentRow);
}

void Recordset::requireUpdatable() const
{
    requireOpen();
    if (m_mode == LockMode::ReadOnly)
        throw Error(ErrorCode::ReadOnlyRecordset);
}

QVariantList Recordset::rowValues(int row) const
{
    QVariantList out;
    out.reserve(fieldCount());
    for (int i = 0; i < fieldCount(); ++i)
        out.append(cell(row, i));
    return out;
}

void Recordset::beginEdit(int row)
{
    RowState& st = m_state[size_t(row)];
    if (st.original.isEmpty() && fieldCount() > 0) {
        st.original = rowValues(row);
        st.dirty.assign(size_t(fieldCount()), false);
    }
}

void Recordset::eraseRow(int row)
{
    const auto first = m_cells.begin() + ptrdiff_t(size_t(row) * size_t(fieldCount()));
    m_cells.erase(first, first + fieldCount());
    m_state.erase(m_state.begin() + row);
}

void Recordset::setPosition(int row)
{
    if (row != m_pos && editPending()) {
        // Changes that were never stored (the store failed and the user moved on) are
        // dropped rather than written behind the user's back.
        const bool wasNew = m_state[size_t(m_pos)].isNew;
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
    requireCurrent();
    return cell(m_pos, i);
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
    return cell(row, column);
}

void Recordset::setValue(const QString& field, const QVariant& value)
{
    requireUpdatable();
    const int i = requireField(field);
    requireCurrent();
    beginEdit(m_pos);
    cell(m_pos, i) = isNullValue(value) ? QVariant() : value;
    m_state[size_t(m_pos)].dirty[size_t(i)] = true;
    if (m_chunkField == i)
        m_chunkOffset = 0;
    emit rowChanged(m_pos);
}

bool Recordset::editPending() const
{
    if (!m_open || m_pos < 0 || m_pos >= recordCount())
        return false;
    const RowState& st = m_state[size_t(m_pos)];
    if (st.isNew)
        return true;
    return std::find(st.dirty.begin(), st.dirty.end(), true) != st.dirty.end();
}

void Recordset::addNew()
{
    requireUpdatable();
    if (editPending())
        cancelUpdate();
    const int at = recordCount();
    emit rowAboutToBeInserted(at);
    m_cells.resize(m_cells.size() + size_t(fieldCount()));
    RowState st;
    st.isNew = true;
    m_state.push_back(std::move(st));
    beginEdit(at);
    emit rowInserted(at);
    m_pos = at;
    m_chunkField = -1;
    m_chunkOffset = 0;
    emit currentRowChanged(m_pos);
}

void Recordset::storeRow(int row)
{
    if (m_table.isEmpty() || m_keyColumn < 0)
        throw Error(ErrorCode::ReadOnlyRecordset, QStringLiteral("no base table or key column for update"));
    const RowState& st = m_state[size_t(row)];
    const int n = fieldCount();
    if (st.isNew) {
        QStringList cols;
        QStringList marks;
        QVariantList params;
        for (int i = 0; i < n; ++i) {
            const QVariant& v = cell(row, i);
            if (isNullValue(v))
                continue;
            cols.append(m_fields.at(i));
            marks.append(QStringLiteral("?"));
            params.append(v);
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
        if (!st.dirty[size_t(i)])
            continue;
        sets.append(m_fields.at(i) + QStringLiteral(" = ?"));
        params.append(cell(row, i));
        // Optimistic check: a changed text column must still hold what we read.
        if (i == m_keyColumn)
            continue;
        const QVariant& before = st.original.at(i);
        if (isNullValue(before)) {
            where.append(m_fields.at(i) + QStringLiteral(" IS NULL"));
        } else if (before.typeId() == QMetaType::QString) {
            where.append(m_fields.at(i) + QStringLiteral(" = ?"));
            whereParams.append(before);
        }
    }
    if (sets.isEmpty())
        return;
    where.prepend(m_fields.at(m_keyColumn) + QStringLiteral(" = ?"));
    whereParams.prepend(st.original.at(m_keyColumn));
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    if (m_conn->execute(sql, params + whereParams) == 0)
        throw Error(ErrorCode::RowNotFound, sql);
}

void Recordset::update()
{
    requireUpdatable();
    requireCurrent();
    if (!editPending())
        return;
    if (m_mode == LockMode::Optimistic)
        storeRow(m_pos);
    m_state[size_t(m_pos)] = RowState();
}

void Recordset::cancelUpdate()
{
    requireOpen();
    if (m_pos < 0 || m_pos >= recordCount())
        return;
    RowState& st = m_state[size_t(m_pos)];
    if (st.isNew) {
        const int at = m_pos;
        emit rowAboutToBeRemoved(at);
        eraseRow(at);
        emit rowRemoved(at);
        m_pos = std::max(0, std::min(at, recordCount() - 1));
        emit currentRowChanged(m_pos);
        return;
    }
    if (!st.original.isEmpty()) {
        for (int i = 0; i < fieldCount(); ++i)
            cell(m_pos, i) = st.original.at(i);
        st = RowState();
        emit rowChanged(m_pos);
    }
}

void Recordset::deleteCurrent()
{
    requireUpdatable();
    requireCurrent();
    const RowState& st = m_state[size_t(m_pos)];
    if (m_mode == LockMode::Optimistic && !st.isNew) {
        if (m_table.isEmpty() || m_keyColumn < 0)
            throw Error(ErrorCode::ReadOnlyRecordset, QStringLiteral("no base table or key column for delete"));
        const QVariant key = st.original.isEmpty() ? cell(m_pos, m_keyColumn) : st.original.at(m_keyColumn);
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_table, m_fields.at(m_keyColumn));
        QSqlQuery q = m_conn->query(sql, {key});
        if (q.numRowsAffected() == 0)
            throw Error(ErrorCode::RowNotFound, sql);
    }
    // The position stays on the deleted row's place;
    // callers move next (or last) afterwards.
    const int at = m_pos;
    emit rowAboutToBeRemoved(at);
    eraseRow(at);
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
    requireCurrent();
    if (m_chunkField != i) {
        m_chunkField = i;
        m_chunkOffset = 0;
    }
    const QVariant& v = cell(m_pos, i);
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
    requireCurrent();
    beginEdit(m_pos);
    QVariant& c = cell(m_pos, i);
    // Take the bytes out of the cell first so the append grows one unshared buffer
    // instead of copying the whole value for every chunk.
    QByteArray bytes = isNullValue(c) ? QByteArray() : c.toByteArray();
    c = QVariant();
    bytes.append(chunk);
    c = QVariant(bytes);
    m_state[size_t(m_pos)].dirty[size_t(i)] = true;
}

void deleteAndMoveOn(Recordset& rs)
{
    rs.deleteCurrent();
    // The row that followed the deleted one is already at its place.
    if (rs.recordCount() > 0 && rs.eof())
        rs.moveLast();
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
