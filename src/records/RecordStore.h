#pragma once

#include "data/RowChange.h"
#include "domain/RecordKind.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace qm {

class Connection;
class Recordset;
struct PagedStatement;

// The rows of one kind of student record (prizes, punishments or certifications):
// the browser's grid, and the add, change and delete of one record. A record's
// values go by column, a name in any letter case: the kind's date column (yyyy-mm-dd or null) and its two
// text columns, stored as given.
class RecordStore final
{
public:
    RecordStore(Connection& conn, const records::RecordKind& kind);

    const records::RecordKind& kind() const { return m_kind; }

    // Opens `rs` on the records of every student filed directly under the class, of
    // one student, or on none (the columns only): every column of the record table
    // with the student's StuNo and StuName, by student number in the text order and,
    // within a student, newest date first, undated last. Records whose student is
    // gone are left out. The set is opened for local edits only (batch): the window
    // mirrors into it what this store stored; nothing is written through it.
    void openForClass(Recordset& rs, const QString& classId);
    void openForStudent(Recordset& rs, const QString& stuId);
    void openNone(Recordset& rs);
    // The same rows for a PagedQuery, read a page at a time in the same order (the
    // record's ID breaking ties) and opened for local edits; a grid column's header
    // orders them by that column, then in the same order.
    PagedStatement pagedForClass(const QString& classId) const;
    PagedStatement pagedForStudent(const QString& stuId) const;
    PagedStatement pagedNone() const;

    // Raises qm::Error(RowNotFound) when the record is gone.
    void requireRecord(const QVariant& id);

    // Stores a new record for the student, under a lock on the student so that it
    // cannot be deleted meanwhile; a column that `values` leaves out is stored as
    // null. Returns the record as stored: ID (new), StuID and the three value
    // columns. Raises qm::Error(RowNotFound) when the student is gone (nothing is
    // stored), UnknownField for a column other than the three.
    QVariantMap add(const QString& stuId, const QVariantMap& values);
    // Changes the columns `values` holds. Returns the record as stored, as add does.
    // Raises qm::Error(RowNotFound) when the record is gone (nothing is stored),
    // UnknownField for a column other than the three.
    QVariantMap change(const QVariant& id, const QVariantMap& values);
    // The same, provided the record still holds the value columns of `shown` (the row
    // the editor showed, names in any letter case): Changed when another user changed
    // one of them since, and nothing is written; the two-argument change() then
    // writes all the same.
    UnlessChanged<QVariantMap> change(const QVariant& id, const QVariantMap& values, const QVariantMap& shown);
    // Deletes the record; false when it was gone already.
    bool remove(const QVariant& id);

private:
    QString table() const { return QString::fromLatin1(m_kind.table); }
    void openWhere(Recordset& rs, const QString& condition, const QVariantList& params);
    PagedStatement pagedWhere(const QString& condition, const QVariantList& params) const;
    QStringList valueColumns() const;
    QVariantMap stored(const QVariant& id);

    Connection& m_conn;
    const records::RecordKind& m_kind;
};

} // namespace qm
