#include "data/PagedQuery.h"

#include "data/Connection.h"
#include "data/Recordset.h"

#include <algorithm>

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

} // namespace

void PagedQuery::open(Connection& conn, PagedStatement statement)
{
    m_conn = &conn;
    m_statement = std::move(statement);
    m_sortField.clear();
    m_order = Qt::AscendingOrder;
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
    return c.text ? m_conn->orderByText(c.expression) : c.expression;
}

QList<PagedQuery::Term> PagedQuery::terms() const
{
    QList<Term> order;
    const PagedColumn* sorted = sortColumn();
    // Going up empty values come last, going down first.
    if (sorted)
        order.append({sorted, m_order == Qt::AscendingOrder, m_order != Qt::AscendingOrder});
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
    const QString& key = m_statement.keyExpression;
    if (!isOpen())
        return {};
    QString sql = QStringLiteral(" ORDER BY ");
    for (const Term& t : terms())
        sql += QStringLiteral("%1 %2 %3, ")
                   .arg(termExpression(*t.column), QLatin1String(t.up ? "ASC" : "DESC"),
                        QLatin1String(t.nullsFirst ? "NULLS FIRST" : "NULLS LAST"));
    return sql + key;
}

QString PagedQuery::after(const QVariantList& rowValues, const QVariant& key, QVariantList& values) const
{
    // Column by column: after this one's value, or equal to it and after in the
    // rest; the key last. Every form is true or false for every row, never null.
    const QList<Term> order = terms();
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
        conditionValues = QVariantList{v, v} + conditionValues;
    }
    values += conditionValues;
    return condition;
}

void PagedQuery::openFirst(int rows)
{
    m_atEnd = true;
    m_rs.open(*m_conn,
              QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere + orderBy() + limit(rows),
              m_statement.values, m_statement.mode);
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
    readMore(m_pageRows);
}

void PagedQuery::fetchUpTo(int row)
{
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
    openFirst(m_pageRows);
    if (one.recordCount() > 0)
        placeAt(termValues(terms(), one, 0), key);
}

void PagedQuery::placeAt(const QVariantList& rowValues, const QVariant& key)
{
    // Its place in the order: the rows not after it, itself among them.
    QVariantList values = m_statement.values;
    const QString condition = after(rowValues, key, values);
    const qint64 place = sCount(*m_conn,
                                QStringLiteral("SELECT COUNT(*) AS s_count") + m_statement.fromWhere +
                                    QStringLiteral(" AND NOT ") + condition,
                                values) -
                         1;
    if (place < 0)
        return; // no longer found
    fetchUpTo(int(place));
    const int keyField = m_rs.fieldIndex(m_statement.keyField);
    const auto holdsKey = [&](int row) { return m_rs.valueAt(row, keyField) == key; };
    int row = int(place);
    if (row >= m_rs.recordCount() || !holdsKey(row)) {
        row = -1;
        for (int r = 0; r < m_rs.recordCount() && row < 0; ++r)
            if (holdsKey(r))
                row = r;
    }
    if (row >= 0)
        m_rs.setCurrentRow(row);
}

} // namespace qm
