#include "data/Transaction.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"

namespace qm {

Transaction::Transaction(Connection& conn) : m_conn(conn)
{
    m_conn.beginTrans();
}

Transaction::~Transaction()
{
    if (!m_open || !m_conn.inTransaction())
        return;
    try {
        m_conn.rollbackTrans();
    } catch (const Error&) {
        // Logged where it was raised; the error that ended the block is what the user sees.
    }
}

void Transaction::commit()
{
    m_conn.commitTrans();
    m_open = false;
}

RowEdit::~RowEdit()
{
    if (!m_done && m_rs.isOpen() && m_rs.editPending())
        m_rs.cancelUpdate();
}

void RowEdit::update()
{
    m_rs.update();
    m_done = true;
}

} // namespace qm
