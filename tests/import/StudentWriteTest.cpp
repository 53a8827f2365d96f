// The import's write on both backends: all the rows that may be written, or none
// when it is cancelled, when a number was stored meanwhile by another user, or
// when the database refuses a row; the checks read the college through the
// connection they are given.

#include "import/StudentWrite.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "support/College.h"
#include "support/OtherUser.h"
#include "support/TestDb.h"
#include "support/TestProgress.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

using qmtest::Db;
using namespace qm::importing;

namespace {

// Each test runs on a prepared database that SetUp fills with the small college. The usual path is
// preview(), which builds a table in memory and passes it through checkRows, then writeStudents on
// conn(), then counts taken through settings() rather than the connection under test. Class c2
// starts with one student, B01, so a write that stored nothing leaves inClass2() at 1. The tests
// for values and texts build their own rows, and the two tests with a second user run another
// connection alongside conn() or in its place.
class StudentWriteTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be asked for here, or the college would be written to a database that was not
        // prepared.
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College(settings()).small();
    }

    // A checked class list for 软件2班 (c2): "b01", already stored as B01, then
    // `rows` new students 2023000001….
    Preview preview(int rows)
    {
        SourceTable table;
        const auto row = [](int line, const QString& no, const QString& name) {
            SourceRow r;
            r.line = line;
            for (const QString& t : {no, name}) {
                SourceCell c;
                c.kind = SourceCell::Kind::Text;
                c.text = t;
                r.cells << c;
            }
            return r;
        };
        table.rows << row(1, QStringLiteral("学号"), QStringLiteral("姓名"));
        table.rows << row(2, QStringLiteral("b01"), QStringLiteral("已有"));
        for (int i = 1; i <= rows; ++i)
            table.rows << row(i + 2, QStringLiteral("2023%1").arg(i, 6, 10, QLatin1Char('0')),
                              QStringLiteral("学生%1").arg(i));
        // The table has no class column; the rows get their class from the c2 handed to the
        // context.
        return checkRows(table, loadCheckContext(conn(), QStringLiteral("c2")));
    }
    qint64 inClass2()
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE ClassID = 'c2'"))
            .toLongLong();
    }
    qint64 logged()
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM ChangeLog")).toLongLong();
    }
    // Makes the database itself refuse one student number, which the checks cannot foresee. Call
    // it once per database: the trigger and the function have fixed names, and dropping the
    // trigger leaves the PostgreSQL function behind.
    void refuseANumber(const QString& number)
    {
        if (GetParam() == Db::SQLite) {
            qmtest::execute(settings(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON students "
                                                       "WHEN NEW.StuNo = '%1' BEGIN SELECT RAISE(ABORT, 'no'); END")
                                            .arg(number));
            return;
        }
        // PostgreSQL triggers need a function of their own, while SQLite takes the body inline.
        // RETURN NEW lets the other rows through; a BEFORE trigger that returned null would drop
        // them silently.
        qmtest::execute(settings(), QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ "
                                                   "BEGIN IF NEW.StuNo = '%1' THEN RAISE EXCEPTION 'no'; END IF; "
                                                   "RETURN NEW; END $$")
                                        .arg(number));
        qmtest::execute(settings(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON students FOR EACH ROW "
                                                   "EXECUTE FUNCTION refuse()"));
    }
};

TEST_P(StudentWriteTest, TheChecksSeeTheCollegeOfTheConnection)
{
    const Preview p = preview(2);
    // The header is not counted: one faulty row and two new ones. The number b01 is found although
    // it is stored as B01, so the comparison ignores case.
    ASSERT_EQ(p.rows.size(), 3);
    EXPECT_EQ(p.rows[0].problemText(), QStringLiteral("学号 b01 已经存在"));
    EXPECT_EQ(p.rows[1].classId, QStringLiteral("c2"));
    EXPECT_EQ(p.rows[1].classPath, QStringLiteral("计算机系/软件2班"));
    EXPECT_EQ(p.summary(), QStringLiteral("共 3 行：可导入 2 行，有错误 1 行"));
}

TEST_P(StudentWriteTest, AllTheRowsOrNone)
{
    enum class End
    {
        Written,
        Cancelled,
        Taken,
        Refused
    };
    const struct
    {
        const char* what;
        End end;
    } cases[] = {
        {"written", End::Written},
        {"cancelled after the first statement", End::Cancelled},
        {"a number stored meanwhile", End::Taken},
        {"a row the database refuses", End::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the round before stored, the other user's 2023000077 included, and keeps
        // B01. It must come before preview(), or the checks would find the numbers taken and
        // readyCount() would fall short of 120.
        qmtest::execute(settings(), QStringLiteral("DELETE FROM students WHERE StuNo LIKE '2023%'"));
        const Preview p = preview(120);
        ASSERT_EQ(p.readyCount(), 120);
        // Change log entries of earlier rounds stay in the table, so only the difference is
        // compared.
        const qint64 loggedBefore = logged();
        qmtest::RecordedProgress progress;
        switch (c.end) {
        case End::Written: {
            const WriteOutcome outcome = writeStudents(conn(), p.rows, &progress);
            ASSERT_TRUE(std::holds_alternative<int>(outcome));
            EXPECT_EQ(std::get<int>(outcome), 120);
            break;
        }
        case End::Cancelled:
            progress.cancelAt(1); // the first report comes after the first 50 rows
            EXPECT_THROW(writeStudents(conn(), p.rows, &progress), qm::Cancelled);
            break;
        case End::Taken: {
            // Stored after the checks passed and before the write starts, so only the write can
            // notice it. The student goes to c1, which leaves the count of c2 untouched.
            qmtest::College(settings())
                .student(QStringLiteral("late"), QStringLiteral("c1"), QStringLiteral("2023000077"),
                         QStringLiteral("后来的"));
            const WriteOutcome outcome = writeStudents(conn(), p.rows, &progress);
            ASSERT_TRUE(std::holds_alternative<qm::Taken>(outcome));
            EXPECT_EQ(std::get<qm::Taken>(outcome).column, QStringLiteral("StuNo"));
            EXPECT_EQ(std::get<qm::Taken>(outcome).value, QStringLiteral("2023000077"));
            EXPECT_TRUE(progress.begun().isEmpty()) << "refused before anything is written";
            break;
        }
        case End::Refused:
            // Number 90 lies in the second block of 50 rows. The first block has been sent and
            // reported by then, so this case shows that rows already sent are taken back.
            refuseANumber(QStringLiteral("2023000090"));
            EXPECT_THROW(writeStudents(conn(), p.rows, &progress), qm::Error);
            // PostgreSQL wants the table named when a trigger is dropped, SQLite does not accept
            // it. Without the drop the trigger would outlive this case.
            qmtest::execute(settings(),
                            QStringLiteral("DROP TRIGGER refuse") +
                                (GetParam() == Db::PostgreSQL ? QStringLiteral(" ON students") : QString()));
            break;
        }
        // Holds for all four ends: a write that throws or returns Taken must also close its
        // transaction, since the next round uses the same connection.
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(inClass2(), c.end == End::Written ? 1 + 120 : 1);
        // One change log entry per student and one for the import, or none.
        EXPECT_EQ(logged() - loggedBefore, c.end == End::Written ? 120 + 1 : 0);
        // The faulty row is never written: B01 is there once, as it was.
        EXPECT_EQ(
            qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE StuNo = 'B01'")).toInt(), 1);
        // A taken number is refused before progress begins, so there is nothing to look at in that
        // case.
        if (c.end != End::Taken) {
            ASSERT_EQ(progress.begun().size(), 1);
            EXPECT_EQ(progress.begun().at(0).label, QStringLiteral("正在导入学生…"));
            EXPECT_EQ(progress.begun().at(0).total, 120);
            // Both the cancelled and the refused write stop after the report at 50 and before the
            // one at 100. Progress must still be ended exactly once when an exception leaves the
            // write.
            EXPECT_EQ(progress.lastDone(), c.end == End::Written ? 120 : 50);
            EXPECT_EQ(progress.ended(), 1);
        }
    }
}

TEST_P(StudentWriteTest, TheLongestValuesTheChecksPassAreStored)
{
    // Varied characters of three UTF-8 bytes each, so that nothing compresses them.
    const auto varied = [](int length) {
        // The code units run from 0x4E00 to 0x9C1F, all of which take three bytes in UTF-8. The
        // step 7919 shares no factor with 20000, so no character comes back within 20000: the
        // offsets start 0, 7919, 15838, 3757.
        QString t;
        for (int i = 0; i < length; ++i)
            t += QChar(char16_t(0x4E00 + (i * 7919) % 20000));
        return t;
    };
    SourceTable table;
    SourceRow header;
    header.line = 1;
    SourceRow data;
    data.line = 2;
    // The lengths come from maxLength(), so the test follows the limits of the checks if they
    // change.
    const QString number = varied(maxLength(kNoColumn));
    const QString memo = varied(maxLength(kMemoColumn));
    for (const auto& [caption, value] :
         {std::pair{QStringLiteral("学号"), number}, std::pair{QStringLiteral("姓名"), QStringLiteral("长号")},
          std::pair{QStringLiteral("备注"), memo}}) {
        SourceCell h;
        h.kind = SourceCell::Kind::Text;
        h.text = caption;
        header.cells << h;
        // Copied from the header cell to take over its kind; only the text differs.
        SourceCell d = h;
        d.text = value;
        data.cells << d;
    }
    table.rows << header << data;
    const Preview p = checkRows(table, loadCheckContext(conn(), QStringLiteral("c2")));
    // If this fails, a limit of the checks was applied to a value exactly as long as it allows,
    // and the message says which problem was found.
    ASSERT_EQ(p.readyCount(), 1) << p.rows[0].problemText().toStdString();
    const WriteOutcome outcome = writeStudents(conn(), p.rows);
    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT Memo FROM students WHERE StuName = '长号'")).toString(),
              memo);
    EXPECT_EQ(
        qmtest::scalar(settings(), QStringLiteral("SELECT StuNo FROM students WHERE StuName = '长号'")).toString(),
        number);
}

TEST_P(StudentWriteTest, TextsAreStoredAndLoggedAsTheyCame)
{
    // The characters a COPY or a JSON text escapes, in the memo of one student each;
    // each student's change log entry holds the same values as the stored row.
    const QString texts[] = {
        QStringLiteral(""),
        QStringLiteral("tab\there\t"),
        QStringLiteral("line 1\nline 2\r\nline 3\r"),
        QStringLiteral("C:\\dir\\ \\. \\N \\t"),
        QStringLiteral("It's \"quoted\" ''"),
        QStringLiteral("学生 😀👩‍🎓"),
        QStringLiteral("\x01\x1f\x7f"),
        QString(4000, QChar(u'汉')),
    };
    // Built by hand and not by checkRows, so that the texts reach the write exactly as listed. The
    // class id, which the checks would fill in, has to be set here too.
    QList<StudentRow> rows(std::size(texts));
    for (int i = 0; i < rows.size(); ++i) {
        rows[i].values[kNoColumn] = QStringLiteral("T%1").arg(i);
        rows[i].values[kNameColumn] = QStringLiteral("学生%1").arg(i);
        rows[i].values[kMemoColumn] = texts[i];
        rows[i].classId = QStringLiteral("c2");
    }
    const WriteOutcome outcome = writeStudents(conn(), rows);
    ASSERT_TRUE(std::holds_alternative<int>(outcome));
    ASSERT_EQ(std::get<int>(outcome), rows.size());
    // Joins each student to its own "add" entry by id. Sorting by LogID gives the order of
    // writing, so row i must be student Ti.
    const QList<QVariantList> stored = qmtest::rows(
        settings(), QStringLiteral("SELECT s.StuID, s.StuNo, s.Memo, s.Birth, s.Sex, l.AfterValues, l.BeforeValues "
                                   "FROM students s JOIN ChangeLog l ON l.RowID = s.StuID AND l.Action = 'add' "
                                   "WHERE s.StuNo LIKE 'T%' ORDER BY l.LogID"));
    ASSERT_EQ(stored.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const QVariantList& row = stored.at(i);
        EXPECT_EQ(row.at(1).toString(), QStringLiteral("T%1").arg(i)) << "entries in the order of the rows";
        EXPECT_EQ(row.at(2).toString(), texts[i]);
        EXPECT_FALSE(row.at(2).isNull()) << "an empty cell is empty text";
        EXPECT_TRUE(row.at(3).isNull()) << "no date is null";
        EXPECT_TRUE(row.at(6).isNull());
        QJsonParseError error;
        // Parsing the entry shows that the escaping is valid JSON, and the comparison below that
        // it decodes to the same text.
        const QJsonObject after = QJsonDocument::fromJson(row.at(5).toString().toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        EXPECT_EQ(after.value(QStringLiteral("StuID")).toString(), row.at(0).toString());
        EXPECT_EQ(after.value(QStringLiteral("ClassID")).toString(), QStringLiteral("c2"));
        EXPECT_EQ(after.value(QStringLiteral("StuNo")).toString(), row.at(1).toString());
        EXPECT_EQ(after.value(QStringLiteral("Memo")).toString(), texts[i]);
        // The key has to be there with a JSON null; a missing key would give an undefined value,
        // for which isNull() is false.
        EXPECT_TRUE(after.value(QStringLiteral("Birth")).isNull());
        // Sex was never set in the rows: unlike the date, an unset text is logged as empty text
        // and not as null.
        EXPECT_EQ(after.value(QStringLiteral("Sex")), QJsonValue(QStringLiteral("")));
        // StuID and ClassID, plus one key for each value column.
        EXPECT_EQ(after.size(), 2 + kValueCount);
    }
    const QList<QVariantList> imports =
        qmtest::rows(settings(), QStringLiteral("SELECT AfterValues FROM ChangeLog WHERE Action = 'import'"));
    // The whole import adds a single entry that holds only the count, here {"students": 8}.
    ASSERT_EQ(imports.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(imports.at(0).at(0).toString().toUtf8()).object(),
              QJsonObject({{QStringLiteral("students"), int(rows.size())}}));
}

TEST_P(StudentWriteTest, ANumberAnotherUserIsStoringIsNamed)
{
    const Preview p = preview(60);
    // Starts as a count, so the test fails at the check for Taken if the write never ran.
    WriteOutcome outcome = 0;
    // The insert runs on the other connection that the helper passes in, and the write is the
    // second callback. Number 55 is among the 60 checked rows, which were all free when preview()
    // ran.
    qmtest::duringAnotherUsersTransaction(
        settings(), GetParam(),
        [](qm::Connection& other) {
            other.execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) "
                                         "VALUES ('late', 'c1', '2023000055', '后来的')"));
        },
        [&] { outcome = writeStudents(conn(), p.rows); });
    ASSERT_TRUE(std::holds_alternative<qm::Taken>(outcome));
    EXPECT_EQ(std::get<qm::Taken>(outcome).column, QStringLiteral("StuNo"));
    EXPECT_EQ(std::get<qm::Taken>(outcome).value, QStringLiteral("2023000055"));
    EXPECT_FALSE(conn().inTransaction());
    // Only B01: the other user's student belongs to c1, and none of the 60 rows was kept.
    EXPECT_EQ(inClass2(), 1);
}

TEST_P(StudentWriteTest, TwoImportsAtOnceWriteOneAfterTheOther)
{
    // Two users import the same 200 new students, one in the file's order, the other
    // in reverse: one writes them all, the other names a number the first stored.
    const Preview p = preview(200);
    QList<StudentRow> mine = p.rows;
    QList<StudentRow> theirs = p.rows;
    std::reverse(theirs.begin(), theirs.end());
    // Which thread wins depends on timing, so several rounds give both outcomes a chance.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        qmtest::execute(settings(), QStringLiteral("DELETE FROM students WHERE StuNo LIKE '2023%'"));
        std::array<WriteOutcome, 2> outcomes{0, 0};
        std::array<QString, 2> failures;
        std::atomic<int> ready = 0;
        // Each thread opens a connection of its own and writes only its own slot of the two
        // arrays, so no lock is needed. An exception that left the thread function would end the
        // whole program, so errors are kept as text and asserted after the joins.
        const auto import = [&](int who, const QList<StudentRow>& rows) {
            qm::Connection c;
            c.setSettings(settings());
            try {
                c.open();
                // Both threads wait until the other is connected, so that the writes start as
                // close together as possible.
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                outcomes[who] = writeStudents(c, rows);
            } catch (const qm::Error& e) {
                failures[who] = e.message() + QStringLiteral(" ") + e.detail();
            }
        };
        std::thread a(import, 0, std::cref(mine));
        std::thread b(import, 1, std::cref(theirs));
        a.join();
        b.join();
        ASSERT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
        ASSERT_TRUE(failures[1].isEmpty()) << failures[1].toStdString();
        // If both had written, winner would be 0 and the check for Taken on the other one would
        // fail.
        const int winner = std::holds_alternative<int>(outcomes[0]) ? 0 : 1;
        ASSERT_TRUE(std::holds_alternative<int>(outcomes[winner]));
        EXPECT_EQ(std::get<int>(outcomes[winner]), 200);
        ASSERT_TRUE(std::holds_alternative<qm::Taken>(outcomes[1 - winner]));
        // The loser names the first number in its own order that is taken. In reverse order that
        // is row 0, 2023000200; in file order row 0 is the faulty b01, which is skipped, so it is
        // row 1, 2023000001.
        EXPECT_EQ(std::get<qm::Taken>(outcomes[1 - winner]).value,
                  (winner == 0 ? theirs : mine).at(winner == 0 ? 0 : 1).values[kNoColumn]);
        EXPECT_EQ(inClass2(), 1 + 200);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, StudentWriteTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
