#pragma once

#include "data/Recordset.h"
#include "data/RecordsetModel.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <map>
#include <memory>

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
//
// Windowed (setWindow), the set holds the current row alone, read by its key, and
// the rows shown come from pages held apart: a page is read when the view asks for
// one of its rows, after or before a neighbouring page held (a keyset) or else at
// its place counted from the nearer end (OFFSET), and past `heldPages` pages the
// one used longest ago is dropped. The view shows the first page until the count
// (showCount, or fetchMore) gives every row found.
class PagedQuery final : public RowFeed
{
public:
    explicit PagedQuery(Recordset& rs, int pageRows = 256) : m_rs(rs), m_pageRows(pageRows) {}
    ~PagedQuery() override;

    // Reads windowed from the next open on, holding at most `heldPages` pages (0:
    // every row read stays in the set).
    void setWindow(int heldPages) { m_heldPages = heldPages; }
    int heldPageCount() const { return int(m_held.size()); }
    // Windowed: the number found is known; the rows shown grow (or are read again) to it.
    void showCount(qint64 found);
    bool windowed() const override { return m_heldPages > 0; }
    int rows() override { return m_rows; }
    QVariant valueAt(int row, int field) override;
    QString textAt(int row, int field) override;
    int currentRow() const override { return m_current; }
    // Reads row `row` into the set, by its key in the page that shows it.
    void setCurrentRow(int row) override;
    void watch(Events events) override { m_events = std::move(events); }
    void holdReads(bool on) override { m_holdReads = on; }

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

    bool canFetchMore() const override { return isOpen() && (windowed() ? !m_counted : !m_atEnd); }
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

    // Windowed reading. A page: `expected` rows from row page × pageRows on, read
    // in the order or, `reversed`, in its reverse (the last of them first).
    struct Page
    {
        Recordset rows;
        int expected = 0;
        bool reversed = false;
        quint64 used = 0;
    };
    // The held page of a row, read when it is not held; null past the rows shown.
    Page* pageOf(int row);
    // The set row of `row` in its held page (-1: the page is short of it) and the page.
    const Recordset* heldRow(int row, int& setRow) const;
    void readPage(int page);
    // The ORDER BY of the current order, or of its reverse.
    QString orderBy(bool reversed) const;
    void openWindow();
    // Reads the rows again in the current order with the row of `key` (holding
    // `rowValues` in the order) current, or the first row when it is gone.
    void rereadAt(const QVariant& key, const QVariantList& rowValues);
    // The place of the row holding `rowValues` and `key` in the current order; -1 when gone.
    qint64 placeOf(const QVariantList& rowValues, const QVariant& key) const;
    void readCurrent(const QVariant& key);

    Recordset& m_rs;
    int m_pageRows;
    Connection* m_conn = nullptr;
    PagedStatement m_statement;
    QString m_sortField;
    Qt::SortOrder m_order = Qt::AscendingOrder;
    bool m_atEnd = true;

    int m_heldPages = 0;
    std::map<int, std::unique_ptr<Page>> m_held;
    quint64 m_uses = 0;
    int m_rows = 0;
    bool m_counted = true;
    int m_current = -1;
    Events m_events;
    bool m_holdReads = false;
};

} // namespace qm
