// Text in both backends: Chinese sorts by pinyin, letters compare without regard to
// case, and the SQLite file stays readable by the sqlite3 shell.

#include "support/College.h"
#include "support/TestDb.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStringList>

using qmtest::Db;

namespace {

// Runs text queries against the backends and compares what comes back. Rows are inserted by way of
// settings() and read through conn(), so the tests see stored data. SqliteShellTest reuses the
// fixture for SQLite alone: it sorts on the program's connection, closes it, and only then hands
// the file to the external shell.
class TextTest : public qmtest::PreparedDatabaseTest
{
protected:
    // Ids are c1, c2 and so on in list order, starting over with each call, so a second call in
    // one test would repeat them.
    void insertClasses(const QStringList& names)
    {
        qmtest::College college(settings());
        int id = 0;
        for (const QString& name : names)
            college.cls(QStringLiteral("c%1").arg(++id), name);
    }
};

TEST_P(TextTest, ChineseSortsByPinyin)
{
    // Neither this order nor code point order (外, 机, 电, 计) matches the expected one, so only real
    // pinyin sorting passes.
    insertClasses({"计算机系", "外语系", "电子系", "机械系"});
    QSqlQuery q = conn().query(QStringLiteral("SELECT ClassName FROM Classes ORDER BY ") +
                               conn().orderByText(QStringLiteral("ClassName")));
    QStringList order;
    while (q.next())
        order << q.value(0).toString();
    // dian, ji (level tone) xie, ji (falling tone) suan, wai
    EXPECT_EQ(order, (QStringList{"电子系", "机械系", "计算机系", "外语系"}));
}

TEST_P(TextTest, TextComparesWithoutLetterCase)
{
    qmtest::execute(settings(), QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) "
                                               "VALUES ('s1', 'c1', 'AB01', 'Li Lei')"));
    qmtest::execute(settings(), QStringLiteral("INSERT INTO Users (UserNo) VALUES ('Admin')"));
    // The aB02 row expects 0, which shows that the comparison ignores case but not content.
    const struct
    {
        const char* sql;
        const char* value;
        int found;
    } cases[] = {
        {"SELECT COUNT(*) FROM students WHERE StuNo = ?", "ab01", 1},
        {"SELECT COUNT(*) FROM students WHERE StuNo = ?", "AB01", 1},
        {"SELECT COUNT(*) FROM students WHERE StuNo = ?", "aB02", 0},
        {"SELECT COUNT(*) FROM students WHERE StuName = ?", "LI LEI", 1},
        {"SELECT COUNT(*) FROM Users WHERE UserNo = ?", "admin", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sql) + " <- " + c.value);
        QSqlQuery q = conn().query(QString::fromUtf8(c.sql), {QString::fromUtf8(c.value)});
        // COUNT returns a row even when nothing matches, so a missing row means the query itself
        // failed.
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), c.found);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, TextTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// Only SQLite has a file that other tools open.
class SqliteShellTest : public TextTest
{
};

TEST_P(SqliteShellTest, DatabaseFileOpensInTheSqliteShell)
{
    insertClasses({"计算机系", "外语系", "电子系", "机械系"});
    // Use the program's ordering on its own connection first, then close it.
    conn().execute(QStringLiteral("SELECT ClassName FROM Classes ORDER BY ") +
                   conn().orderByText(QStringLiteral("ClassName")));
    conn().close();

    QProcess shell;
    shell.start(QStringLiteral("sqlite3"),
                {database().filePath(), QStringLiteral("select count(*) from Classes; pragma integrity_check;")});
    // Also false when sqlite3 cannot be started, in which case errorString gives the reason.
    ASSERT_TRUE(shell.waitForFinished(60000)) << shell.errorString().toStdString();
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    // One line per statement: the four classes inserted above, then the integrity check's "ok".
    // Skipping empty parts drops the piece after the last line break.
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts),
              (QStringList{"4", "ok"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteShellTest, testing::Values(Db::SQLite), qmtest::dbName);

} // namespace
