#pragma once

namespace qm {

class Connection;
class Recordset;

// One transaction on a connection, begun on construction. commit() makes its work
// permanent; a transaction that was not committed when it goes out of scope (an
// error left the block) is rolled back, so nothing is ever half-written.
class Transaction final
{
public:
    explicit Transaction(Connection& conn);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Connection& m_conn;
    bool m_open = true;
};

// The edit of the current row of a result set. update() writes it; an edit that was
// not written when it goes out of scope (a check or the write failed) is undone, so
// the set and the views on it show again what the table holds.
class RowEdit final
{
public:
    explicit RowEdit(Recordset& rs) : m_rs(rs) {}
    ~RowEdit();
    RowEdit(const RowEdit&) = delete;
    RowEdit& operator=(const RowEdit&) = delete;

    void update();

private:
    Recordset& m_rs;
    bool m_done = false;
};

} // namespace qm
