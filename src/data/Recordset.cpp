/*
 * Holds a query's rows in memory column by column, moves a current row over them and writes
 * changes back one row at a time. open() lets a reader fill a Loader and takes its columns over,
 * so later reads touch no statement. An edit changes the cells at once and keeps the old values in
 * the row's RowState, from which update() builds its statement and cancelUpdate() restores the
 * cells. m_columns and m_state run in parallel, one entry per row, so rows are added and erased in
 * both, between a pair of signals. The functions at the end count, stream and copy rows.
 */
#include "data/Recordset.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/PgDirect.h"
#include "data/Schema.h"
#include "data/SqliteDirect.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>

#include <cstring>

namespace qm {

namespace {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The base table of an updatable query: the first table named after FROM.
QString baseTableOf(const QString& sql)
{
    // An opening quote is skipped and the name ends at the first character that is not a letter,
    // digit or underscore: from `select * from "orders" where id = ?` the capture is orders.
    static const QRegularExpression re(QStringLiteral("\\bfrom\\s+\"?([A-Za-z_][A-Za-z0-9_]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(sql);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// A column of the copy. The first value that is not null decides its storage:
// texts go into one character buffer (a cell is where its characters start and how
// many there are), whole and real numbers into arrays of their own, binary values
// into byte arrays; a column whose values are of more than one kind keeps variants.
// A changed text is appended to the buffer; the old characters stay unused there
// until the set is closed.
class Recordset::Column
{
public:
    // The kind says which of the storage vectors below is in use. It leaves Unset with the first
    // value that is not null, and may later turn into Variant, but never goes back.
    enum class Kind : quint8
    {
        Unset, // only nulls so far
        Text,
        Integer,
        Real,
        Bytes,
        Variant
    };

    qsizetype size() const { return qsizetype(m_null.size()); }
    // m_null has an entry for every row whatever the kind, so it also gives the column its length.
    // The storage entry of a null row is only a placeholder, so check this before reading one.
    bool isNull(qsizetype row) const { return m_null[size_t(row)] != 0; }

    QVariant get(qsizetype row) const
    {
        if (isNull(row))
            return {};
        const size_t r = size_t(row);
        switch (m_kind) {
        case Kind::Text:
            return QVariant(textOf(r));
        case Kind::Integer:
            // Rebuilt with the remembered meta type, so that an int put in comes back as an int
            // and not as a qlonglong.
            return integerVariant(m_ints[r]);
        case Kind::Real:
            return QVariant(m_reals[r]);
        case Kind::Bytes:
            return QVariant(m_bytes[r]);
        case Kind::Variant:
            return m_variants[r];
        case Kind::Unset:
            break;
        }
        return {};
    }

    // Gives the same text as get(row).toString() but makes no variant for texts and whole numbers.
    QString text(qsizetype row) const
    {
        if (isNull(row))
            return {};
        const size_t r = size_t(row);
        switch (m_kind) {
        case Kind::Text:
            return textOf(r);
        case Kind::Integer:
            return QString::number(m_ints[r]);
        default:
            return get(row).toString();
        }
    }

    void appendNull()
    {
        // The storage in use gets a placeholder too, so that one row index fits both vectors. An
        // Unset column has no storage yet and only counts its nulls; holds() adds their
        // placeholders later.
        m_null.push_back(1);
        switch (m_kind) {
        case Kind::Text:
            m_start.push_back(nullptr);
            m_length.push_back(0);
            break;
        case Kind::Integer:
            m_ints.push_back(0);
            break;
        case Kind::Real:
            m_reals.push_back(0);
            break;
        case Kind::Bytes:
            m_bytes.emplace_back();
            break;
        case Kind::Variant:
            m_variants.emplace_back();
            break;
        case Kind::Unset:
            break;
        }
    }

    void appendText(const QString& text)
    {
        if (!holds(Kind::Text, QMetaType::QString))
            return appendVariant(QVariant(text));
        // Encoded straight into the buffer: a UTF-16 unit takes at most three bytes.
        char* at = room(text.size() * 3);
        // Only the bytes really written are taken by push(). A text of 10 ASCII letters asks for
        // room for 30 bytes and uses 10, and the next text starts right after them.
        char* end = m_encoder.appendToBuffer(at, text);
        push(at, end - at);
    }

    void appendUtf8(const char* bytes, qsizetype size)
    {
        if (!holds(Kind::Text, QMetaType::QString))
            return appendVariant(QVariant(QString::fromUtf8(bytes, size)));
        // The bytes are copied as they are, so the reader may reuse its buffer after the call.
        // They are decoded only when the cell is read.
        char* at = room(size);
        std::memcpy(at, bytes, size_t(size));
        push(at, size);
    }

    void appendInteger(qint64 value, int metaType)
    {
        // The meta type must match as well as the kind. A column that began with Int values and
        // then gets a LongLong turns into variants, since one m_metaType cannot describe both.
        if (!holds(Kind::Integer, metaType))
            return appendVariant(integerVariant(value, metaType));
        m_null.push_back(0);
        m_ints.push_back(value);
    }

    void appendReal(double value)
    {
        if (!holds(Kind::Real, QMetaType::Double))
            return appendVariant(QVariant(value));
        m_null.push_back(0);
        m_reals.push_back(value);
    }

    void appendBytes(QByteArray bytes)
    {
        if (!holds(Kind::Bytes, QMetaType::QByteArray))
            return appendVariant(QVariant(bytes));
        m_null.push_back(0);
        m_bytes.push_back(std::move(bytes));
    }

    // Any value: null (invalid or a typed null) as null.
    void append(const QVariant& v)
    {
        if (!v.isValid() || v.isNull())
            return appendNull();
        // Types with a storage of their own go to it; others, such as a bool or a date, make the
        // whole column keep variants.
        switch (v.typeId()) {
        case QMetaType::QString:
            return appendText(v.toString());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
            return appendInteger(v.toLongLong(), v.typeId());
        case QMetaType::Double:
            return appendReal(v.toDouble());
        case QMetaType::QByteArray:
            return appendBytes(v.toByteArray());
        default:
            return appendVariant(v);
        }
    }

    void set(qsizetype row, const QVariant& v)
    {
        // Appended at the end, then moved to its row: the storage rules stay in one place.
        append(v);
        // The new value sits one past the old last row. With 3 rows and row 1 being set, it is at
        // index 3, moves to 1, and the column is 3 long again. If its type did not fit, append()
        // has already turned the whole column into variants, and the move works on those.
        const size_t from = m_null.size() - 1;
        moveLast(from, size_t(row));
    }

    void erase(qsizetype row)
    {
        // Erases the entry in the null flags and in the storage in use, so that both stay the same
        // length. The characters of an erased text stay in their block.
        const auto at = [row](auto& vec) { vec.erase(vec.begin() + row); };
        at(m_null);
        switch (m_kind) {
        case Kind::Text:
            at(m_start);
            at(m_length);
            break;
        case Kind::Integer:
            at(m_ints);
            break;
        case Kind::Real:
            at(m_reals);
            break;
        case Kind::Bytes:
            at(m_bytes);
            break;
        case Kind::Variant:
            at(m_variants);
            break;
        case Kind::Unset:
            break;
        }
    }

    // A binary cell's bytes, taken out so that they can grow without a copy.
    QByteArray takeBytes(qsizetype row)
    {
        // The cell is left holding an empty array while its null flag still says it has a value,
        // so the caller must set() the cell again. A null cell, or one of another kind, goes
        // through a variant and keeps its content.
        if (m_kind == Kind::Bytes && !isNull(row))
            return std::exchange(m_bytes[size_t(row)], QByteArray());
        return get(row).toByteArray();
    }

    qint64 byteSize(qsizetype row) const
    {
        if (isNull(row))
            return 0;
        if (m_kind == Kind::Bytes)
            return m_bytes[size_t(row)].size();
        // Other values count as the UTF-8 bytes of their text: the number 1250 gives 4.
        const QVariant v = get(row);
        return v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() : v.toString().toUtf8().size();
    }

    QByteArray bytesMid(qsizetype row, qint64 offset, int size) const
    {
        // An offset at or past the end gives an empty array, which is how getChunk() shows that
        // the value is used up.
        if (m_kind == Kind::Bytes)
            return m_bytes[size_t(row)].mid(offset, size);
        return get(row).toByteArray().mid(offset, size);
    }

    // Only the null flags are reserved, because the storage to reserve is not known while the
    // column is Unset.
    void reserve(size_t rows) { m_null.reserve(rows); }

private:
    // Room for `n` more bytes at the end of the last block, or in a new one. Blocks
    // start small and double up to 128 KiB, so that a set of a few rows (a page, a
    // single row) holds little more than its texts.
    char* room(qsizetype n)
    {
        constexpr qsizetype kFirstBlock = qsizetype(1) * 1024;
        constexpr qsizetype kBlock = qsizetype(128) * 1024;
        // Texts are never split over two blocks. If 900 of the first 1024 bytes are used and 200
        // are needed, the remaining 124 stay empty and a block of 2048 is made. A text larger than
        // the next size gets a block of exactly its own size. Existing blocks are not resized,
        // because m_start points into them.
        if (m_blocks.empty() || m_capacity - m_used < n) {
            const qsizetype next = m_blocks.empty() ? kFirstBlock : std::min(kBlock, m_capacity * 2);
            m_capacity = std::max(next, n);
            m_blocks.emplace_back(new char[size_t(m_capacity)]); // left unset: filled as texts come
            m_used = 0;
        }
        return m_blocks.back().get() + m_used;
    }

    // A text of `size` bytes just written at `at`, the end of the last block.
    void push(const char* at, qsizetype size)
    {
        // m_used moves on only here, so each room() must be followed by its push() before room is
        // asked for again; otherwise two texts would get the same place.
        m_used += size;
        m_null.push_back(0);
        m_start.push_back(at);
        m_length.push_back(quint32(size));
    }

    QString textOf(size_t r) const
    {
        const qsizetype n = m_length[r];
        if (n == 0)
            return QStringLiteral("");
        return QString::fromUtf8(m_start[r], n);
    }

    QVariant integerVariant(qint64 value) const { return integerVariant(value, m_metaType); }
    static QVariant integerVariant(qint64 value, int metaType)
    {
        switch (metaType) {
        case QMetaType::Int:
            return QVariant(int(value));
        case QMetaType::UInt:
            return QVariant(uint(value));
        default:
            return QVariant(qlonglong(value));
        }
    }

    // Whether the column stores values of this kind and type (deciding it on the
    // first value); false when it keeps variants or now must.
    bool holds(Kind kind, int metaType)
    {
        if (m_kind == kind && m_metaType == metaType)
            return true;
        // Nulls may have come before the first value. They get placeholders now, so that the value
        // about to be pushed lands at its own row: after two nulls, a 5 gives m_null {1, 1, 0} and
        // m_ints {0, 0, 5}.
        if (m_kind == Kind::Unset) {
            m_kind = kind;
            m_metaType = metaType;
            // This count is right only while the new value's null flag is not yet pushed, so the
            // append methods call holds() first.
            const size_t rows = m_null.size();
            switch (kind) {
            case Kind::Text:
                m_start.assign(rows, nullptr);
                m_length.assign(rows, 0);
                break;
            case Kind::Integer:
                m_ints.assign(rows, 0);
                break;
            case Kind::Real:
                m_reals.assign(rows, 0);
                break;
            case Kind::Bytes:
                m_bytes.assign(rows, QByteArray());
                break;
            default:
                break;
            }
            return true;
        }
        // A value of a second kind: the stored ones are converted here, and the false result sends
        // the caller to appendVariant().
        if (m_kind != Kind::Variant)
            toVariants();
        return false;
    }

    void appendVariant(const QVariant& v)
    {
        if (m_kind != Kind::Variant)
            toVariants();
        m_null.push_back(0);
        m_variants.push_back(v);
    }

    void toVariants()
    {
        // The values are collected before anything is cleared, because get() still reads the old
        // storage by the old m_kind. A null becomes an invalid variant and keeps its flag in
        // m_null, which is left alone.
        std::vector<QVariant> all;
        all.reserve(m_null.size());
        for (qsizetype r = 0; r < size(); ++r)
            all.push_back(get(r));
        m_blocks.clear();
        m_used = m_capacity = 0;
        m_start = {};
        m_length = {};
        m_ints = {};
        m_reals = {};
        m_bytes = {};
        m_variants = std::move(all);
        m_kind = Kind::Variant;
        m_metaType = 0;
    }

    // Moves the last cell to `row`, replacing what was there.
    void moveLast(size_t from, size_t row)
    {
        if (from == row)
            return;
        // Works on the null flags and on the storage in use alike. For a text only its pointer and
        // length move; the characters stay where they were written.
        const auto move = [&](auto& vec) {
            vec[row] = std::move(vec[from]);
            vec.pop_back();
        };
        move(m_null);
        switch (m_kind) {
        case Kind::Text:
            move(m_start);
            move(m_length);
            break;
        case Kind::Integer:
            move(m_ints);
            break;
        case Kind::Real:
            move(m_reals);
            break;
        case Kind::Bytes:
            move(m_bytes);
            break;
        case Kind::Variant:
            move(m_variants);
            break;
        case Kind::Unset:
            break;
        }
    }

    Kind m_kind = Kind::Unset;
    // The QMetaType of the stored values, which tells Int, UInt and LongLong apart within m_ints;
    // 0 while the column is Unset or keeps variants.
    int m_metaType = 0;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    std::vector<quint8> m_null;
    // The texts as UTF-8, in blocks that never move once made.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    qsizetype m_used = 0;     // of the last block
    qsizetype m_capacity = 0; // of the last block
    // Start and byte length of each row's text. The pointers stay valid when the column is moved
    // from the Loader into the set, since the blocks are on the heap and only their owners move.
    std::vector<const char*> m_start;
    std::vector<quint32> m_length;
    std::vector<qint64> m_ints;
    std::vector<double> m_reals;
    std::vector<QByteArray> m_bytes;
    std::vector<QVariant> m_variants;
};

// Fills the columns of a set being opened, from any of the readers.
class Recordset::Loader final : public RowSink
{
public:
    QStringList names;
    std::vector<Column> columns;
    size_t rows = 0;

    // Has to come before the first cell: the cell methods index `columns` without a check, and
    // this call gives it its size.
    void fields(const QStringList& n) override
    {
        names = n;
        columns.clear();
        columns.resize(size_t(n.size()));
    }
    void null(int c) override { columns[size_t(c)].appendNull(); }
    void integer(int c, qint64 v, int metaType) override { columns[size_t(c)].appendInteger(v, metaType); }
    void real(int c, double v) override { columns[size_t(c)].appendReal(v); }
    void utf8(int c, const char* bytes, qsizetype n) override { columns[size_t(c)].appendUtf8(bytes, n); }
    void bytes(int c, QByteArray value) override { columns[size_t(c)].appendBytes(std::move(value)); }
    void variant(int c, const QVariant& v) override { columns[size_t(c)].append(v); }
    // Counts rows apart from the cells. A reader must give every column one value, null included,
    // before this call, or the columns and the row count drift apart.
    void endRow() override { ++rows; }
};

Recordset::Recordset(QObject* parent) : QObject(parent) {}

// Defined here because destroying the columns needs the full Column type, which only this file
// has.
Recordset::~Recordset() = default;

// Reads a statement's rows into `load`, from whichever reader the backend offers.
void Recordset::read(Connection& conn, const QString& sql, const QVariantList& params, Loader& load)
{
    // Both backends are read straight from their libraries into the columns; the
    // driver reads only what those readers leave to it.
    if (conn.backend() == Backend::SQLite) {
        // The sink is filled directly, so no second copy of the rows exists on this path.
        sqlite::select(conn, sql, params, load);
    } else if (!pg::selectInto(conn, sql, params, load)) {
        // A false from selectInto() means that nothing was read, so `load` is still empty and the
        // next reader can start from its own field names.
        if (std::optional<Connection::Rows> read = conn.binaryRows(sql, params)) {
            load.fields(read->fields);
            const size_t n = size_t(read->fields.size());
            // The cells lie row after row in one list, so the remainder gives the column: with 3
            // columns, cell 7 belongs to column 1 of the third row.
            for (size_t i = 0; i < read->cells.size(); ++i) {
                load.columns[i % n].append(read->cells[i]);
                // Each value is held once: the read copy goes as it is taken.
                read->cells[i] = QVariant();
            }
            load.rows = size_t(read->count);
        } else {
            QSqlQuery q = conn.query(sql, params, true);
            const QSqlRecord rec = q.record();
            const int n = rec.count();
            QStringList names;
            names.reserve(n);
            for (int i = 0; i < n; ++i)
                names.append(rec.fieldName(i));
            load.fields(names);
            while (q.next()) {
                for (int i = 0; i < n; ++i)
                    load.columns[size_t(i)].append(q.value(i));
                ++load.rows;
            }
        }
    }
}

void Recordset::open(Connection& conn, const QString& sql, const QVariantList& params, LockMode mode)
{
    // Closing comes before reading. If the statement then throws, the set stays closed instead of
    // showing the rows of the earlier query.
    close();
    Loader load;
    read(conn, sql, params, load);
    QStringList fields = std::move(load.names);
    const size_t rows = load.rows;
    QStringList folded;
    folded.reserve(fields.size());
    // Names are folded once here, so that fieldIndex() folds only the name it looks for.
    for (const QString& field : fields)
        folded.append(field.toCaseFolded());

    QString table;
    int keyColumn = -1;
    if (mode != LockMode::ReadOnly) {
        table = baseTableOf(sql);
        const QString key = keyColumnOf(table);
        // Stays -1 when the query does not select the key. Cells can still be edited then, but
        // storeRow() and deleteCurrent() refuse to write to the table.
        if (!key.isEmpty())
            keyColumn = int(folded.indexOf(key.toCaseFolded()));
    }

    emit aboutToReset();
    // Only the address is kept, and appendRows(), storeRow() and deleteCurrent() use it later, so
    // the connection must outlive the open set.
    m_conn = &conn;
    m_mode = mode;
    m_fields = std::move(fields);
    m_foldedFields = std::move(folded);
    m_columns = std::move(load.columns);
    m_state.clear();
    // One null pointer per row; a RowState is made only for a row that is edited.
    m_state.resize(rows);
    m_table = table;
    m_keyColumn = keyColumn;
    // The position is 0 even when no row came. requireCurrent() compares it with the row count, so
    // reading a value from an empty set throws.
    m_pos = 0;
    m_chunkField = -1;
    m_chunkOffset = 0;
    m_open = true;
    emit reset();
    emit currentRowChanged(m_pos);
}

// Adds the rows of a further query below those already held and leaves the position where it is.
// The new rows are read completely first, so a failing statement or a different number of columns
// leaves the set unchanged. Names and types of the columns are not compared.
int Recordset::appendRows(const QString& sql, const QVariantList& params)
{
    requireOpen();
    Loader load;
    read(*m_conn, sql, params, load);
    if (load.names.size() != fieldCount())
        throw Error(ErrorCode::StatementFailed, QStringLiteral("appended rows have other columns: ") + sql);
    const int rows = int(load.rows);
    if (rows == 0)
        return 0;
    const int first = recordCount();
    // Both ends are included: 50 rows added to 100 are announced as 100 to 149, before any column
    // has grown.
    emit rowsAboutToBeAppended(first, first + rows - 1);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const Column& from = load.columns[c];
        Column& to = m_columns[c];
        to.reserve(size_t(first) + size_t(rows));
        // Copied value by value, because the new rows may have another kind than the set's column.
        // If a column held whole numbers and texts arrive, append() turns it into variants.
        for (int r = 0; r < rows; ++r)
            to.append(from.get(r));
    }
    m_state.resize(size_t(first) + size_t(rows));
    emit rowsAppended();
    return rows;
}

void Recordset::close()
{
    // A set that is already closed sends no signals, so open() on a fresh one announces a single
    // reset.
    if (!m_open)
        return;
    emit aboutToReset();
    m_open = false;
    m_columns.clear();
    m_state.clear();
    m_fields.clear();
    m_foldedFields.clear();
    m_pos = 0;
    m_conn = nullptr;
    emit reset();
}

int Recordset::fieldIndex(const QString& name) const
{
    // Case does not matter. Of several columns with the same name the first is found, and -1 means
    // there is none.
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

QVariant Recordset::cell(int row, int column) const
{
    return m_columns[size_t(column)].get(row);
}

void Recordset::setCell(int row, int column, const QVariant& value)
{
    m_columns[size_t(column)].set(row, value);
}

Recordset::RowState& Recordset::stateOf(int row)
{
    // Makes the state if the row has none, so code that only asks whether a row was edited uses
    // stateAt() instead.
    std::unique_ptr<RowState>& st = m_state[size_t(row)];
    if (!st)
        st = std::make_unique<RowState>();
    return *st;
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
    RowState& st = stateOf(row);
    // The snapshot is taken once per edit. Later changes to the same row find it filled and leave
    // it alone, so it keeps the values from before the first change.
    if (st.original.isEmpty() && fieldCount() > 0) {
        st.original = rowValues(row);
        st.dirty.assign(size_t(fieldCount()), false);
    }
}

void Recordset::eraseRow(int row)
{
    for (Column& c : m_columns)
        c.erase(row);
    m_state.erase(m_state.begin() + row);
}

void Recordset::setPosition(int row)
{
    if (row != m_pos && editPending()) {
        // Changes that were never stored (the store failed and the user moved on) are
        // dropped rather than written behind the user's back.
        const bool wasNew = stateAt(m_pos) && stateAt(m_pos)->isNew;
        const int at = m_pos;
        cancelUpdate();
        // Dropping the new row moved the rows below it up by one. With 3 rows and a new one at 3,
        // a step to 4 becomes 3, the place after the last remaining row.
        if (wasNew && row > at)
            --row;
    }
    // One place before the first row and one after the last are allowed: -1 to 3 for a set of 3
    // rows. Staying in place sends no signal.
    const int clamped = std::clamp(row, -1, recordCount());
    if (clamped == m_pos)
        return;
    m_pos = clamped;
    // A new row starts its chunks from the beginning, even for the same field.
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
    // On an empty set this asks for -1, the place before the first row.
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
    // Out of range gives an invalid value here instead of an exception, unlike value(), and the
    // current row plays no part.
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return {};
    return cell(row, column);
}

QString Recordset::textAt(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= fieldCount())
        return {};
    return m_columns[size_t(column)].text(row);
}

void Recordset::setValue(const QString& field, const QVariant& value)
{
    requireUpdatable();
    const int i = requireField(field);
    requireCurrent();
    // Must run before setCell(), or the snapshot would already contain the new value.
    beginEdit(m_pos);
    setCell(m_pos, i, isNullValue(value) ? QVariant() : value);
    stateOf(m_pos).dirty[size_t(i)] = true;
    // The offset belonged to the old value, so getChunk() starts over with the new one.
    if (m_chunkField == i)
        m_chunkOffset = 0;
    emit rowChanged(m_pos);
}

bool Recordset::editPending() const
{
    if (!m_open || m_pos < 0 || m_pos >= recordCount())
        return false;
    const RowState* st = stateAt(m_pos);
    if (!st)
        return false;
    // A new row counts as pending even before a field is set, so leaving it without update()
    // removes it.
    if (st->isNew)
        return true;
    return std::find(st->dirty.begin(), st->dirty.end(), true) != st->dirty.end();
}

void Recordset::addNew()
{
    requireUpdatable();
    // The edit in progress is dropped, not stored; callers who want to keep it call update()
    // first.
    if (editPending())
        cancelUpdate();
    const int at = recordCount();
    emit rowAboutToBeInserted(at);
    for (Column& c : m_columns)
        c.appendNull();
    auto st = std::make_unique<RowState>();
    st->isNew = true;
    m_state.push_back(std::move(st));
    // Records a row of nulls as the original and gives `dirty` one flag per column.
    beginEdit(at);
    emit rowInserted(at);
    m_pos = at;
    m_chunkField = -1;
    m_chunkOffset = 0;
    emit currentRowChanged(m_pos);
}

// Writes one row to the base table: an INSERT for a new row, otherwise an UPDATE of the changed
// columns. Table and field names go into the SQL text, the values as parameters. It leaves the
// RowState alone, so after an exception the edit is still pending and can be tried again or
// cancelled.
void Recordset::storeRow(int row)
{
    if (m_table.isEmpty() || m_keyColumn < 0)
        throw Error(ErrorCode::ReadOnlyRecordset, QStringLiteral("no base table or key column for update"));
    const RowState& st = stateOf(row);
    const int n = fieldCount();
    if (st.isNew) {
        QStringList cols;
        QStringList marks;
        QVariantList params;
        for (int i = 0; i < n; ++i) {
            const QVariant v = cell(row, i);
            // Null fields are left out of the INSERT, so the table's own defaults apply to them.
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
        // Only nulls and texts are compared with their old value; a changed number or binary value
        // is written without this check.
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
    // The key goes first, to match its place in the WHERE clause, and with its old value, because
    // the key itself may be what changed. Changing name from a to b in row 7 gives SET name = ?
    // WHERE key = ? AND name = ?, with the values b, 7, a.
    whereParams.prepend(st.original.at(m_keyColumn));
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(m_table, sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
    // No row matched: it is gone, or one of the compared columns no longer holds the value that
    // was read.
    if (m_conn->execute(sql, params + whereParams) == 0)
        throw Error(ErrorCode::RowNotFound, sql);
}

void Recordset::update()
{
    requireUpdatable();
    requireCurrent();
    if (!editPending())
        return;
    // In another mode that allows changes nothing is sent to the database; the edit is simply
    // accepted in memory.
    if (m_mode == LockMode::Optimistic)
        storeRow(m_pos);
    // Reached only if the store succeeded. The cells now count as the stored values, and the next
    // edit takes its snapshot from them.
    m_state[size_t(m_pos)].reset();
}

void Recordset::cancelUpdate()
{
    requireOpen();
    if (m_pos < 0 || m_pos >= recordCount())
        return;
    if (!stateAt(m_pos))
        return;
    RowState& st = stateOf(m_pos);
    if (st.isNew) {
        const int at = m_pos;
        emit rowAboutToBeRemoved(at);
        eraseRow(at);
        emit rowRemoved(at);
        // Stays at the same index if a row moved up into it, otherwise goes to the new last row:
        // with 3 rows left after the new one at 3 is dropped, the position is 2. An empty set
        // gives 0.
        m_pos = std::max(0, std::min(at, recordCount() - 1));
        emit currentRowChanged(m_pos);
        return;
    }
    if (!st.original.isEmpty()) {
        // All fields are restored, not just the changed ones, since the snapshot covers the whole
        // row.
        for (int i = 0; i < fieldCount(); ++i)
            setCell(m_pos, i, st.original.at(i));
        m_state[size_t(m_pos)].reset();
        emit rowChanged(m_pos);
    }
}

void Recordset::deleteCurrent()
{
    requireUpdatable();
    requireCurrent();
    const RowState* st = stateAt(m_pos);
    // A new row that was not stored has nothing to delete in the table, so it is only taken out of
    // memory.
    if (m_mode == LockMode::Optimistic && !(st && st->isNew)) {
        if (m_table.isEmpty() || m_keyColumn < 0)
            throw Error(ErrorCode::ReadOnlyRecordset, QStringLiteral("no base table or key column for delete"));
        // After an unsaved edit the key cell may hold a value the table does not know, so the key
        // that was read is used.
        const QVariant key = !st || st->original.isEmpty() ? cell(m_pos, m_keyColumn) : st->original.at(m_keyColumn);
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(m_table, m_fields.at(m_keyColumn));
        QSqlQuery q = m_conn->query(sql, {key});
        // Thrown before the row is erased, so the set still shows a row that the table did not
        // delete.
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
    const int i = requireField(field);
    requireCurrent();
    return m_columns[size_t(i)].byteSize(m_pos);
}

QByteArray Recordset::getChunk(const QString& field, int size)
{
    const int i = requireField(field);
    requireCurrent();
    // Asking for another field starts that one from the beginning, and coming back to the first
    // starts it again too, as only one offset is kept.
    if (m_chunkField != i) {
        m_chunkField = i;
        m_chunkOffset = 0;
    }
    const Column& c = m_columns[size_t(i)];
    if (c.isNull(m_pos) || size <= 0)
        return {};
    const QByteArray piece = c.bytesMid(m_pos, m_chunkOffset, size);
    // Moves on by what was really returned. A value of 10 bytes read with size 4 gives 4, 4 and 2
    // bytes, then empty pieces.
    m_chunkOffset += piece.size();
    return piece;
}

void Recordset::appendChunk(const QString& field, const QByteArray& chunk)
{
    requireUpdatable();
    const int i = requireField(field);
    requireCurrent();
    // The snapshot shares the cell's buffer, so the first chunk added to an existing value still
    // copies it once; the chunks after that do not.
    beginEdit(m_pos);
    Column& c = m_columns[size_t(i)];
    // Take the bytes out of the cell first so the append grows one unshared buffer
    // instead of copying the whole value for every chunk.
    QByteArray bytes = c.takeBytes(m_pos);
    bytes.append(chunk);
    // Puts the bytes back after takeBytes() emptied the cell. A cell that was null becomes a
    // binary value here. No rowChanged is sent for a chunk.
    c.set(m_pos, QVariant(bytes));
    stateOf(m_pos).dirty[size_t(i)] = true;
}

QVariantMap currentValues(const Recordset& rs)
{
    QVariantMap values;
    // Values are looked up by name, so columns that share a name give one entry, with the value of
    // the first.
    for (int i = 0; i < rs.fieldCount(); ++i)
        values.insert(rs.fieldName(i), rs.value(rs.fieldName(i)));
    return values;
}

void setValues(Recordset& rs, const QVariantMap& values)
{
    // Goes through the fields in the order of their names. An unknown one throws, and those set
    // before it stay changed until cancelUpdate().
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        rs.setValue(it.key(), it.value());
}

void deleteAndMoveOn(Recordset& rs)
{
    rs.deleteCurrent();
    // The row that followed the deleted one is already at its place.
    if (rs.recordCount() > 0 && rs.eof())
        rs.moveLast();
}

qint64 countRows(Connection& conn, const QString& sql, const QVariantList& params)
{
    // The query becomes a subquery, so it must be a single SELECT without a closing semicolon. The
    // column name s_count is the one sCount() looks for.
    return sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM (") + sql + QStringLiteral(") counted"),
                  params);
}

// Hands the rows to the sink one after another and keeps none, for results that need not be held
// as a set. An exception from the sink or the reader ends it midway, with the earlier rows already
// delivered.
void streamRows(Connection& conn, const QString& sql, const QVariantList& params, RowSink& sink)
{
    if (conn.backend() == Backend::SQLite) {
        sqlite::select(conn, sql, params, sink);
        return;
    }
    if (pg::selectInto(conn, sql, params, sink))
        return;
    QSqlQuery q = conn.query(sql, params, true);
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int i = 0; i < rec.count(); ++i)
        names.append(rec.fieldName(i));
    // The names go out before the first row, also when the result is empty, as a sink may size its
    // columns by them.
    sink.fields(names);
    while (q.next()) {
        for (int i = 0; i < rec.count(); ++i)
            sink.variant(i, q.value(i));
        sink.endRow();
    }
}

qint64 sCount(Connection& conn, const QString& sql, const QVariantList& params)
{
    QSqlQuery q = conn.query(sql, params);
    const int col = q.record().indexOf(QStringLiteral("s_count"));
    // A missing column is an error in the SQL and throws, while a result without rows counts as 0.
    if (col < 0)
        throw Error(ErrorCode::UnknownField, QStringLiteral("s_count in ") + sql);
    if (!q.next())
        return 0;
    return q.value(col).toLongLong();
}

} // namespace qm
