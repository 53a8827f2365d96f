#pragma once

#include "domain/ClassTree.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qm {
class Connection;
}

namespace qm::find {

class Pinyin;

// What the index is built from: one student.
struct StudentRow
{
    QString id;
    QString number;
    QString name;
    QString idCard;
    QString classId;
};

// One student the quick find offers.
struct Found
{
    QString id;
    QString number;
    QString name;
    QString classId;
    QString classPath; // 系 / 班, from the top of the tree down
};

// How a student matched, best first; the drop-down lists by this, then by 学号.
enum class MatchKind
{
    Number,    // 学号 begins with the text
    NameStart, // 姓名 or its pinyin begins with the text
    NamePart,  // the text is found further into 姓名 or its pinyin
    IdCardEnd, // 身份证号 ends with the text (4 digits or more)
};

// The quick-find index of all students, held in memory. Each name is kept as its
// characters, each with its pinyin readings (ICU Han-Latin; the family name also
// under the readings of Pinyin::familyNameReadings). A typed text matches a name
// when it can be read off consecutive characters, each typed as itself or as the
// beginning of one of its readings: "zs", "zhangs", "z三", "zhangsan" and "三" all
// find 张三. Case, spaces and tone marks are ignored; every typed character is
// taken literally (% and _ are no wildcards here).
class StudentIndex final
{
public:
    StudentIndex();
    ~StudentIndex();
    StudentIndex(StudentIndex&&) noexcept;
    StudentIndex& operator=(StudentIndex&&) noexcept;

    // Builds the index from rows and the class tree (for the class paths).
    void build(const QList<StudentRow>& students, const QList<qm::ClassRow>& classes);
    // Reads every student and class and builds the index. Raises qm::Error.
    void load(qm::Connection& conn);

    int size() const;

    // At most `limit` students for a typed text, best match first, then by 学号. An
    // empty or blank text finds nothing.
    QList<Found> find(const QString& text, int limit = 20) const;
    // Every student whose 姓名 matches (as itself or its pinyin), by 学号.
    QStringList idsMatchingName(const QString& text) const;
    // How one student matches, or nothing (for the tests).
    std::optional<MatchKind> matchOf(const QString& studentId, const QString& text) const;

    // The longest text that is read as pinyin; longer texts still match 学号 and
    // 姓名 as they are.
    static constexpr int kMaxPinyinQuery = 63;

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

// Where a student is now: their class, or nothing when they have been deleted.
// Raises qm::Error.
std::optional<QString> currentClassOf(qm::Connection& conn, const QString& studentId);

} // namespace qm::find
