#pragma once

#include "data/BinaryTransfer.h"
#include "data/Error.h"
#include "data/RowChange.h"
#include "domain/StudentEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <variant>

namespace qm {

class Connection;
class ProgressSink;

// What the student card shows: the student's row by column (StuID, ClassID and the
// sixteen columns of kStudentRowFields, under those names) and the photo's bytes
// (empty when there is none).
struct StudentCard
{
    QVariantMap values;
    QByteArray photo;
};

// The students of the college: their lists, their cards, adding, changing and
// deleting them, and their photos. Every failure is raised as qm::Error.
class StudentStore final
{
public:
    explicit StudentStore(Connection& conn) : m_conn(conn) {}

    // The students filed under the node `classId` (a class, or a department's own
    // students; none for the root "0"), in the database's text order of 学号.
    QList<StudentEntry> studentsOf(const QString& classId);

    // The card of a student, or nothing when another user has deleted it.
    std::optional<StudentCard> card(const QString& stuId);
    // The student's row for the editor, as card() gives it without the photo;
    // raises qm::Error(RowNotFound) when the student is gone.
    QVariantMap values(const QString& stuId);

    // Adds a student to the class `classId` with the editor's `values` (columns of
    // kStudentRowFields by name, texts as typed; StuID and ClassID are the store's,
    // another name raises qm::Error(UnknownField)). Taken when another student holds
    // the 学号 in any letter case, also when one took it while this was written;
    // qm::Error(RowNotFound) when the class is gone (it stays locked against a
    // delete until the row is in); qm::Error(ConstraintViolation) when 学号 or 姓名
    // is empty or blanks.
    std::variant<StoredStudent, Taken> add(const QString& classId, const QVariantMap& values);
    // Changes the student `current` (its row as the editor read it through values(),
    // StuID included) to `values`: Taken as for add() (its own 学号 in other letter
    // case is not taken); Changed when another user changed a column being written
    // since `current` was read, unless `overwrite` is Always (the user said to write
    // over it); qm::Error(RowNotFound) when another user has deleted the student.
    // Nothing is written unless the student is stored.
    std::variant<StoredStudent, Taken, Changed> change(const QVariantMap& current, const QVariantMap& values,
                                                       Overwrite overwrite = Overwrite::IfUnchanged);

    // Deletes the student with its family members, prizes, punishments,
    // certifications and evaluations: all or nothing. The student's row is locked
    // first, so a row being stored beneath it meanwhile either lands before the
    // delete (and goes with it) or finds the student gone. A student deleted
    // already leaves nothing to do.
    void remove(const QString& stuId);

    // Stores the file at `path` as the student's photo (the caller has made sure it
    // is a picture). NoContent for a missing or empty file and Cancelled when the
    // user stopped the copy: the stored photo stays then. Raises
    // qm::Error(RowNotFound) when the student is gone, and FileOpenFailed or
    // FileReadFailed when the file cannot be read.
    TransferResult setPhoto(const QString& stuId, const QString& path, ProgressSink* progress);
    // Removes the student's photo; qm::Error(RowNotFound) when the student is gone.
    void deletePhoto(const QString& stuId);

private:
    Connection& m_conn;
};

// The student lists of `conn` by node, for a window's class/student pane.
std::function<QList<StudentEntry>(const QString& classId)> studentLists(Connection& conn);

} // namespace qm
