// The client-side result set: lock modes, field access, nulls, navigation, binary
// chunks, transactions and the optimistic check, each checked against the table
// through a connection of its own.

#include "data/Recordset.h"
#include "support/TestDb.h"

#include <QStringList>

using qm::ErrorCode;
using qm::LockMode;
using qm::Recordset;
using qmtest::Db;

namespace {

class RecordsetTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or fatal failure in the base only leaves the base's own SetUp, so it has to be
        // asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const auto& [no, name] : {std::pair{"u1", "张三"}, std::pair{"u2", "李四"}})
            qmtest::execute(settings(),
                            QStringLiteral("INSERT INTO Users (UserNo, UserName, UserPwd) VALUES (?, ?, ?)"),
                            {QString::fromUtf8(no), QString::fromUtf8(name), QStringLiteral("pw")});
    }

    // The condition becomes part of the SQL text, so it is meant for literals written in the
    // tests; values that vary go through params and are bound.
    qint64 count(const QString& where, const QVariantList& params = {})
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM Users WHERE ") + where, params)
            .toLongLong();
    }

    QString userName(const QString& userNo)
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT UserName FROM Users WHERE UserNo = ?"), {userNo})
            .toString();
    }

    // The order makes u1 the current row right after opening, which the tests rely on when they
    // edit without moving first.
    void openUsers(Recordset& rs, LockMode mode)
    {
        rs.open(conn(), QStringLiteral("SELECT UserNo, UserName, UserPwd FROM Users ORDER BY UserNo"), {}, mode);
    }

    void insertStudent(const QString& stuId, const QString& stuNo)
    {
        qmtest::execute(settings(),
                        QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, 'c1', ?, ?)"),
                        {stuId, stuNo, QStringLiteral("王五")});
    }
};

TEST_P(RecordsetTest, ReadOnlyRefusesEveryWrite)
{
    Recordset rs;
    openUsers(rs, LockMode::ReadOnly);
    // Each refused call must throw and leave nothing pending: the checks below find the same two
    // rows and the old name, first in the local copy and then in the table.
    EXPECT_QM_ERROR(rs.setValue("UserName", QStringLiteral("改")), ErrorCode::ReadOnlyRecordset);
    EXPECT_QM_ERROR(rs.addNew(), ErrorCode::ReadOnlyRecordset);
    EXPECT_QM_ERROR(rs.deleteCurrent(), ErrorCode::ReadOnlyRecordset);
    EXPECT_QM_ERROR(rs.appendChunk("UserPwd", "x"), ErrorCode::ReadOnlyRecordset);
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text("UserName"), QStringLiteral("张三"));
    EXPECT_EQ(count("1=1"), 2);
    EXPECT_EQ(userName("u1"), QStringLiteral("张三"));
}

// Adding, changing and deleting rows: the local copy always changes; the table only
// in optimistic mode, and there at once, before the set is closed.
TEST_P(RecordsetTest, WritesReachTheTableOnlyWhenOptimistic)
{
    const struct
    {
        LockMode mode;
        const char* prefix; // each mode works on rows of its own
        bool reachesTable;
    } cases[] = {
        {LockMode::Optimistic, "o", true},
        {LockMode::BatchOptimistic, "b", false},
    };
    // The prefix keeps the rounds apart: what the optimistic round leaves behind (o1 and o3) is
    // outside the LIKE pattern and the counts of the batch round.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix);
        const QString p = QString::fromLatin1(c.prefix);
        for (const char* n : {"1", "2"})
            qmtest::execute(settings(), QStringLiteral("INSERT INTO Users (UserNo, UserName) VALUES (?, '旧')"),
                            {p + QLatin1String(n)});

        Recordset rs;
        rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE UserNo LIKE ? ORDER BY UserNo"), {p + "%"}, c.mode);
        rs.addNew();
        rs.setValue("UserNo", p + "3");
        rs.setValue("UserName", QStringLiteral("新"));
        rs.update();
        // Counted while the set is still open, so a row found here was written by update itself
        // and not by a later close.
        EXPECT_EQ(count("UserNo = ?", {p + "3"}), c.reachesTable ? 1 : 0);

        rs.moveFirst();
        rs.setValue("UserName", QStringLiteral("改"));
        rs.update();
        EXPECT_EQ(rs.text("UserName"), QStringLiteral("改"));
        EXPECT_EQ(userName(p + "1"), c.reachesTable ? QStringLiteral("改") : QStringLiteral("旧"));

        // The added row went to the end of the set, so the row after the first is still number 2.
        // The assertion stops the test before a wrong row could be deleted.
        rs.moveNext();
        ASSERT_EQ(rs.text("UserNo"), p + "2");
        rs.deleteCurrent();
        EXPECT_EQ(count("UserNo = ?", {p + "2"}), c.reachesTable ? 0 : 1);

        QStringList local;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            local << rs.text("UserNo");
        EXPECT_EQ(local, (QStringList{p + "1", p + "3"}));
        rs.close();
        // Both modes end with two rows, but not the same ones: the optimistic table holds 1 and 3,
        // the batch table still holds 1 and 2. A late write of the batch changes would leave 1 and
        // 3 there, so the single checks above are what tell the modes apart.
        EXPECT_EQ(count("UserNo LIKE ?", {p + "%"}), 2) << "closing writes nothing back";
    }
    // The rows from SetUp match neither pattern, so no edit above may have touched them.
    EXPECT_EQ(count("UserNo IN ('u1', 'u2')"), 2);
}

TEST_P(RecordsetTest, FindsFieldsInAnyLetterCase)
{
    insertStudent(QStringLiteral("s1"), QStringLiteral("AB01"));
    Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT StuID, StuNo, StuName FROM students"));
    ASSERT_EQ(rs.recordCount(), 1);
    // The backends may report a column's name in different letters, as PostgreSQL folds unquoted
    // names to lower case, so a lookup must not depend on the spelling.
    for (const char* name : {"StuNo", "stuno", "STUNO", "sTuNo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rs.fieldIndex(name), 1);
        EXPECT_EQ(rs.text(name), QStringLiteral("AB01"));
    }
    // Two ways to ask for a field that is not there: fieldIndex answers -1 and lets the caller
    // decide, while reading the value throws.
    EXPECT_EQ(rs.fieldIndex("StuNumber"), -1);
    EXPECT_QM_ERROR(rs.value("StuNumber"), ErrorCode::UnknownField);
}

TEST_P(RecordsetTest, TellsNullFromEmptyText)
{
    qmtest::execute(settings(), QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Memo, Address) "
                                               "VALUES ('s1', 'c1', 'AB01', '王五', NULL, '')"));
    Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT StuID, Memo, Address FROM students"), {}, LockMode::Optimistic);
    ASSERT_EQ(rs.recordCount(), 1);

    EXPECT_FALSE(rs.value("Memo").isValid());
    EXPECT_TRUE(rs.isNull("Memo"));
    // As text, a null compares equal to an empty string, so callers that need the difference have
    // to use isNull or value.
    EXPECT_EQ(rs.text("Memo"), QString(""));
    EXPECT_TRUE(rs.value("Address").isValid());
    EXPECT_FALSE(rs.isNull("Address"));
    EXPECT_EQ(rs.value("Address").toString(), QString(""));

    // And back: the two swap places in the table.
    rs.setValue("Memo", QString(""));
    rs.setNull("Address");
    rs.update();
    // One condition proves both directions: had Memo been stored as null, the comparison with ''
    // would not be true, and had Address been stored as empty text, IS NULL would fail.
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students "
                                                        "WHERE Memo = '' AND Address IS NULL"))
                  .toInt(),
              1);
}

TEST_P(RecordsetTest, EmptySetAddsARow)
{
    Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE 1=0"), {}, LockMode::Optimistic);
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_TRUE(rs.eof());
    EXPECT_TRUE(rs.bof());
    // The columns are known although no row came back; without them addNew would have no fields to
    // fill.
    EXPECT_EQ(rs.fieldCount(), 3);
    rs.addNew();
    rs.setValue("userno", QStringLiteral("Admin"));
    rs.setValue("UserName", QStringLiteral("管理员"));
    rs.update();
    // UserPwd was never set on the new row and must arrive as null, not as empty text.
    EXPECT_EQ(count("UserNo = 'Admin' AND UserName = '管理员' AND UserPwd IS NULL"), 1);
}

TEST_P(RecordsetTest, CountsAndMovesThroughRows)
{
    Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT UserNo FROM Users WHERE UserNo LIKE ? ORDER BY UserNo"),
            {QStringLiteral("u%")});
    EXPECT_EQ(rs.recordCount(), 2) << "exact as soon as the set is open";
    EXPECT_FALSE(rs.eof());
    EXPECT_FALSE(rs.bof());

    QStringList seen;
    // The loop ends one step past the last row. That position is allowed, but it has no row:
    // moving further on or reading a value from it throws, while moveLast and moveFirst lead back
    // into the set.
    for (; !rs.eof(); rs.moveNext())
        seen << rs.text("UserNo");
    EXPECT_EQ(seen, (QStringList{"u1", "u2"}));
    EXPECT_QM_ERROR(rs.moveNext(), ErrorCode::NoCurrentRow);
    EXPECT_QM_ERROR(rs.value("UserNo"), ErrorCode::NoCurrentRow);

    rs.moveLast();
    EXPECT_EQ(rs.text("UserNo"), QStringLiteral("u2"));
    rs.moveFirst();
    // Stepping back from the first row is allowed once and gives bof; only the next step back is
    // an error, the mirror image of moveNext at the end.
    rs.movePrevious();
    EXPECT_TRUE(rs.bof());
    EXPECT_QM_ERROR(rs.movePrevious(), ErrorCode::NoCurrentRow);

    // The same object is opened again without a close; nothing of the former rows may remain. On
    // the empty result moveLast is no error, unlike a single step beyond an end.
    rs.open(conn(), QStringLiteral("SELECT UserNo FROM Users WHERE UserNo = ?"), {QStringLiteral("nobody")});
    rs.moveLast();
    EXPECT_TRUE(rs.eof() && rs.bof()) << "an empty set is at both ends";
}

TEST_P(RecordsetTest, BinaryChunksRoundTrip)
{
    const int chunk = 100;
    // Sizes around the chunk of 100: nothing at all, less than one chunk, one byte short, exactly
    // one, exactly two, and two with a rest of 50.
    for (const int size : {0, 60, 99, 100, 200, 250}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, '\0');
        // Steps of 7 give no value twice within 256 bytes, so a lost or swapped piece shows up.
        // The quote (39) comes at position 188 and the zero byte at 219, since 219 * 7 + 3 = 1536
        // = 6 * 256; of the sizes used, only 250 reaches the zero.
        for (int i = 0; i < size; ++i)
            bytes[i] = char((i * 7 + 3) % 256); // every byte value, including 0 and '\''
        const QString stuId = QStringLiteral("s%1").arg(size);
        insertStudent(stuId, QStringLiteral("N%1").arg(size));

        {
            Recordset rs;
            rs.open(conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId},
                    LockMode::Optimistic);
            ASSERT_EQ(rs.recordCount(), 1);
            // The pieces are joined in the pending row and written once by update. For 250 bytes
            // they are 100, 100 and 50 long, as mid stops at the end; for size 0 the loop does not
            // run and the photo stays null.
            for (int at = 0; at < size; at += chunk)
                rs.appendChunk("Photo", bytes.mid(at, chunk));
            rs.update();
        }

        Recordset fresh;
        fresh.open(conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId});
        EXPECT_EQ(fresh.actualSize("Photo"), size);
        QByteArray read;
        // Each call goes on where the last one stopped, and an empty piece means the end. A size
        // of 200 therefore takes three calls, the third coming back empty.
        for (QByteArray piece = fresh.getChunk("Photo", chunk); !piece.isEmpty();
             piece = fresh.getChunk("Photo", chunk))
            read += piece;
        EXPECT_EQ(read, bytes);
        // Read once more without getChunk, so that a mistake made alike in writing and reading
        // chunks could not hide.
        const QVariant stored =
            qmtest::scalar(settings(), QStringLiteral("SELECT Photo FROM students WHERE StuID = ?"), {stuId});
        EXPECT_EQ(stored.toByteArray(), bytes);
    }
}

TEST_P(RecordsetTest, RollbackUndoesRowWrites)
{
    // Begun on the connection the set is opened on, so that the row writes below fall inside the
    // transaction.
    conn().beginTrans();
    Recordset rs;
    openUsers(rs, LockMode::Optimistic);
    rs.addNew();
    rs.setValue("UserNo", QStringLiteral("u3"));
    rs.update();
    rs.moveFirst();
    rs.setValue("UserName", QStringLiteral("改名"));
    rs.update();
    // The last row is the u3 added above, so within the transaction it is inserted and deleted
    // again.
    rs.moveLast();
    rs.deleteCurrent();
    // A plain statement on the same connection has to be undone together with the edits made
    // through the set.
    conn().execute(QStringLiteral("INSERT INTO Users (UserNo) VALUES (?)"), {QStringLiteral("u4")});
    conn().rollbackTrans();

    EXPECT_FALSE(conn().inTransaction());
    // Only the table is checked here: u3 and u4 are absent and u1 has its old name back. What the
    // set's own copy holds after a rollback is left open.
    EXPECT_EQ(count("1=1"), 2);
    EXPECT_EQ(count("UserNo IN ('u1', 'u2')"), 2);
    EXPECT_EQ(userName("u1"), QStringLiteral("张三"));
}

// Another user removed or changed the row after it was read: the update must fail
// and leave the other user's state as it is.
TEST_P(RecordsetTest, OptimisticUpdateFailsWhenTheRowChangedMeanwhile)
{
    const struct
    {
        const char* what;
        const char* otherUser;
        qint64 rowsLeft;
    } cases[] = {
        {"deleted", "DELETE FROM Users WHERE UserNo = 'u1'", 0},
        {"renamed", "UPDATE Users SET UserName = '赵六' WHERE UserNo = 'u1'", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts u1 back in its first state for each round, since the first case deletes it and the
        // second leaves it renamed.
        qmtest::execute(settings(), QStringLiteral("DELETE FROM Users WHERE UserNo = 'u1'"));
        qmtest::execute(settings(), QStringLiteral("INSERT INTO Users (UserNo, UserName) VALUES ('u1', '张三')"));
        Recordset rs;
        openUsers(rs, LockMode::Optimistic);
        ASSERT_EQ(rs.text("UserNo"), QStringLiteral("u1"));
        // This has to come after the set was opened: the set still holds the name 张三 while the
        // table has moved on.
        qmtest::execute(settings(), QString::fromUtf8(c.otherUser));

        rs.setValue("UserName", QStringLiteral("我的"));
        // In the renamed case a row with the key u1 still exists, so looking for the key alone
        // would find it and overwrite the other user's name. The old values read earlier have to
        // match as well.
        EXPECT_QM_ERROR(rs.update(), ErrorCode::RowNotFound);
        EXPECT_EQ(count("UserNo = 'u1'"), c.rowsLeft);
        EXPECT_EQ(count("UserName = '我的'"), 0);
        EXPECT_EQ(count("UserNo = 'u2' AND UserName = '李四'"), 1);
    }
}

TEST_P(RecordsetTest, BoundValuesAreNeverCode)
{
    const struct
    {
        const char* userNo;
        int found;
    } cases[] = {
        {"' or '1'='1", 0},
        {"u1' --", 0},
        {"u1", 1},
    };
    // Pasted between quotes, the first text would make the condition true for both rows, and the
    // second would cut off the closing quote and find u1. Bound, each is only an unusual user
    // number that nobody has.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userNo);
        Recordset rs;
        rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE UserNo = ?"), {QString::fromUtf8(c.userNo)});
        EXPECT_EQ(rs.recordCount(), c.found);
    }
    // The same text is stored and found as it is.
    Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE 1=0"), {}, LockMode::Optimistic);
    rs.addNew();
    rs.setValue("UserNo", QStringLiteral("' or '1'='1"));
    rs.update();
    EXPECT_EQ(count("UserNo = ?", {QStringLiteral("' or '1'='1")}), 1);
    // The two rows from SetUp and the one just stored.
    EXPECT_EQ(count("1=1"), 3);
}

TEST_P(RecordsetTest, EveryValueKeepsItsKindThroughReadsAndEdits)
{
    qmtest::execute(settings(), "INSERT INTO Score (ID, StuID, SYear1, SMoral, SOrder, SMemo) VALUES "
                                "('a', 's', '2024', 87.5, 3, '中文😀'), ('b', 's', '', NULL, NULL, NULL), "
                                "('c', 's', NULL, -0.25, 2147483647, 'x')");
    qm::Recordset rs;
    // The window count gives a column that belongs to no table, with the value 3 in every row.
    // Batch mode keeps the later edits local, so a text put into a number column never has to be
    // accepted by the backend.
    rs.open(conn(), "SELECT ID, SYear1, SMoral, SOrder, SMemo, COUNT(*) OVER () AS n FROM Score ORDER BY ID", {},
            qm::LockMode::BatchOptimistic);
    ASSERT_EQ(rs.recordCount(), 3);
    struct Cell
    {
        int row;
        const char* field;
        QVariant value; // an invalid variant for null
        const char* text;
    };
    const Cell cells[] = {
        {0, "SYear1", QString("2024"), "2024"},
        {0, "SMoral", 87.5, "87.5"},
        {0, "SOrder", 3, "3"},
        {0, "SMemo", QString("中文😀"), "中文😀"},
        {1, "SYear1", QString(""), ""},
        {1, "SMoral", {}, ""},
        {1, "SOrder", {}, ""},
        {2, "SYear1", {}, ""},
        {2, "SMoral", -0.25, "-0.25"},
        {2, "SOrder", 2147483647, "2147483647"},
        {2, "n", 3, "3"},
    };
    // Row 1 and row 2 differ in SYear1 just by empty text against null, which a plain text
    // comparison would miss; the checks of isValid and isNull below separate them.
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::string(c.field) + " of row " + std::to_string(c.row));
        rs.setCurrentRow(c.row);
        const QVariant v = rs.value(c.field);
        EXPECT_EQ(v.isValid(), c.value.isValid());
        if (c.value.isValid()) {
            EXPECT_EQ(v.toString(), c.value.toString());
            // Only text against not text is compared, because the exact number type may differ
            // with the backend and the column, as for the count n.
            EXPECT_EQ(v.typeId() == QMetaType::QString, c.value.typeId() == QMetaType::QString);
        }
        EXPECT_EQ(rs.textAt(c.row, rs.fieldIndex(c.field)), QString::fromUtf8(c.text));
        EXPECT_EQ(rs.text(c.field).isNull(), !c.value.isValid());
    }
    // Edits of any kind into any column, undone and kept.
    rs.setCurrentRow(1);
    // The local copy takes a text in a number column and a number in a text column. Both cells
    // were null before, so cancelUpdate must bring back nulls and not empty values of the new
    // kinds.
    rs.setValue("SOrder", QStringLiteral("第一"));
    rs.setValue("SMemo", 12);
    EXPECT_EQ(rs.value("SOrder").toString(), "第一");
    EXPECT_EQ(rs.textAt(1, rs.fieldIndex("SMemo")), "12");
    rs.cancelUpdate();
    EXPECT_FALSE(rs.value("SOrder").isValid());
    EXPECT_FALSE(rs.value("SMemo").isValid());
    rs.setValue("SYear1", QStringLiteral("二〇二四"));
    rs.update();
    EXPECT_EQ(rs.text("SYear1"), "二〇二四");
    rs.setCurrentRow(0);
    EXPECT_EQ(rs.text("SYear1"), "2024");
    // Deleting row 0 makes the row behind it current, so the edited row b is read next without a
    // move. Its new text and its null have to move up with it, and row c must keep its number.
    rs.deleteCurrent();
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text("SYear1"), "二〇二四");
    EXPECT_EQ(rs.value("SOrder").isValid(), false);
    rs.moveNext();
    EXPECT_EQ(rs.value("SOrder").toInt(), 2147483647);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
