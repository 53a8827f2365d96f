#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace qm {

class Connection;
namespace records {
struct RecordKind;
}

// What the registration form prints of one student, read in one go: texts as
// stored, a null value as empty text.
struct RegistrationRecord
{
    QStringList card;  // the sixteen values of kStudentRowFields, in that order
    QByteArray photo;  // empty when there is none
    QString classPath; // the names from the top node down to the class, joined by "/"
    // Name, Sex, Relationship, WorkingOrg, Phone, Memo of each family member, in the
    // student window's order (qm::familyOfStudentSql).
    QList<QStringList> family;
    // The records of one kind: date and the two texts, the oldest first (undated
    // ones last), then by ID.
    struct Records
    {
        const records::RecordKind* kind;
        QList<QStringList> rows;
    };
    QList<Records> records; // prizes, punishments, certifications
    // SYear1, SYear2, STerm, SMoral, SMoralPer, SMind, SMindPer, SGmy, SGmyPer,
    // STotal and SOrder of each evaluation as stored (numbers as numbers), the oldest
    // school year first, the first term before any other, then by ID.
    QList<QVariantList> scores;
};

// The reads of the printed registration form.
class RegistrationStore final
{
public:
    explicit RegistrationStore(Connection& conn) : m_conn(conn) {}

    // The student's form; none when the student no longer exists. Raises qm::Error.
    std::optional<RegistrationRecord> read(const QString& stuId);

private:
    QString classPath(QString classId);

    Connection& m_conn;
};

} // namespace qm
