/*
 * Reads the result of one SELECT in pages, in one of two ways chosen by windowed(). Either m_rs
 * holds the rows from the first on and grows at its end, or m_held keeps a limited number of pages
 * from anywhere in the result while m_rs holds the current row alone. Both can read on from a
 * known row: after() writes the comparison with it and has to agree with orderBy(), so both build
 * on terms(). open() comes first, and the statement's fromWhere must end in a WHERE clause, since
 * further conditions are added with AND.
 */
#include "data/PagedQuery.h"

#include "data/Connection.h"
#include "data/Recordset.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qm {

namespace {

bool isNullValue(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

QString limit(int rows)
{
    return QStringLiteral(" LIMIT ") + QString::number(std::max(rows, 1));
}

QString offset(qint64 rows)
{
    return rows > 0 ? QStringLiteral(" OFFSET ") + QString::number(rows) : QString();
}

void notify(const std::function<void()>& f)
{
    if (f)
        f();
}

} // namespace

PagedQuery::~PagedQuery() = default;

void PagedQuery::open(Connection& conn, PagedStatement statement)
{
    m_conn = &conn;
    m_statement = std::move(statement);
    m_sortField.clear();
    m_order = Qt::AscendingOrder;
    if (windowed())
        openWindow();
    else
        openFirst(m_pageRows);
}

qint64 PagedQuery::count() const
{
    if (!m_conn)
        return 0;
    return sCount(*m_conn, QStringLiteral("SELECT COUNT(*) AS s_count") + m_statement.fromWhere, m_statement.values);
}

QString PagedQuery::wholeSql() const
{
    return QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere + orderBy();
}

QVariant PagedQuery::currentKey() const
{
    if (!m_rs.isOpen() || m_rs.eof() || m_rs.bof())
        return {};
    return m_rs.valueAt(m_rs.currentRow(), m_rs.fieldIndex(m_statement.keyField));
}

const PagedColumn* PagedQuery::sortColumn() const
{
    if (m_sortField.isEmpty())
        return nullptr;
    const auto it = std::find_if(m_statement.sortable.cbegin(), m_statement.sortable.cend(), [&](const PagedColumn& c) {
        return c.field.compare(m_sortField, Qt::CaseInsensitive) == 0;
    });
    return it == m_statement.sortable.cend() ? nullptr : &*it;
}

QString PagedQuery::termExpression(const PagedColumn& c) const
{
    // ORDER BY and the comparisons in after() both take the expression from here; with different
    // ones, rows could be skipped or read twice at a page's edge.
    return c.text ? m_conn->orderByText(c.expression) : c.expression;
}

QList<PagedQuery::Term> PagedQuery::terms() const
{
    QList<Term> order;
    const PagedColumn* sorted = sortColumn();
    // Going up empty values come last, going down first.
    if (sorted)
        order.append({sorted, m_order == Qt::AscendingOrder, m_order != Qt::AscendingOrder});
    // The sorted column is left out here, as a second mention would change nothing. Default
    // columns keep empty values last in both directions.
    for (const PagedOrder& o : m_statement.defaultOrder)
        if (!sorted || o.column.field.compare(sorted->field, Qt::CaseInsensitive) != 0)
            order.append({&o.column, o.order == Qt::AscendingOrder, false});
    return order;
}

QVariantList PagedQuery::termValues(const QList<Term>& order, const Recordset& rs, int row) const
{
    QVariantList values;
    for (const Term& t : order)
        values << rs.valueAt(row, rs.fieldIndex(t.column->field));
    return values;
}

QString PagedQuery::orderBy() const
{
    return orderBy(false);
}

QString PagedQuery::orderBy(bool reversed) const
{
    const QString& key = m_statement.keyExpression;
    if (!isOpen())
        return {};
    // `reversed` turns the directions, the place of empty values and the key, which gives the
    // exact mirror of the order. The key comes last and, being unique, leaves no two rows tied.
    QString sql = QStringLiteral(" ORDER BY ");
    for (const Term& t : terms())
        sql += QStringLiteral("%1 %2 %3, ")
                   .arg(termExpression(*t.column), QLatin1String(t.up != reversed ? "ASC" : "DESC"),
                        QLatin1String(t.nullsFirst != reversed ? "NULLS FIRST" : "NULLS LAST"));
    return sql + key + (reversed ? QStringLiteral(" DESC") : QString());
}

QString PagedQuery::after(const QVariantList& rowValues, const QVariant& key, QVariantList& values) const
{
    // Column by column: after this one's value, or equal to it and after in the
    // rest; the key last. Every form is true or false for every row, never null.
    const QList<Term> order = terms();
    // Built from the innermost condition outwards, so the loop runs from the last term to the
    // first. For a key expression id, one ascending term name with empty values last, and a row
    // holding Bo and key 7, the result is (name IS NULL OR name > ? OR (name = ? AND id > ?)) with
    // the values Bo, Bo, 7.
    QString condition = m_statement.keyExpression + QStringLiteral(" > ?");
    QVariantList conditionValues{key};
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        const Term& t = order.at(i);
        const QString& e = t.column->expression;
        const QVariant& v = rowValues.value(i);
        if (isNullValue(v)) {
            // Only empty values tie with an empty one; empty first: every other value comes after.
            condition = t.nullsFirst ? QStringLiteral("(%1 IS NOT NULL OR %2)").arg(e, condition)
                                     : QStringLiteral("(%1 IS NULL AND %2)").arg(e, condition);
            continue;
        }
        const QString o = termExpression(*t.column);
        const QLatin1String op(t.up ? ">" : "<");
        condition = t.nullsFirst
                        ? QStringLiteral("(%1 IS NOT NULL AND (%2 %3 ? OR (%2 = ? AND %4)))").arg(e, o, op, condition)
                        : QStringLiteral("(%1 IS NULL OR %2 %3 ? OR (%2 = ? AND %4))").arg(e, o, op, condition);
        // The outer term's placeholders stand before those of the condition it encloses, so its
        // values go in front. An empty value has added no placeholder and so no value.
        conditionValues = QVariantList{v, v} + conditionValues;
    }
    // Appended to what the caller already has, so the condition must stand after fromWhere in the
    // SQL.
    values += conditionValues;
    return condition;
}

void PagedQuery::openFirst(int rows)
{
    m_atEnd = true;
    m_rs.open(*m_conn,
              QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere + orderBy() + limit(rows),
              m_statement.values, m_statement.mode);
    // A short read marks the end. When the rows fill the page exactly, the end shows only on the
    // next read, which brings none.
    m_atEnd = m_rs.recordCount() < rows;
}

void PagedQuery::readMore(int rows)
{
    if (!isOpen() || m_atEnd)
        return;
    const int last = m_rs.recordCount() - 1;
    if (last < 0) {
        m_atEnd = true;
        return;
    }
    const QVariant key = m_rs.valueAt(last, m_rs.fieldIndex(m_statement.keyField));
    QVariantList values = m_statement.values;
    // Continues after the last row held rather than at an OFFSET, so rows added or removed further
    // up make it neither repeat nor skip any.
    const QString condition = after(termValues(terms(), m_rs, last), key, values);
    // A read that fails is not tried again on every scroll.
    m_atEnd = true;
    const int read = m_rs.appendRows(QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere +
                                         QStringLiteral(" AND ") + condition + orderBy() + limit(rows),
                                     values);
    m_atEnd = read < rows;
}

void PagedQuery::fetchMore()
{
    if (windowed()) {
        if (isOpen() && !m_counted)
            showCount(count());
        return;
    }
    readMore(m_pageRows);
}

void PagedQuery::fetchUpTo(int row)
{
    if (windowed())
        return;
    // With pages of 100, 100 rows held and row 250 wanted, 151 are missing and one read of 200
    // fetches them.
    const int missing = row + 1 - m_rs.recordCount();
    if (missing <= 0)
        return;
    // One read down to the row, rounded up to whole pages.
    readMore((missing + m_pageRows - 1) / m_pageRows * m_pageRows);
}

void PagedQuery::sortBy(const QString& field, Qt::SortOrder order)
{
    if (!isOpen())
        return;
    const bool known =
        std::any_of(m_statement.sortable.cbegin(), m_statement.sortable.cend(),
                    [&](const PagedColumn& c) { return c.field.compare(field, Qt::CaseInsensitive) == 0; });
    const QString newField = known ? field : QString();
    if (newField == m_sortField && (newField.isEmpty() || order == m_order) && m_rs.isOpen())
        return;

    // The current row's key and its values in the new order, read before the set goes.
    QVariant key;
    QVariantList values;
    const int at = m_rs.currentRow();
    const bool hasRow = m_rs.isOpen() && at >= 0 && at < m_rs.recordCount();
    if (hasRow)
        key = m_rs.valueAt(at, m_rs.fieldIndex(m_statement.keyField));
    m_sortField = newField;
    m_order = order;
    if (hasRow)
        values = termValues(terms(), m_rs, at);
    if (windowed()) {
        rereadAt(key, values);
        return;
    }
    openFirst(m_pageRows);
    if (!isNullValue(key))
        placeAt(values, key);
}

void PagedQuery::reopenAt(const QVariant& key)
{
    if (!isOpen())
        return;
    // The row as stored now, for its values in the order.
    Recordset one;
    QVariantList values = m_statement.values;
    values << key;
    one.open(*m_conn,
             QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere + QStringLiteral(" AND ") +
                 m_statement.keyExpression + QStringLiteral(" = ?"),
             values);
    if (windowed()) {
        if (one.recordCount() > 0)
            rereadAt(key, termValues(terms(), one, 0));
        else
            rereadAt({}, {});
        return;
    }
    openFirst(m_pageRows);
    if (one.recordCount() > 0)
        placeAt(termValues(terms(), one, 0), key);
}

// Gives the zero-based place: for the third row, three rows are not after it, and 3 - 1 is 2. A
// row that has gone fails the EXISTS, so the count is 0 and the result -1.
qint64 PagedQuery::placeOf(const QVariantList& rowValues, const QVariant& key) const
{
    // The rows not after it, itself among them.
    QVariantList values = m_statement.values;
    // The values follow the placeholders in the text: the statement's own, the condition's, then
    // the statement's again for the EXISTS, and the key.
    const QString condition = after(rowValues, key, values);
    values += m_statement.values;
    values << key;
    // Counted only while the row is still found.
    return sCount(*m_conn,
                  QStringLiteral("SELECT COUNT(*) AS s_count") + m_statement.fromWhere + QStringLiteral(" AND NOT ") +
                      condition + QStringLiteral(" AND EXISTS (SELECT 1") + m_statement.fromWhere +
                      QStringLiteral(" AND ") + m_statement.keyExpression + QStringLiteral(" = ?)"),
                  values) -
           1;
}

void PagedQuery::placeAt(const QVariantList& rowValues, const QVariant& key)
{
    const qint64 place = placeOf(rowValues, key);
    if (place < 0)
        return; // no longer found
    fetchUpTo(int(place));
    const int keyField = m_rs.fieldIndex(m_statement.keyField);
    const auto holdsKey = [&](int row) { return m_rs.valueAt(row, keyField) == key; };
    int row = int(place);
    // The rows may have changed between the count and the reads, so the key is checked and, when
    // it is not at its place, looked for among all rows held.
    if (row >= m_rs.recordCount() || !holdsKey(row)) {
        row = -1;
        for (int r = 0; r < m_rs.recordCount() && row < 0; ++r)
            if (holdsKey(r))
                row = r;
    }
    if (row >= 0)
        m_rs.setCurrentRow(row);
}

// --- the windowed reading ---

void PagedQuery::openWindow()
{
    notify(m_events.aboutToReset);
    m_held.clear();
    m_current = -1;
    // The first page is read as any other; the count comes later.
    m_rows = m_pageRows;
    // Provisional: with exactly one page of rows assumed, readPage(0) asks for a full page from
    // the start. The real numbers are set once it is read.
    m_counted = true;
    try {
        readPage(0);
    } catch (...) {
        // The listener has had aboutToReset, so reset must follow even when the read fails, with
        // no rows to show.
        m_rows = 0;
        notify(m_events.reset);
        throw;
    }
    m_rows = m_held.at(0)->rows.recordCount();
    m_held.at(0)->expected = m_rows;
    // A short first page is the whole result, which spares the COUNT; a full one leaves it to
    // fetchMore().
    m_counted = m_rows < m_pageRows;
    m_current = m_rows > 0 ? 0 : -1;
    notify(m_events.reset);
    int setRow = -1;
    const Recordset* page = heldRow(0, setRow);
    readCurrent(page && setRow >= 0 ? page->valueAt(setRow, page->fieldIndex(m_statement.keyField)) : QVariant());
}

void PagedQuery::showCount(qint64 found)
{
    if (!windowed() || !isOpen())
        return;
    m_counted = true;
    const int rows = int(std::min<qint64>(found, std::numeric_limits<int>::max()));
    if (rows > m_rows) {
        // Both ends are included: going from 100 rows to 250 announces 100 to 249. The held pages
        // are kept.
        if (m_events.aboutToAdd)
            m_events.aboutToAdd(m_rows, rows - 1);
        m_rows = rows;
        notify(m_events.added);
    } else if (rows < m_rows) {
        // Rows went meanwhile: the held pages may have moved.
        notify(m_events.aboutToReset);
        m_held.clear();
        m_rows = rows;
        const bool moved = m_current >= rows;
        if (moved)
            m_current = rows - 1;
        notify(m_events.reset);
        if (moved)
            setCurrentRow(m_current);
    }
}

void PagedQuery::rereadAt(const QVariant& key, const QVariantList& rowValues)
{
    // Both queries run before aboutToReset: should one throw, the held pages stay and no
    // notification is left without its partner.
    const qint64 place = isNullValue(key) ? -1 : placeOf(rowValues, key);
    const qint64 found = m_counted ? m_rows : count();
    notify(m_events.aboutToReset);
    m_held.clear();
    m_rows = int(std::min<qint64>(found, std::numeric_limits<int>::max()));
    m_counted = true;
    m_current = place >= 0 && place < m_rows ? int(place) : (m_rows > 0 ? 0 : -1);
    notify(m_events.reset);
    if (place >= 0 && place < m_rows) {
        readCurrent(key);
    } else {
        const int row = m_current;
        // Cleared so that setCurrentRow() cannot take the row for the one already current and keep
        // the old m_rs.
        m_current = -1;
        setCurrentRow(row);
        if (m_current < 0)
            readCurrent({});
    }
}

void PagedQuery::readCurrent(const QVariant& key)
{
    QVariantList values = m_statement.values;
    QString where = QStringLiteral(" AND 1=0");
    if (!isNullValue(key)) {
        where = QStringLiteral(" AND ") + m_statement.keyExpression + QStringLiteral(" = ?");
        values << key;
    }
    m_rs.open(*m_conn, QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere + where, values,
              m_statement.mode);
}

void PagedQuery::setCurrentRow(int row)
{
    if (!windowed() || !isOpen() || row < 0 || row >= m_rows)
        return;
    // While m_holdReads is set, pageOf() turns away a page that is not held. It is lifted here
    // because readCurrent() needs the row's key.
    const bool held = std::exchange(m_holdReads, false);
    pageOf(row);
    m_holdReads = held;
    int setRow = -1;
    const Recordset* page = heldRow(row, setRow);
    const QVariant key =
        page && setRow >= 0 ? page->valueAt(setRow, page->fieldIndex(m_statement.keyField)) : QVariant();
    // Keeps m_rs when row and key are unchanged. The key is compared as well because the same row
    // number can hold another record after a reread.
    const bool same = row == m_current && m_rs.isOpen() && m_rs.recordCount() > 0 && currentKey() == key;
    m_current = row;
    if (!same)
        readCurrent(key);
}

PagedQuery::Page* PagedQuery::pageOf(int row)
{
    if (!isOpen() || row < 0 || row >= m_rows)
        return nullptr;
    const int page = row / m_pageRows;
    auto it = m_held.find(page);
    if (it == m_held.end()) {
        if (m_holdReads)
            return nullptr;
        readPage(page);
        it = m_held.find(page);
    }
    it->second->used = ++m_uses;
    return it->second.get();
}

const Recordset* PagedQuery::heldRow(int row, int& setRow) const
{
    setRow = -1;
    const auto it = m_held.find(row / m_pageRows);
    if (it == m_held.end())
        return nullptr;
    const Page& p = *it->second;
    const int at = row % m_pageRows;
    // A reversed page has its last row first: with 40 rows expected, row 0 of the page is at 39.
    // `expected` is the size wanted when the page was read, so a later change of m_rows does not
    // shift its rows. When the read brought fewer, setRow may stay -1 although the page is
    // returned.
    const int r = p.reversed ? p.expected - 1 - at : at;
    if (r >= 0 && r < p.rows.recordCount())
        setRow = r;
    return &p.rows;
}

void PagedQuery::readPage(int page)
{
    const int first = page * m_pageRows;
    const int want = std::min(m_pageRows, m_rows - first);
    if (want <= 0)
        return;
    auto p = std::make_unique<Page>();
    p->expected = want;
    QVariantList values = m_statement.values;
    QString sql = QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere;
    int setRow = -1;
    const Recordset* before = first > 0 ? heldRow(first - 1, setRow) : nullptr;
    const int beforeRow = setRow;
    const Recordset* next = first + want < m_rows ? heldRow(first + want, setRow) : nullptr;
    const int nextRow = setRow;
    const int keyField = [&] {
        const Recordset* any = before ? before : next;
        return any ? any->fieldIndex(m_statement.keyField) : -1;
    }();
    if (before && beforeRow >= 0) {
        // After the last row of the page before it.
        sql += QStringLiteral(" AND ") +
               after(termValues(terms(), *before, beforeRow), before->valueAt(beforeRow, keyField), values);
        sql += orderBy(false) + limit(want);
    } else if (next && nextRow >= 0) {
        // Before the first row of the page after it, read backwards.
        const QVariant key = next->valueAt(nextRow, keyField);
        // Not after the next page's first row, and not that row itself, leaves the rows before it.
        // In reversed order the nearest come first, so the limit keeps the right ones.
        sql += QStringLiteral(" AND NOT ") + after(termValues(terms(), *next, nextRow), key, values) +
               QStringLiteral(" AND ") + m_statement.keyExpression + QStringLiteral(" <> ?");
        values << key;
        sql += orderBy(true) + limit(want);
        p->reversed = true;
    } else if (!m_counted || first <= m_rows - first - want) {
        // With 1000 rows counted in pages of 100, page 2 skips 200 from the start, since 700 lie
        // behind it; page 8 has 800 before it and 100 behind, so it skips 100 from the end.
        // Without a count the distance to the end is unknown.
        sql += orderBy(false) + limit(want) + offset(first);
    } else {
        // Counted from the end: the last pages cost what the first ones do.
        sql += orderBy(true) + limit(want) + offset(m_rows - first - want);
        p->reversed = true;
    }
    p->rows.open(*m_conn, sql, values);
    p->used = ++m_uses;
    m_held[page] = std::move(p);
    // The page used longest ago goes, never the one just read.
    while (int(m_held.size()) > m_heldPages) {
        auto oldest = m_held.end();
        for (auto it = m_held.begin(); it != m_held.end(); ++it)
            if (it->first != page && (oldest == m_held.end() || it->second->used < oldest->second->used))
                oldest = it;
        // Only the page just read is left, and pageOf() looks it up right after this.
        if (oldest == m_held.end())
            break;
        m_held.erase(oldest);
    }
}

QVariant PagedQuery::valueAt(int row, int field)
{
    // Reads the page if need be; while reads are held, a page not held gives an empty value.
    pageOf(row);
    int setRow = -1;
    const Recordset* page = heldRow(row, setRow);
    return page && setRow >= 0 ? page->valueAt(setRow, field) : QVariant();
}

QString PagedQuery::textAt(int row, int field)
{
    pageOf(row);
    int setRow = -1;
    const Recordset* page = heldRow(row, setRow);
    return page && setRow >= 0 ? page->textAt(setRow, field) : QString();
}

} // namespace qm
