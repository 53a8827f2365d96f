/*
 * Fills a prepared database with an invented college: departments, classes, students with photos,
 * family members, awards, certificates, term evaluations and archive documents. addDemoData opens
 * a transaction and lets Generator::run walk from departments to classes to students, writing rows
 * through one prepared Inserter per table. Choices come from a single Dice, so the order of the
 * draws is part of the result: adding, removing or moving one changes what follows it for the same
 * seed. Record identifiers come from NewRecordID through Ids instead, so the seed does not govern
 * them. Parent rows are written before the rows that carry their identifier.
 */
#include "setup/DemoData.h"

#include "data/Connection.h"
#include "data/Error.h"
#include "data/RecordId.h"
#include "data/Transaction.h"
#include "setup/DemoNames.h"
#include "setup/DemoPhotos.h"

#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qm::setup {

using namespace demo;

// Multiplies each digit by the weight of its place, adds up, and uses the remainder by 11 as an
// index into checks. Seventeen ones add up to 100, 100 % 11 is 1, and the character is 0; a
// remainder of 2 gives X. The text must hold digits only, since digitValue() is -1 for anything
// else and would shift the sum.
QChar idCardCheckChar(const QString& first17)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char checks[] = "10X98765432";
    int sum = 0;
    for (int i = 0; i < 17 && i < first17.size(); ++i)
        sum += first17.at(i).digitValue() * weights[i];
    return QLatin1Char(checks[sum % 11]);
}

// Area code, eight digits of birth date, three of sequence and the check character: 18 characters
// for a six-digit area. The sequence is cut to its last three digits and padded, so 7 becomes 007
// and 1234 becomes 234. Its last digit carries the sex, odd for men and even for women, which the
// caller has to arrange.
QString idCardNumber(const QString& areaCode, const QDate& birth, int sequence)
{
    const QString first17 = areaCode + birth.toString(QStringLiteral("yyyyMMdd")) +
                            QStringLiteral("%1").arg(sequence % 1000, 3, 10, QLatin1Char('0'));
    return first17 + idCardCheckChar(first17);
}

namespace {

// The seeded source of every choice, so that a seed gives the same data set.
class Dice final
{
public:
    explicit Dice(quint32 seed) : m_rng(seed) {}

    // A result from 0 to n - 1. For n of 1 or less it is 0 and no random number is used up.
    int below(int n) { return n <= 1 ? 0 : int(m_rng.bounded(quint32(n))); }
    int between(int low, int high) { return low + below(high - low + 1); } // both ends included
    bool percent(int p) { return below(100) < p; }
    // The list must not be empty, because below(0) is 0 and at(0) would be out of range. The
    // result refers into the list and is valid only as long as the list is.
    template <typename T> const T& pick(const QList<T>& list) { return list.at(below(int(list.size()))); }
    // Returned as text, so leading zeros survive.
    QString digits(int count)
    {
        QString s;
        for (int i = 0; i < count; ++i)
            s.append(QChar(u'0' + below(10)));
        return s;
    }
    QDate dateBetween(const QDate& first, const QDate& last)
    {
        // The 1 makes the last day possible: from 1 September 2003 to 31 August 2005 there are 730
        // days to add at most, hence 731 choices.
        return first.addDays(below(int(first.daysTo(last)) + 1));
    }

private:
    QRandomGenerator m_rng;
};

// Record identifiers, never repeated within the run (two drawn within the same
// second repeat only when their random parts do).
class Ids final
{
public:
    QString next()
    {
        // Draws again until the identifier is new to this run. Rows already in the database are
        // not looked at.
        for (;;) {
            QString id = NewRecordID();
            if (!m_used.contains(id)) {
                m_used.insert(id);
                return id;
            }
        }
    }

private:
    QSet<QString> m_used;
};

// One INSERT statement, prepared once and run for each row with bound values.
class Inserter final
{
public:
    // Builds one question mark per column, so three columns give VALUES (?, ?, ?). Table and
    // column names go into the statement as text and must be fixed names from the code; row values
    // are bound instead. The table has to exist already, since the statement is prepared here.
    Inserter(Connection& conn, const QString& table, const QStringList& columns)
        : m_conn(conn), m_query(conn.database())
    {
        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks.append(QStringLiteral("?"));
        m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        if (!m_query.prepare(m_sql))
            m_conn.raise(m_query.lastError(), m_sql);
    }

    // The values must come in the order and number of the columns given to the constructor; they
    // are bound by position, so a swapped pair would land in the wrong columns.
    void insert(const QVariantList& values)
    {
        // Text that was not given is stored as empty text, as the editors store an empty box;
        // only a missing picture or document is null.
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& v = values.at(i);
            // QString() is null while "" is not, so only the former is replaced. A null QByteArray
            // has another type id and goes through unchanged, which stores a missing photo as
            // NULL.
            const bool absentText = v.typeId() == QMetaType::QString && v.toString().isNull();
            m_query.bindValue(i, absentText ? QVariant(QStringLiteral("")) : v);
        }
        if (!m_query.exec())
            m_conn.raise(m_query.lastError(), m_sql);
        ++m_count;
    }

    // Rows written so far; run() takes most of its totals from here.
    int count() const { return m_count; }

private:
    Connection& m_conn;
    QSqlQuery m_query;
    QString m_sql;
    int m_count = 0;
};

QString dateText(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// What later steps need to know about a student already written. The duty is filled in first, for
// the whole class, and the other fields when the student's turn comes.
struct Student
{
    QString id;
    QString stuNo;
    QString name;
    QString surname;
    bool female = false;
    // Points into the list behind places(), which therefore has to outlive the run.
    const Place* place = nullptr;
    QString duty;
};

// The marks of one student for one term, kept in memory until the class has been ranked.
struct Evaluation
{
    int student = 0; // index into the class's students
    double moral = 0;
    double mind = 0;
    double sport = 0;
    double total = 0;
};

// Percentages that must add up to 100, or the totals leave the scale of the marks. They are also
// stored in each Score row beside the mark they belong to.
constexpr double kMoralWeight = 20;
constexpr double kMindWeight = 70;
constexpr double kSportWeight = 10;

// Holds the state of one run: the dice, the identifiers in use, a prepared statement per table and
// the archive numbering. Meant for a single call of run(), since the Inserter counts and archive
// numbers go on from where they stand.
class Generator final
{
public:
    // Each column list here is the other half of an insert() call further down: a column added or
    // moved in one has to be added or moved in the other.
    Generator(Connection& conn, quint32 seed)
        : m_dice(seed), m_classes(conn, QStringLiteral("Classes"),
                                  {QStringLiteral("ClassID"), QStringLiteral("ClassName"), QStringLiteral("UpperID")}),
          m_students(conn, QStringLiteral("students"),
                     {QStringLiteral("StuID"), QStringLiteral("ClassID"), QStringLiteral("StuNo"),
                      QStringLiteral("StuName"), QStringLiteral("Sex"), QStringLiteral("Birth"),
                      QStringLiteral("Nationality"), QStringLiteral("Family_Place"), QStringLiteral("Political_Party"),
                      QStringLiteral("DormRoom"), QStringLiteral("DormRoom_phone"), QStringLiteral("Mobile"),
                      QStringLiteral("Family_Phone"), QStringLiteral("Address"), QStringLiteral("PostCard"),
                      QStringLiteral("Id_Card"), QStringLiteral("Duty"), QStringLiteral("Memo"),
                      QStringLiteral("Photo")}),
          m_family(conn, QStringLiteral("Family"),
                   {QStringLiteral("ID"), QStringLiteral("StuID"), QStringLiteral("Name"), QStringLiteral("Sex"),
                    QStringLiteral("Relationship"), QStringLiteral("Phone"), QStringLiteral("WorkingOrg"),
                    QStringLiteral("Memo")}),
          m_prize(conn, QStringLiteral("Prize"), recordColumns()),
          m_punish(conn, QStringLiteral("Punish"), recordColumns()),
          m_grade(conn, QStringLiteral("Grade"),
                  {QStringLiteral("ID"), QStringLiteral("StuID"), QStringLiteral("GDate"), QStringLiteral("GName"),
                   QStringLiteral("GMemo")}),
          m_score(conn, QStringLiteral("Score"),
                  {QStringLiteral("ID"), QStringLiteral("StuID"), QStringLiteral("SYear1"), QStringLiteral("SYear2"),
                   QStringLiteral("STerm"), QStringLiteral("SDate"), QStringLiteral("SMoral"),
                   QStringLiteral("SMoralPer"), QStringLiteral("SMind"), QStringLiteral("SMindPer"),
                   QStringLiteral("SGmy"), QStringLiteral("SGmyPer"), QStringLiteral("STotal"),
                   QStringLiteral("SOrder"), QStringLiteral("SMemo")}),
          m_archives(conn, QStringLiteral("Archives"),
                     {QStringLiteral("ID"), QStringLiteral("ClassID"), QStringLiteral("ArcNo"),
                      QStringLiteral("ArcName"), QStringLiteral("Keyword"), QStringLiteral("ArcDate"),
                      QStringLiteral("Content"), QStringLiteral("Memo"), QStringLiteral("Doc"),
                      QStringLiteral("DocName")})
    {
    }

    // Spreads the students evenly over the classes of all departments, writes everything, and
    // returns what was written. With no classes at all no students are made, whatever number was
    // asked for.
    DemoCounts run(int studentCount)
    {
        DemoCounts counts;
        // The class identifier "0" stands for the college as a whole, the same value that
        // departments carry as their UpperID.
        addArchive(QStringLiteral("0"), QStringLiteral("学院学生管理规定（2024年修订）"), QStringLiteral("规章制度"),
                   QDate(2024, 2, 26), QStringLiteral("学院学生管理规定全文，经院务会审议通过，自2024年3月1日起施行。"),
                   QStringLiteral("学生管理规定.txt"), regulationText().toUtf8());

        int totalClasses = 0;
        for (const Department& d : departments())
            totalClasses += int(d.classes.size());
        // 100 students in 7 classes give 14 per class and 2 left over, so the first two classes
        // get 15. The test for zero guards the division.
        const int perClass = totalClasses > 0 ? studentCount / totalClasses : 0;
        const int extra = totalClasses > 0 ? studentCount % totalClasses : 0;
        // The width that fits the largest possible class, at least two digits: with 99 per class a
        // class may have 100, so three are used. Equal widths also let addEvaluations compare
        // student numbers as text and get their numeric order.
        const int seqWidth = std::max(2, int(QString::number(perClass + 1).size()));

        int classIndex = 0;
        for (const Department& d : departments()) {
            const QString deptId = m_ids.next();
            m_classes.insert({deptId, d.name, QStringLiteral("0")});
            ++counts.departments;
            // A department without classes gets one document of its own and no students. It does
            // not advance classIndex, so the leftover students still go to real classes.
            if (d.classes.isEmpty()) {
                addArchive(deptId, QStringLiteral("%1学籍管理办法").arg(d.name), QStringLiteral("规章制度"),
                           QDate(2024, 3, 8), QStringLiteral("继续教育学员的注册、学籍变动和毕业审核办法。"),
                           QStringLiteral("学籍管理办法.txt"),
                           QStringLiteral("%1学籍管理办法\n第一条 学员每学期开学两周内办理注册手续。\n"
                                          "第二条 学籍变动须本人申请，经部门审核后报教务处备案。\n")
                               .arg(d.name)
                               .toUtf8());
                continue;
            }
            addArchive(
                deptId, QStringLiteral("%1学生工作总结（2023—2024学年）").arg(d.name), QStringLiteral("工作总结"),
                QDate(2024, 7, 10), QStringLiteral("本学年学生日常管理、评优评先、资助和就业指导工作的总结。"),
                QStringLiteral("学生工作总结.txt"),
                QStringLiteral("%1学生工作总结（2023—2024学年）\n一、日常管理：各班按时召开班会，寝室卫生检查合格率"
                               "98%。\n二、评优评先：评出三好学生、优秀学生干部若干名。\n"
                               "三、下学年重点：加强学风建设，做好新生入学教育。\n")
                    .arg(d.name)
                    .toUtf8());
            for (int c = 0; c < d.classes.size(); ++c) {
                // classIndex counts across departments, so the leftover students go to the first
                // classes of the whole college and not to the first of each department.
                const int size = perClass + (classIndex < extra ? 1 : 0);
                addClass(d, deptId, c, size, seqWidth, counts);
                ++classIndex;
            }
        }

        // Departments and classes share the table Classes, so the departments are taken off again.
        // The photo counts are missing here because addStudent has already kept them in counts.
        counts.classes = m_classes.count() - counts.departments;
        counts.students = m_students.count();
        counts.family = m_family.count();
        counts.prizes = m_prize.count();
        counts.punishments = m_punish.count();
        counts.certificates = m_grade.count();
        counts.evaluations = m_score.count();
        counts.archives = m_archives.count();
        return counts;
    }

private:
    // Shared by Prize and Punish, whose rows have the same shape.
    static QStringList recordColumns()
    {
        return {QStringLiteral("ID"), QStringLiteral("StuID"), QStringLiteral("PDate"), QStringLiteral("PReason"),
                QStringLiteral("PDetail")};
    }

    // Two draws from the list in 65 of 100 cases, otherwise one. The draws are independent, so the
    // same entry may come twice and give a doubled name.
    QString givenName(bool female)
    {
        const QStringList& chars = female ? femaleGivenChars() : maleGivenChars();
        QString name = m_dice.pick(chars);
        if (m_dice.percent(65))
            name += m_dice.pick(chars);
        return name;
    }

    QString surname() { return m_dice.percent(70) ? m_dice.pick(commonSurnames()) : m_dice.pick(otherSurnames()); }

    // Each draw in its own statement: the operands of one expression have no fixed
    // order of evaluation, and the data set must not depend on the compiler.
    QString mobile()
    {
        const QString prefix = m_dice.pick(mobilePrefixes());
        return prefix + m_dice.digits(8);
    }

    // An area code of three digits goes with a local number of eight, a longer one with seven. The
    // first local digit lies between 2 and 8, so for 027 the result is 027-, that digit and seven
    // more.
    QString landline(const Place& place)
    {
        const int length = place.phoneArea.size() == 3 ? 8 : 7;
        const int first = m_dice.between(2, 8);
        return place.phoneArea + QLatin1Char('-') + QString::number(first) + m_dice.digits(length - 1);
    }

    static QString cityShort(const Place& place)
    {
        QString city = place.city;
        // Drops the ending so that the name can stand in front of an organisation: 武汉市 becomes 武汉.
        if (city.endsWith(QStringLiteral("市")))
            city.chop(1);
        return city;
    }

    // Returned by reference because addClass keeps its address in Student::place.
    const Place& homeTown()
    {
        // The college is in Hubei: about four students in ten come from the province.
        if (m_dice.percent(40))
            return places().at(m_dice.below(3));
        return m_dice.pick(places());
    }

    QString address(const Place& place)
    {
        static const QStringList estates = {QStringLiteral("幸福家园"), QStringLiteral("阳光花园"),
                                            QStringLiteral("锦绣小区"), QStringLiteral("滨江苑"),
                                            QStringLiteral("翠竹园"),   QStringLiteral("金色家园")};
        const QString street = m_dice.pick(streets());
        const int number = m_dice.between(1, 399);
        QString text = place.province + place.city + place.district + street + QStringLiteral("%1号").arg(number);
        // Four addresses in ten end at the street number; the others name an estate, block, unit
        // and flat. Floor 12 with a third flat gives 1203.
        if (m_dice.percent(60)) {
            const QString estate = m_dice.pick(estates);
            const int block = m_dice.between(1, 24);
            const int unit = m_dice.between(1, 4);
            const int floor = m_dice.between(1, 18);
            const int flat = floor * 100 + m_dice.between(1, 4);
            text += QStringLiteral("%1%2栋%3单元%4室").arg(estate).arg(block).arg(unit).arg(flat);
        }
        return text;
    }

    // Draws a portrait and encodes it, and raises the counter of the format used. The three
    // counters are both result and input, so the caller must pass the same ones for the whole run.
    QByteArray photo(bool female, int& bmp, int& jpeg, int& gif)
    {
        static const QList<QColor> backgrounds = {QColor(67, 142, 219), QColor(200, 40, 45), QColor(242, 242, 242),
                                                  QColor(120, 170, 230)};
        static const QList<QColor> skins = {QColor(241, 200, 167), QColor(232, 190, 150), QColor(224, 177, 140),
                                            QColor(246, 212, 184)};
        static const QList<QColor> hairs = {QColor(28, 24, 22), QColor(45, 35, 30), QColor(62, 46, 36)};
        static const QList<QColor> clothes = {QColor(35, 45, 70), QColor(30, 30, 32), QColor(92, 92, 102),
                                              QColor(22, 72, 122), QColor(120, 32, 42)};
        PortraitLook look;
        look.background = m_dice.pick(backgrounds);
        look.skin = m_dice.pick(skins);
        look.hair = m_dice.pick(hairs);
        look.clothes = m_dice.pick(clothes);
        // For a man the second draw is not made at all, so the sex also shifts the random numbers
        // that follow.
        look.longHair = female && m_dice.percent(80);
        // The formats take turns by the number of photos made so far: the first is BMP, the second
        // JPEG, the third GIF, the fourth BMP again.
        const int photos = bmp + jpeg + gif;
        const PhotoFormat format = photos % 3 == 0   ? PhotoFormat::Bmp
                                   : photos % 3 == 1 ? PhotoFormat::Jpeg
                                                     : PhotoFormat::Gif;
        // Only the GIF is drawn with smooth off; the palette of a GIF image has room for 256
        // colours at most.
        look.smooth = format != PhotoFormat::Gif;
        const QByteArray bytes = encodePhoto(drawPortrait(look), format);
        (format == PhotoFormat::Bmp ? bmp : format == PhotoFormat::Jpeg ? jpeg : gif)++;
        return bytes;
    }

    // Writes one class with its students and everything that hangs on them. Duties are dealt out
    // first, evaluations wait until the students are complete because they are ranked against each
    // other, and the archive documents come last because they name the officers.
    void addClass(const Department& d, const QString& deptId, int c, int size, int seqWidth, DemoCounts& counts)
    {
        const QString classId = m_ids.next();
        const QString className = d.classes.at(c);
        m_classes.insert({classId, className, deptId});

        // The limit at 0 matters: a negative size turned into size_t would ask for an enormous
        // vector.
        std::vector<Student> students(size_t(std::max(0, size)));
        // Class officers: a few students of the class hold a duty, the rest none.
        static const QStringList duties = {QStringLiteral("班长"),     QStringLiteral("团支书"),
                                           QStringLiteral("学习委员"), QStringLiteral("生活委员"),
                                           QStringLiteral("体育委员"), QStringLiteral("文艺委员")};
        // A class of ten or more fills all six duties, a smaller one only the first two, and a
        // class of one just the first.
        const int dutyCount = std::min(size, size >= 10 ? int(duties.size()) : 2);
        for (int k = 0; k < dutyCount; ++k) {
            int i = m_dice.below(size);
            // When the student already has a duty the next one is tried, going round at the end:
            // in a class of 12, index 11 is followed by 0. It ends because there are never more
            // duties than students.
            while (!students[size_t(i)].duty.isEmpty())
                i = (i + 1) % size;
            students[size_t(i)].duty = duties.at(k);
        }

        for (int i = 0; i < size; ++i) {
            Student& s = students[size_t(i)];
            s.id = m_ids.next();
            // Year, department code, class number and seat: the fifth student of a first class
            // gets 2023, the code, 01 and 05 when the width is 2.
            s.stuNo = QStringLiteral("2023") + d.code + QStringLiteral("%1").arg(c + 1, 2, 10, QLatin1Char('0')) +
                      QStringLiteral("%1").arg(i + 1, seqWidth, 10, QLatin1Char('0'));
            s.female = m_dice.percent(d.femalePercent);
            s.surname = surname();
            s.name = s.surname + givenName(s.female);
            s.place = &homeTown();
            // The student goes in before the family and record rows, which carry this StuID.
            addStudent(s, classId, counts);
            addFamily(s);
            addRecords(s, d);
        }
        addEvaluations(students);

        // Both may stay null: an empty class has no officers, and one below ten students has no
        // 学习委员, since that duty is third in the list. They point into students, which must not
        // grow from here on.
        const Student* monitor = nullptr;
        const Student* studyOfficer = nullptr;
        for (const Student& s : students) {
            if (s.duty == QStringLiteral("班长"))
                monitor = &s;
            else if (s.duty == QStringLiteral("学习委员"))
                studyOfficer = &s;
        }
        addMeetingRecord(classId, className, students, monitor, studyOfficer);
        // The draw comes first in the condition, so it is made for an empty class as well.
        if (m_dice.percent(50) && !students.empty())
            addRoster(classId, className, students);
    }

    // Draws the remaining details of a student and writes the row. Values that depend on one
    // another, such as birth date and identity number or building and room telephone, are drawn
    // once beforehand and reused.
    void addStudent(const Student& s, const QString& classId, DemoCounts& counts)
    {
        const Place& place = *s.place;
        const QDate birth = m_dice.dateBetween(QDate(2003, 9, 1), QDate(2005, 8, 31));
        const int politics = m_dice.below(100);
        // Women live in buildings 5 to 8, men in 1 to 4.
        const int building = s.female ? m_dice.between(5, 8) : m_dice.between(1, 4);
        const int floor = m_dice.between(1, 6);
        const int room = floor * 100 + m_dice.between(1, 20);
        // Even for women, 0 to 8, and odd for men, 1 to 9. Below it becomes the last digit of the
        // sequence: a draw of 37 and a digit of 4 give 374.
        const int genderDigit = s.female ? 2 * m_dice.below(5) : 2 * m_dice.below(5) + 1;
        // this-> is needed because the variable being declared hides the method of the same name.
        // About 12 in 100 students get a null byte array, which is stored as no photo.
        const QVariant photo =
            m_dice.percent(88) ? QVariant(this->photo(s.female, counts.bmpPhotos, counts.jpegPhotos, counts.gifPhotos))
                               : QVariant(QMetaType(QMetaType::QByteArray));
        // A braced list is evaluated from left to right, so the draws inside it happen in a fixed
        // order; as ordinary function arguments they would not. The political status splits 4, 76
        // and 20 in 100. The room telephone ends in four digits, one for the building and three
        // for the room: 6 and 312 give 6312.
        m_students.insert({
            s.id,
            classId,
            s.stuNo,
            s.name,
            s.female ? QStringLiteral("女") : QStringLiteral("男"),
            dateText(birth),
            m_dice.percent(90) ? QStringLiteral("汉族") : m_dice.pick(minorities()),
            place.province + place.city,
            politics < 4    ? QStringLiteral("中共党员")
            : politics < 80 ? QStringLiteral("共青团员")
                            : QStringLiteral("群众"),
            QStringLiteral("学生公寓%1栋%2").arg(building).arg(room),
            QStringLiteral("027-8765%1%2").arg(building).arg(room),
            mobile(),
            m_dice.percent(50) ? landline(place) : mobile(),
            address(place),
            place.postcode,
            idCardNumber(place.areaCode, birth, m_dice.between(0, 99) * 10 + genderDigit),
            s.duty,
            m_dice.percent(12) ? m_dice.pick(studentMemos()) : QString(),
            photo,
        });
    }

    // Chooses how many relatives a student has, then who they are, then a row for each whose name,
    // workplace and telephone fit the relationship.
    void addFamily(const Student& s)
    {
        const int roll = m_dice.below(100);
        // Out of 100 students about 5 have no relative listed, 10 have one, 45 two, 28 three and
        // 12 four.
        const int size = roll < 5 ? 0 : roll < 15 ? 1 : roll < 60 ? 2 : roll < 88 ? 3 : 4;
        QStringList relations;
        if (size == 1)
            relations.append(m_dice.percent(50) ? QStringLiteral("父亲") : QStringLiteral("母亲"));
        else if (size >= 2)
            relations = {QStringLiteral("父亲"), QStringLiteral("母亲")};
        static const QStringList others = {QStringLiteral("哥哥"), QStringLiteral("姐姐"), QStringLiteral("弟弟"),
                                           QStringLiteral("妹妹"), QStringLiteral("祖父"), QStringLiteral("祖母")};
        // Repeats are drawn again, so a relationship occurs once per student. At most two of the
        // six others are needed after the parents, so the loop can finish.
        while (relations.size() < size) {
            const QString r = m_dice.pick(others);
            if (!relations.contains(r))
                relations.append(r);
        }
        const QString city = cityShort(*s.place);
        for (const QString& r : relations) {
            const bool female = r == QStringLiteral("母亲") || r == QStringLiteral("姐姐") ||
                                r == QStringLiteral("妹妹") || r == QStringLiteral("祖母");
            // Mother and grandmother get a surname of their own, which may still match by chance;
            // the other relatives share the student's.
            const bool sameSurname = r != QStringLiteral("母亲") && r != QStringLiteral("祖母");
            const QString family = sameSurname ? s.surname : surname();
            const QString name = family + givenName(female);
            QString org;
            // Drawn for each relative, even where a branch below clears it; the cleared text is
            // then stored as empty.
            QString phone = mobile();
            if (r == QStringLiteral("父亲") || r == QStringLiteral("母亲")) {
                org = m_dice.pick(parentWorkplaces());
                // Only some workplaces have a slot for the city, and arg() on a text without a
                // marker would print a warning.
                if (org.contains(QLatin1String("%1")))
                    org = org.arg(city);
            } else if (r == QStringLiteral("祖父") || r == QStringLiteral("祖母")) {
                org = m_dice.percent(50) ? QStringLiteral("退休") : QStringLiteral("务农");
                if (m_dice.percent(50))
                    phone.clear();
            } else if (r == QStringLiteral("哥哥") || r == QStringLiteral("姐姐")) {
                // From here the relatives left are younger brothers and sisters, after this branch
                // for the older ones: the younger are at school and have no telephone.
                org =
                    m_dice.percent(50) ? QStringLiteral("%1某电子科技有限公司").arg(city) : QStringLiteral("大学在读");
            } else {
                org = QStringLiteral("%1第一中学（在读）").arg(city);
                phone.clear();
            }
            m_family.insert({m_ids.next(), s.id, name, female ? QStringLiteral("女") : QStringLiteral("男"), r, phone,
                             org, QString()});
        }
    }

    void addRecords(const Student& s, const Department& d)
    {
        // Prizes: about three students in ten have one, some two.
        const int prizeCount = m_dice.percent(30) ? (m_dice.percent(25) ? 2 : 1) : 0;
        int previous = -1;
        for (int i = 0; i < prizeCount; ++i) {
            const int k = m_dice.below(int(prizes().size()));
            // A second draw equal to the first is dropped and not repeated, so slightly fewer
            // students end up with two prizes. The starting value -1 matches no index.
            if (k == previous)
                continue;
            previous = k;
            m_prize.insert({m_ids.next(), s.id, dateText(m_dice.dateBetween(QDate(2023, 10, 15), QDate(2024, 6, 30))),
                            prizes().at(k).reason, prizes().at(k).detail});
        }
        if (m_dice.percent(3)) {
            const Award& a = m_dice.pick(punishments());
            QString detail = a.detail;
            // The number is drawn only for a text with a slot for it, so the kind of punishment
            // also decides how many random numbers are used.
            if (detail.contains(QLatin1String("%1")))
                detail = detail.arg(m_dice.between(20, 40));
            m_punish.insert({m_ids.next(), s.id, dateText(m_dice.dateBetween(QDate(2023, 10, 1), QDate(2024, 6, 15))),
                             a.reason, detail});
        }

        if (m_dice.percent(55)) {
            const bool winter = m_dice.percent(50);
            const int score = m_dice.between(425, 610);
            addCertificate(s, winter ? QDate(2023, 12, 16) : QDate(2024, 6, 15), QStringLiteral("大学英语四级"),
                           QStringLiteral("成绩 %1 分").arg(score));
            // The level six result is possible only after a level four score above 500 in December
            // 2023, so it never comes before or on the same day as level four.
            if (winter && score > 500 && m_dice.percent(40))
                addCertificate(s, QDate(2024, 6, 15), QStringLiteral("大学英语六级"),
                               QStringLiteral("成绩 %1 分").arg(m_dice.between(425, 560)));
        }
        if (m_dice.percent(35)) {
            static const QStringList grades = {QStringLiteral("合格"), QStringLiteral("良好"), QStringLiteral("优秀")};
            addCertificate(s, QDate(2024, 3, 30), QStringLiteral("全国计算机等级考试二级"),
                           QStringLiteral("等第：%1").arg(m_dice.pick(grades)));
        }
        if (m_dice.percent(15)) {
            addCertificate(s, QDate(2024, 4, 20),
                           m_dice.percent(40) ? QStringLiteral("普通话水平测试二级甲等")
                                              : QStringLiteral("普通话水平测试二级乙等"),
                           QString());
        }
        // The empty test stands first: pick() needs at least one entry, and a department without
        // certificates of its own uses no draw.
        if (!d.certificates.isEmpty() && m_dice.percent(25)) {
            const QDate date = m_dice.dateBetween(QDate(2024, 5, 18), QDate(2024, 6, 30));
            addCertificate(s, date, m_dice.pick(d.certificates), QStringLiteral("合格"));
        }
    }

    void addCertificate(const Student& s, const QDate& date, const QString& name, const QString& memo)
    {
        m_grade.insert({m_ids.next(), s.id, dateText(date), name, memo});
    }

    // Two decimals, so 81.236 becomes 81.24.
    static double rounded(double value) { return std::round(value * 100.0) / 100.0; }

    // Two terms of the 2023–2024 year; each term's totals are ranked within the class.
    void addEvaluations(const std::vector<Student>& students)
    {
        // A lasting level from 0 to 30 for each student, drawn once and used in both terms, so
        // that someone good in the first tends to be good in the second.
        std::vector<int> ability;
        for (size_t i = 0; i < students.size(); ++i)
            ability.push_back(m_dice.between(0, 30));
        struct Term
        {
            QString name;
            QDate date;
        };
        const Term terms[] = {{QStringLiteral("一"), QDate(2024, 1, 12)}, {QStringLiteral("二"), QDate(2024, 7, 5)}};
        for (const Term& term : terms) {
            std::vector<Evaluation> rows;
            for (size_t i = 0; i < students.size(); ++i) {
                Evaluation e;
                e.student = int(i);
                // Marks are drawn in tenths as whole numbers and then divided: 750 to 980 gives
                // 75.0 to 98.0.
                e.moral = m_dice.between(750, 980) / 10.0;
                // A level of 20 and a draw of 75 give (550 + 200 + 75) / 10 = 82.5. The highest
                // possible sum would be 100, which is held at 99.
                e.mind = std::min(99.0, (550 + ability[i] * 10 + m_dice.between(0, 150)) / 10.0);
                e.sport = m_dice.between(600, 990) / 10.0;
                // Marks of 90, 80 and 70 give 18 + 56 + 7 = 81. Rounding comes before the ranking,
                // so totals that look equal when stored are also equal when compared.
                e.total = rounded(e.moral * kMoralWeight / 100.0 + e.mind * kMindWeight / 100.0 +
                                  e.sport * kSportWeight / 100.0);
                rows.push_back(e);
            }
            // A sorted copy, so that rows keeps the order of the students for the inserts below.
            std::vector<Evaluation> ranked = rows;
            std::stable_sort(ranked.begin(), ranked.end(), [&](const Evaluation& a, const Evaluation& b) {
                if (a.total != b.total)
                    return a.total > b.total;
                // Equal totals are settled by student number, so the places run from 1 to the
                // class size without a shared one.
                return students[size_t(a.student)].stuNo < students[size_t(b.student)].stuNo;
            });
            std::vector<int> order(students.size());
            for (size_t r = 0; r < ranked.size(); ++r)
                order[size_t(ranked[r].student)] = int(r) + 1;
            for (const Evaluation& e : rows) {
                m_score.insert({m_ids.next(), students[size_t(e.student)].id, QStringLiteral("2023"),
                                QStringLiteral("2024"), term.name, dateText(term.date), e.moral, kMoralWeight, e.mind,
                                kMindWeight, e.sport, kSportWeight, e.total, order[size_t(e.student)], QString()});
            }
        }
    }

    void addArchive(const QString& classId, const QString& name, const QString& keyword, const QDate& date,
                    const QString& content, const QString& docName, const QByteArray& doc)
    {
        // One numbering for the whole run, college, departments and classes together, starting at
        // DA-2024-001. From 1000 on the number simply gets wider.
        ++m_archiveNumber;
        m_archives.insert({m_ids.next(), classId,
                           QStringLiteral("DA-2024-%1").arg(m_archiveNumber, 3, 10, QLatin1Char('0')), name, keyword,
                           dateText(date), content, QString(), doc, docName});
    }

    void addMeetingRecord(const QString& classId, const QString& className, const std::vector<Student>& students,
                          const Student* monitor, const Student* recorder)
    {
        static const QStringList topics = {QStringLiteral("学期学习计划与考风考纪教育"),
                                           QStringLiteral("安全教育与寝室卫生"),
                                           QStringLiteral("评优评先与奖学金评定说明"), QStringLiteral("心理健康教育")};
        const QString topic = m_dice.pick(topics);
        const QDate date = m_dice.dateBetween(QDate(2024, 3, 4), QDate(2024, 5, 31));
        // Up to two students are missing; the limit keeps very small classes from a negative
        // count.
        const int present = std::max(0, int(students.size()) - m_dice.between(0, 2));
        const QChar building = QChar(u'A' + m_dice.below(4));
        const int floor = m_dice.between(1, 5);
        const int room = floor * 100 + m_dice.between(1, 12);
        // Without a monitor the counsellor chairs, and without a recorder the chair also signs as
        // writer, so the text has a name or title in both places.
        const QString chair = monitor ? monitor->name : QStringLiteral("辅导员");
        const QString writer = recorder ? recorder->name : chair;
        // Each arg() call fills the lowest numbered markers still left, so the chain has to supply
        // its values in the order 1 to 8.
        const QString text = QStringLiteral("%1班会记录\n时间：%2 下午 16:30\n地点：教学楼%3%4\n主持人：%5\n"
                                            "出席人数：%6\n主题：%7\n内容：\n"
                                            "1. 辅导员通报本学期学校和系里的工作安排。\n"
                                            "2. 围绕主题分组讨论，各小组代表发言。\n"
                                            "3. 班委布置下一阶段的具体任务。\n记录人：%8\n")
                                 .arg(className, dateText(date), QString(building))
                                 .arg(room)
                                 .arg(chair)
                                 .arg(present)
                                 .arg(topic, writer);
        addArchive(classId, QStringLiteral("%1班会记录（%2）").arg(className, topic), QStringLiteral("班会"), date,
                   QStringLiteral("主题班会：%1").arg(topic), QStringLiteral("班会记录.txt"), text.toUtf8());
    }

    void addRoster(const QString& classId, const QString& className, const std::vector<Student>& students)
    {
        QString csv = QStringLiteral("学号,姓名,性别\r\n");
        for (const Student& s : students)
            csv += QStringLiteral("%1,%2,%3\r\n")
                       .arg(s.stuNo, s.name, s.female ? QStringLiteral("女") : QStringLiteral("男"));
        // The three bytes in front are the UTF-8 byte order mark, by which spreadsheet programs
        // recognise the encoding of a CSV file with Chinese text.
        addArchive(classId, QStringLiteral("%1学生名单").arg(className), QStringLiteral("名单"), QDate(2023, 9, 15),
                   QStringLiteral("%1新生入学时的学生名单（%2人）").arg(className).arg(students.size()),
                   QStringLiteral("学生名单.csv"), QByteArray("\xEF\xBB\xBF") + csv.toUtf8());
    }

    static QString regulationText()
    {
        return QStringLiteral("学院学生管理规定（2024年修订）\n"
                              "第一章 总则\n"
                              "第一条 为规范学生管理，维护正常的教育教学秩序，制定本规定。\n"
                              "第二章 学籍管理\n"
                              "第二条 新生按学校有关要求和规定的期限到校办理入学手续。\n"
                              "第三章 奖励与处分\n"
                              "第三条 对品学兼优的学生给予表彰和奖励；对违反校纪校规的学生给予批评教育或纪律处分。\n");
    }

    Dice m_dice;
    Ids m_ids;
    Inserter m_classes;
    Inserter m_students;
    Inserter m_family;
    Inserter m_prize;
    Inserter m_punish;
    Inserter m_grade;
    Inserter m_score;
    Inserter m_archives;
    int m_archiveNumber = 0;
};

} // namespace

// Adds the whole data set in one transaction and returns the counts. An exception from the
// generator leaves before commit() is reached.
DemoCounts addDemoData(Connection& conn, int students, quint32 seed)
{
    Transaction transaction(conn);
    // Declared outside the block so that the result outlives the generator. The block ends the
    // generator, and with it the prepared statements, before the commit.
    DemoCounts counts;
    {
        Generator generator(conn, seed);
        counts = generator.run(students);
    }
    transaction.commit();
    return counts;
}

} // namespace qm::setup
