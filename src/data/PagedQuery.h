#pragma once

#include "data/Recordset.h"
#include "data/RecordsetModel.h"

#include <QList>
#include <QString>
#include <QVariantList>

namespace qm {

class Connection;

// A column the rows can be ordered by: the result field and the expression it is
// read from; text columns order by the database's Chinese text order, the others
// by value.
struct PagedColumn
{
    QString field;
    QString expression;
    bool text = true;
};

// A column of the default order and its direction; empty values go last either way.
struct PagedOrder
{
    PagedColumn column;
    Qt::SortOrder order = Qt::AscendingOrder;
};

// What a paged query reads: "SELECT <columns><fromWhere>", where fromWhere holds
// the FROM and a WHERE clause (further conditions are added with AND), and a
// unique key column that breaks ties in every order. The default order is
// `defaultOrder` then the key (the key alone when empty); a column chosen by
// sortBy comes before it. The set is opened in `mode`.
struct PagedStatement
{
    QString columns;
    QString fromWhere;
    QVariantList values;
    QString keyField;
    QString keyExpression;
    QList<PagedColumn> sortable;
    QList<PagedOrder> defaultOrder;
    LockMode mode = LockMode::ReadOnly;
};

// Reads a query into a result set a page at a time: the first page on open, each
// further page after the last row read (a keyset on the order and the key, so a
// page costs the same wherever it lies), the order chosen by a header click with
// the current row's key kept current. The set holds only the rows read so far.
class PagedQuery final : public RowFeed
{
public:
    explicit PagedQuery(Recordset& rs, int pageRows = 256) : m_rs(rs), m_pageRows(pageRows) {}

    // Opens the set on the first page, in the key's order.
    void open(Connection& conn, PagedStatement statement);
    bool isOpen() const { return m_conn != nullptr; }
    // How many rows the whole query finds (a count, not a read).
    qint64 count() const;
    // The ORDER BY clause of the current order, for statements over the same FROM.
    QString orderBy() const;
    // The field of the current order (empty: the key's order) and its direction.
    const QString& sortField() const { return m_sortField; }
    Qt::SortOrder sortOrder() const { return m_order; }

    // Every row the query finds, in the current order: the statement and its values,
    // for reading them all at once (an export or a print) rather than a page at a time.
    QString wholeSql() const;
    const QVariantList& values() const { return m_statement.values; }
    Connection* connection() const { return m_conn; }

    // The key of the current row; null when there is none.
    QVariant currentKey() const;

    bool canFetchMore() const override { return isOpen() && !m_atEnd; }
    void fetchMore() override;
    // Reads until row `row` is in the set or the rows end.
    void fetchUpTo(int row);
    // Reads the rows again in the new order, the first page, or down to the row of
    // the current key when it is still found; an unknown field is the key's order.
    void sortBy(const QString& field, Qt::SortOrder order) override;
    // Reads the rows again in the current order, down to the row of `key`, which
    // becomes current; the first page when that row is no longer found.
    void reopenAt(const QVariant& key);

private:
    // One column of the current order, the key left out.
    struct Term
    {
        const PagedColumn* column;
        bool up;
        bool nullsFirst;
    };
    QList<Term> terms() const;
    QVariantList termValues(const QList<Term>& order, const Recordset& rs, int row) const;
    // The condition true for the rows after the one holding `rowValues` and `key`
    // in the current order; never null, so that its negation holds for the rows
    // up to that one.
    QString after(const QVariantList& rowValues, const QVariant& key, QVariantList& values) const;
    QString termExpression(const PagedColumn& c) const;
    const PagedColumn* sortColumn() const;
    // Reads down to the row after which `rowValues` and `key` come and makes it current.
    void placeAt(const QVariantList& rowValues, const QVariant& key);
    // Reads up to `rows` rows after the last one read.
    void readMore(int rows);
    void openFirst(int rows);

    Recordset& m_rs;
    int m_pageRows;
    Connection* m_conn = nullptr;
    PagedStatement m_statement;
    QString m_sortField;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_atEnd = true;
};

} // namespace qm
