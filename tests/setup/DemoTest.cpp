// quillmere-db demo: a consistent data set, checked with queries on a connection of its own.

#include "data/Schema.h"
#include "setup/ToolRunner.h"
#include "support/TestDb.h"

#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using qmtest::Db;
using namespace setuptest;

namespace {

// Runs the real tool against throwaway databases and judges it by exit code, by its output and by
// SQL on what it stored. The first fixture prepares a fresh database with init, fills it with
// demo, and lets its tests read the result through rows() and count(). The second fixture sets
// nothing up, because its tests need several databases, or ones that are not prepared, and run the
// tool themselves. Init has to come before demo in both, as demo refuses a database without
// tables. Both suites run once on SQLite and once on PostgreSQL.
constexpr int kStudents = 90;

class DemoTest : public testing::TestWithParam<Db>
{
protected:
    // GoogleTest builds a new fixture for each test, so init and demo run again for every TEST_P
    // on every database. No test sees what another one left behind.
    void SetUp() override
    {
        // Held by pointer because the database is made here from the test's parameter and given up
        // in TearDown().
        m_db = std::make_unique<qmtest::ScratchDatabase>(GetParam());
        QMTEST_REQUIRE_DB(*m_db);
        const ToolRun init = initWithPasswordFile(settings(), "Demo-pass1\n");
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        // The seed is fixed so that checks on amounts, such as more than half of the students
        // having a photo, meet the same data on each run.
        m_run = runTool({QStringLiteral("demo"), QStringLiteral("--students"), QString::number(kStudents),
                         QStringLiteral("--seed"), QStringLiteral("7")},
                        settings());
        // The exit code tells something only once the process has finished, hence the order of
        // these two checks.
        ASSERT_TRUE(m_run.finished);
        ASSERT_EQ(m_run.exitCode, 0) << m_run.err.toStdString();
    }
    void TearDown() override { m_db.reset(); }

    // Dereferences m_db, so this and the two helpers below work only between SetUp() and
    // TearDown().
    const qm::ConnectionSettings& settings() const { return m_db->settings(); }
    QList<QVariantList> rows(const QString& sql) const { return qmtest::rows(settings(), sql); }
    // Meant for queries that give one number. QVariant::toInt() turns a value that is not a number
    // into 0.
    int count(const QString& sql) const { return qmtest::scalar(settings(), sql).toInt(); }

    std::unique_ptr<qmtest::ScratchDatabase> m_db;
    // Kept from SetUp() so that a test can look at what demo printed without a second run, which
    // demo would refuse on a filled database.
    ToolRun m_run;
};

// The identity card check character, computed here independently of the program.
QChar expectedCheckChar(const QString& first17)
{
    // One weight per digit, from the left. This repeats the rule instead of calling
    // idCardCheckChar(), so a mistake there can't hide itself here.
    const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    // Needs at least 17 characters, all digits: digitValue() gives -1 for anything else, which
    // would distort the sum.
    for (int i = 0; i < 17; ++i)
        sum += first17.at(i).digitValue() * weights[i];
    // The remainder, 0 to 10, picks the character. For 11010519491231002 the sum is 167, 167 % 11
    // is 2, and position 2 holds 'X'.
    return QLatin1Char("10X98765432"[sum % 11]);
}

TEST_P(DemoTest, FillsEveryTableAndSaysWhat)
{
    EXPECT_TRUE(m_run.out.startsWith(QStringLiteral("已添加演示数据："))) << m_run.out.toStdString();
    // One newline means that the whole report is a single line.
    EXPECT_EQ(m_run.out.count(QLatin1Char('\n')), 1);
    // The list comes from the schema itself, so a table added there without demo data makes this
    // loop fail.
    for (const QString& table : qm::tableNames()) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0);
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students")), kStudents);
    // This is the Admin row that init wrote. Demo must not add users.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Users")), 1);

    // Every key is a 20-digit record identifier.
    const QRegularExpression id(QStringLiteral("^[0-9]{20}$"));
    for (const QString& table : qm::tableNames()) {
        // The row in Users comes from init and not from demo, so the rule for record identifiers
        // is not applied to it.
        if (table == QLatin1String("Users"))
            continue;
        SCOPED_TRACE(table.toStdString());
        // The key column differs from table to table, so it is asked for by table name.
        for (const QVariantList& row : rows(QStringLiteral("SELECT %1 FROM %2").arg(qm::keyColumnOf(table), table)))
            EXPECT_TRUE(id.match(row[0].toString()).hasMatch()) << row[0].toString().toStdString();
    }
}

TEST_P(DemoTest, TreeAndReferencesHold)
{
    // An UpperID of '0' marks the top level, a department. Other rows name the ClassID of their
    // parent.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM Classes WHERE UpperID = '0'")), 5);
    // A department without classes.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM Classes d WHERE d.UpperID = '0' AND NOT EXISTS "
                                   "(SELECT 1 FROM Classes c WHERE c.UpperID = d.ClassID)")),
              1);
    // Two levels: every class hangs under a department.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Classes c WHERE c.UpperID <> '0' AND NOT EXISTS "
                                   "(SELECT 1 FROM Classes d WHERE d.ClassID = c.UpperID AND d.UpperID = '0')")),
              0);
    // Students sit in leaf classes only.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students s WHERE NOT EXISTS "
                                   "(SELECT 1 FROM Classes c WHERE c.ClassID = s.ClassID AND c.UpperID <> '0') "
                                   "OR EXISTS (SELECT 1 FROM Classes k WHERE k.UpperID = s.ClassID)")),
              0);
    // These tables point to a student through StuID. The query counts rows whose student does not
    // exist, so 0 means no orphans.
    for (const char* table : {"Family", "Prize", "Punish", "Grade", "Score"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 t WHERE NOT EXISTS "
                                       "(SELECT 1 FROM students s WHERE s.StuID = t.StuID)")
                            .arg(QLatin1String(table))),
                  0);
    }
}

TEST_P(DemoTest, StudentsLookReal)
{
    // The year 2023 followed by six digits, ten characters in all.
    const QRegularExpression number(QStringLiteral("^2023[0-9]{6}$"));
    for (const QVariantList& r : rows(QStringLiteral("SELECT StuNo, StuName, Sex, Birth, Id_Card FROM students"))) {
        const QString stuNo = r[0].toString();
        SCOPED_TRACE(stuNo.toStdString());
        EXPECT_TRUE(number.match(stuNo).hasMatch());
        EXPECT_GE(r[1].toString().size(), 2);
        const QString sex = r[2].toString();
        EXPECT_TRUE(sex == QStringLiteral("男") || sex == QStringLiteral("女"));
        // Text in another format, or a day that doesn't exist, gives an invalid date, which the
        // next line catches.
        const QDate birth = QDate::fromString(r[3].toString(), QStringLiteral("yyyy-MM-dd"));
        EXPECT_TRUE(birth.isValid());
        const QString card = r[4].toString();
        // An ASSERT because at(16) and at(17) below must not be reached with a shorter string.
        ASSERT_EQ(card.size(), 18);
        // Characters 7 to 14 of the number are the date of birth: in 420106 20040309 037 they read
        // 20040309. They have to agree with the Birth column.
        EXPECT_EQ(card.mid(6, 8), birth.toString(QStringLiteral("yyyyMMdd")));
        // The 17th digit carries the sex, odd for male and even for female. Both sides are
        // booleans, so a wrong digit fails in either direction.
        EXPECT_EQ(card.at(16).digitValue() % 2 == 0, sex == QStringLiteral("女"));
        EXPECT_EQ(card.at(17), expectedCheckChar(card.left(17)));
    }
}

TEST_P(DemoTest, PhotosLoadInAllThreeFormats)
{
    const QList<QVariantList> photos = rows(QStringLiteral("SELECT Photo FROM students WHERE Photo IS NOT NULL"));
    // Students without a photo are allowed, but with 90 students at least 46 must have one.
    EXPECT_GT(photos.size(), kStudents / 2);
    QMap<QString, int> formats;
    for (const QVariantList& r : photos) {
        const QByteArray bytes = r[0].toByteArray();
        // Goes by the leading signature bytes, not by anything the database says about the format.
        // Bytes that match no signature are counted as "other", which must stay at 0.
        const QString format = bytes.startsWith("BM")             ? QStringLiteral("BMP")
                               : bytes.startsWith("\xFF\xD8\xFF") ? QStringLiteral("JPEG")
                               : bytes.startsWith("GIF89a")       ? QStringLiteral("GIF")
                                                                  : QStringLiteral("other");
        ++formats[format];
        // Naming the format asks Qt for that decoder, so a picture has to be readable as what its
        // signature claims.
        const QImage image = QImage::fromData(bytes, qPrintable(format));
        EXPECT_FALSE(image.isNull()) << format.toStdString();
        EXPECT_GT(image.width(), 0);
    }
    // value() gives 0 for a format that never occurred, so a missing format fails here.
    EXPECT_GT(formats.value(QStringLiteral("BMP")), 0);
    EXPECT_GT(formats.value(QStringLiteral("JPEG")), 0);
    EXPECT_GT(formats.value(QStringLiteral("GIF")), 0);
    EXPECT_EQ(formats.value(QStringLiteral("other")), 0);
}

TEST_P(DemoTest, EvaluationsAreWeightedAndRankedPerClassAndTerm)
{
    // Counts the students who do not have exactly two evaluations in the two terms of 2023/2024.
    // One too few or one too many both count.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM students s WHERE (SELECT COUNT(*) FROM Score e WHERE "
                                   "e.StuID = s.StuID AND e.SYear1 = '2023' AND e.SYear2 = '2024' AND e.STerm IN "
                                   "('一', '二')) <> 2")),
              0);
    struct Rank
    {
        int order;
        double total;
    };
    // The key is class and term, as in "<ClassID>/一", without the school year. Evaluations of a
    // second year would fall into the same lists and break the rank check below.
    QMap<QString, QList<Rank>> byClassTerm;
    // Columns 2 to 7 are three pairs of mark and weight, column 8 is the stored total and column 9
    // the stored rank.
    for (const QVariantList& r :
         rows(QStringLiteral("SELECT s.ClassID, e.STerm, e.SMoral, e.SMoralPer, e.SMind, e.SMindPer, e.SGmy, "
                             "e.SGmyPer, e.STotal, e.SOrder FROM Score e JOIN students s ON s.StuID = e.StuID"))) {
        // The weights are percentages and must add up to 100, or the total would not be on the
        // scale of the marks.
        EXPECT_DOUBLE_EQ(r[3].toDouble() + r[5].toDouble() + r[7].toDouble(), 100.0);
        // Marks 80, 90 and 70 with weights 30, 50 and 20 give 24 + 45 + 14 = 83.
        const double expected = r[2].toDouble() * r[3].toDouble() / 100 + r[4].toDouble() * r[5].toDouble() / 100 +
                                r[6].toDouble() * r[7].toDouble() / 100;
        // The tolerance lets a total pass that was rounded to two decimals, which is off by 0.005
        // at most.
        EXPECT_NEAR(r[8].toDouble(), expected, 0.01);
        byClassTerm[r[0].toString() + QLatin1Char('/') + r[1].toString()].append({r[9].toInt(), r[8].toDouble()});
    }
    // With an empty map the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(byClassTerm.isEmpty());
    for (auto it = byClassTerm.begin(); it != byClassTerm.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        QList<Rank> ranks = it.value();
        // After sorting by stored rank, position i must hold rank i + 1. The query itself promises
        // no order.
        std::sort(ranks.begin(), ranks.end(), [](const Rank& a, const Rank& b) { return a.order < b.order; });
        for (int i = 0; i < ranks.size(); ++i) {
            // Ranks run from 1 without gaps or repeats. Two students with equal totals still get
            // different ranks, such as 3 and 4, not 3 twice.
            EXPECT_EQ(ranks[i].order, i + 1);
            if (i > 0) {
                // Greater or equal, because students with equal totals may stand in either order.
                EXPECT_GE(ranks[i - 1].total, ranks[i].total);
            }
        }
    }
}

TEST_P(DemoTest, ArchivesCarryDocumentsAtEveryLevel)
{
    // Such as DA-2023-001: a four-digit group and a three-digit group.
    const QRegularExpression arcNo(QStringLiteral("^DA-[0-9]{4}-[0-9]{3}$"));
    QSet<QString> numbers;
    for (const QVariantList& r : rows(QStringLiteral("SELECT ArcNo, ArcName, Doc, DocName FROM Archives"))) {
        const QString no = r[0].toString();
        SCOPED_TRACE(no.toStdString());
        EXPECT_TRUE(arcNo.match(no).hasMatch());
        // Checked before the insert, so a number used twice fails at its second row.
        EXPECT_FALSE(numbers.contains(no));
        numbers.insert(no);
        EXPECT_FALSE(r[1].toString().isEmpty());
        const QByteArray doc = r[2].toByteArray();
        EXPECT_FALSE(doc.isEmpty());
        const QString name = r[3].toString();
        EXPECT_FALSE(name.isEmpty());
        // Only text files can be checked for readable content. For other documents it is enough
        // that they are not empty.
        if (name.endsWith(QStringLiteral(".txt"))) {
            // A decoder keeps state and its error flag between calls, so each document gets a new
            // one.
            QStringDecoder utf8(QStringDecoder::Utf8);
            // The decoding takes place in the conversion to QString, so hasError() means something
            // only after this line.
            const QString text = utf8(doc);
            EXPECT_FALSE(utf8.hasError());
            EXPECT_FALSE(text.trimmed().isEmpty());
        }
    }
    // The three levels are told apart by ClassID: '0' is the top of the tree, then come
    // departments (UpperID '0'), then classes.
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM Archives WHERE ClassID = '0'")), 1);
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM Archives a JOIN Classes c ON c.ClassID = a.ClassID "
                                   "WHERE c.UpperID = '0'")),
              1);
    EXPECT_GE(count(QStringLiteral("SELECT COUNT(*) FROM Archives a JOIN Classes c ON c.ClassID = a.ClassID "
                                   "WHERE c.UpperID <> '0'")),
              1);
    // '0' is left out because it stands for the top of the tree and not for a class to look up.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Archives a WHERE a.ClassID <> '0' AND NOT EXISTS "
                                   "(SELECT 1 FROM Classes c WHERE c.ClassID = a.ClassID)")),
              0);
}

// Runs each DemoTest once per listed database. The empty first argument leaves the suite without a
// prefix, and dbName supplies the name of each variant.
INSTANTIATE_TEST_SUITE_P(, DemoTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

class DemoRunTest : public testing::TestWithParam<Db>
{
};

// The students (with their photos) and their evaluations of a demo run, by student number.
QList<QVariantList> demoSnapshot(const qm::ConnectionSettings& settings, quint32 seed)
{
    // This function returns a value, so it can use only EXPECT: the ASSERT macros return without
    // one. After a failure it carries on and the caller's comparison follows.
    const ToolRun init = initWithPasswordFile(settings, "Demo-pass1\n");
    EXPECT_EQ(init.exitCode, 0) << init.err.toStdString();
    const ToolRun demo = runTool({QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("30"),
                                  QStringLiteral("--seed"), QString::number(seed)},
                                 settings);
    EXPECT_EQ(demo.exitCode, 0) << demo.err.toStdString();
    // Classes appear by name, and StuID and ClassID are left out, so differing record identifiers
    // don't count as a difference. ORDER BY matters because the lists are compared position by
    // position.
    QList<QVariantList> out = qmtest::rows(
        settings, QStringLiteral("SELECT c.ClassName, s.StuNo, s.StuName, s.Birth, s.Id_Card, s.Address, s.Photo "
                                 "FROM students s JOIN Classes c ON c.ClassID = s.ClassID ORDER BY s.StuNo"));
    // Appended after the student rows. Student number and term together fix the order.
    out += qmtest::rows(settings, QStringLiteral("SELECT s.StuNo, e.STerm, e.STotal, e.SOrder FROM Score e JOIN "
                                                 "students s ON s.StuID = e.StuID ORDER BY s.StuNo, e.STerm"));
    return out;
}

TEST_P(DemoRunTest, SameSeedGivesSameData)
{
    // Three databases, because demo fills each only once.
    qmtest::ScratchDatabase first(GetParam());
    QMTEST_REQUIRE_DB(first);
    qmtest::ScratchDatabase second(GetParam());
    QMTEST_REQUIRE_DB(second);
    qmtest::ScratchDatabase other(GetParam());
    QMTEST_REQUIRE_DB(other);
    const QList<QVariantList> a = demoSnapshot(first.settings(), 11);
    // 30 rows are the students, so more than 30 shows that evaluations are in the snapshot too. It
    // also keeps two empty snapshots from passing as equal.
    ASSERT_GT(a.size(), 30);
    EXPECT_TRUE(a == demoSnapshot(second.settings(), 11));
    // Guards against a seed that is ignored, with which the check above would pass as well.
    EXPECT_FALSE(a == demoSnapshot(other.settings(), 12));
}

TEST_P(DemoRunTest, RefusesUnpreparedOrFilledDatabase)
{
    const QStringList demo = {QStringLiteral("demo"), QStringLiteral("--students"), QStringLiteral("20")};
    // Only SQLite has the case of a database file that does not exist yet.
    if (GetParam() == Db::SQLite) {
        SCOPED_TRACE("no database file");
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        const ToolRun run = runTool(demo, db.settings());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("数据库未准备"))) << run.err.toStdString();
        // The refusal must not leave a new file behind, as merely opening a SQLite database for
        // writing can.
        EXPECT_FALSE(QFileInfo::exists(db.filePath()));
    }
    {
        SCOPED_TRACE("database without tables");
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        // Makes the database exist without any tables, so the refusal comes from the missing
        // tables and not from a missing file.
        db.touch();
        const ToolRun run = runTool(demo, db.settings());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QStringLiteral("数据库未准备"))) << run.err.toStdString();
        EXPECT_EQ(presentTables(db.settings()), QStringList());
    }
    {
        SCOPED_TRACE("database that holds a student");
        qmtest::ScratchDatabase db(GetParam());
        QMTEST_REQUIRE_DB(db);
        ASSERT_EQ(initWithPasswordFile(db.settings(), "Demo-pass1\n").exitCode, 0);
        // Only a student goes in and no class. The count of 0 classes below therefore shows that
        // demo wrote nothing before it refused.
        qmtest::execute(
            db.settings(), QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2023999999"), QStringLiteral("王小明")});
        const ToolRun run = runTool(demo, db.settings());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_FALSE(run.err.isEmpty());
        EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM students")).toInt(), 1);
        EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM Classes")).toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(, DemoRunTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
