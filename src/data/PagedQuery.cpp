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

const PagedColumn* PagedQuery::sortColumn() const
{
    if (m_sortField.isEmpty())
        return nullptr;
    const auto it = std::find_if(m_statement.sortable.cbegin(), m_statement.sortable.cend(), [&](const PagedColumn& c) {
        return c.field.compare(m_sortField, Qt::CaseInsensitive) == 0;
    });
    return it == m_statement.sortable.cend() ? nullptr : &*it;
}

QString PagedQuery::orderExpression() const
{
    const PagedColumn* c = sortColumn();
    if (!c)
        return m_statement.keyExpression;
    return c->text ? m_conn->orderByText(c->expression) : c->expression;
}

QString PagedQuery::orderBy() const
{
    const QString& key = m_statement.keyExpression;
    if (!isOpen())
        return {};
    if (!sortColumn())
        return QStringLiteral(" ORDER BY ") + key;
    // Empty values last going up and first going down, the key upwards in both.
    if (m_order == Qt::AscendingOrder)
        return QStringLiteral(" ORDER BY %1 ASC NULLS LAST, %2").arg(orderExpression(), key);
    return QStringLiteral(" ORDER BY %1 DESC NULLS FIRST, %2").arg(orderExpression(), key);
}

QString PagedQuery::after(const QVariant& sortValue, const QVariant& key, QVariantList& values) const
{
    const QString& k = m_statement.keyExpression;
    const PagedColumn* c = sortColumn();
    if (!c) {
        values << key;
        return k + QStringLiteral(" > ?");
    }
    // Each form is true or false for every row (never null), so that its negation
    // counts the rows before.
    const QString& e = c->expression;
    const QString ordered = orderExpression();
    const bool up = m_order == Qt::AscendingOrder;
    if (isNullValue(sortValue)) {
        values << key;
        if (up)
            return QStringLiteral("(%1 IS NULL AND %2 > ?)").arg(e, k);
        return QStringLiteral("(%1 IS NOT NULL OR %2 > ?)").arg(e, k);
    }
    values << sortValue << sortValue << key;
    if (up)
        return QStringLiteral("(%1 > ? OR %2 IS NULL OR (%1 = ? AND %3 > ?))").arg(ordered, e, k);
    return QStringLiteral("(%2 IS NOT NULL AND (%1 < ? OR (%1 = ? AND %3 > ?)))").arg(ordered, e, k);
}

void PagedQuery::openFirst(int rows)
{
    m_atEnd = true;
    m_rs.open(*m_conn,
              QStringLiteral("SELECT ") + m_statement.columns + m_statement.fromWhere + orderBy() + limit(rows),
              m_statement.values);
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
    const PagedColumn* c = sortColumn();
    const QVariant key = m_rs.valueAt(last, m_rs.fieldIndex(m_statement.keyField));
    const QVariant sortValue = c ? m_rs.valueAt(last, m_rs.fieldIndex(c->field)) : QVariant();
    QVariantList values = m_statement.values;
    const QString condition = after(sortValue, key, values);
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

    // The current row's key and its value in the new order, read before the set goes.
    QVariant key;
    QVariant sortValue;
    const int at = m_rs.currentRow();
    if (m_rs.isOpen() && at >= 0 && at < m_rs.recordCount()) {
        key = m_rs.valueAt(at, m_rs.fieldIndex(m_statement.keyField));
        if (!newField.isEmpty())
            sortValue = m_rs.valueAt(at, m_rs.fieldIndex(newField));
    }
    m_sortField = newField;
    m_order = order;
    openFirst(m_pageRows);
    if (isNullValue(key))
        return;

    // Its place in the new order: the rows not after it, itself among them.
    QVariantList values = m_statement.values;
    const QString condition = after(sortValue, key, values);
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
