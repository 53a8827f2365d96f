// Binary columns stored and read back through the result set on each backend:
// byte for byte at the sizes where the pieces of a PostgreSQL read change, null
// told apart from empty, several rows in their order, inside a transaction, and
// failures raised as qm::Error. What was stored is checked through a connection of
// its own, which reads through the driver as it is.

#include "data/PgDirect.h"
#include "data/Recordset.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"

using qm::ErrorCode;
using qm::LockMode;
using qm::Recordset;
using qm::pg::kPiece;
using qmtest::Db;

using qmtest::randomBytes;

namespace {

// A null QByteArray stands for SQL null.
QVariant binary(const QByteArray& bytes)
{
    return bytes.isNull() ? QVariant() : QVariant(bytes);
}

class BinaryColumnTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        insertStudent(QStringLiteral("s1"), QStringLiteral("A01"));
    }

    void insertStudent(const QString& stuId, const QString& stuNo)
    {
        qmtest::execute(settings(),
                        QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex) "
                                       "VALUES (?, 'c1', ?, '张三', '男')"),
                        {stuId, stuNo});
    }

    // Stores the photo through the result set, as the windows do.
    void storePhoto(const QString& stuId, const QByteArray& bytes)
    {
        Recordset rs;
        rs.open(conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId},
                LockMode::Optimistic);
        ASSERT_EQ(rs.recordCount(), 1);
        rs.setValue(QStringLiteral("Photo"), binary(bytes));
        rs.update();
    }

    // Stores the photo without the code under test: on PostgreSQL as hexadecimal
    // text that the server decodes.
    void storePhotoElsewhere(const QString& stuId, const QByteArray& bytes)
    {
        if (GetParam() == Db::PostgreSQL)
            qmtest::execute(
                settings(), QStringLiteral("UPDATE students SET Photo = decode(?, 'hex') WHERE StuID = ?"),
                {bytes.isNull() ? QVariant() : QVariant(QStringLiteral("") + QString::fromLatin1(bytes.toHex())),
                 stuId});
        else
            qmtest::execute(settings(), QStringLiteral("UPDATE students SET Photo = ? WHERE StuID = ?"),
                            {binary(bytes), stuId});
    }

    // The stored photo as the driver reads it on a connection of its own; null for null.
    QByteArray storedPhoto(const QString& stuId)
    {
        const QVariant v =
            qmtest::scalar(settings(), QStringLiteral("SELECT Photo FROM students WHERE StuID = ?"), {stuId});
        if (v.isNull())
            return {};
        const QByteArray bytes = v.toByteArray();
        return bytes.isNull() ? QByteArray("") : bytes;
    }

    bool photoIsNull(const QString& stuId)
    {
        return qmtest::scalar(settings(),
                              QStringLiteral("SELECT COUNT(*) FROM students WHERE StuID = ? AND Photo IS NULL"),
                              {stuId})
                   .toLongLong() == 1;
    }

    // The photo as the result set reads it; null for null.
    QByteArray readPhoto(const QString& stuId)
    {
        Recordset rs;
        rs.open(conn(), QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {stuId});
        if (rs.recordCount() != 1) {
            ADD_FAILURE() << "no row " << stuId.toStdString();
            return {};
        }
        if (rs.isNull(QStringLiteral("Photo")))
            return {};
        const QByteArray bytes = rs.value(QStringLiteral("Photo")).toByteArray();
        EXPECT_EQ(rs.actualSize(QStringLiteral("Photo")), bytes.size());
        return bytes.isNull() ? QByteArray("") : bytes;
    }
};

struct SizeCase
{
    const char* what;
    QByteArray bytes;
};

std::vector<SizeCase> sizeCases()
{
    return {
        {"null", QByteArray()},
        {"empty", QByteArray("")},
        {"one byte", QByteArray(1, '\0')},
        {"a piece less one", randomBytes(kPiece - 1)},
        {"a piece", randomBytes(kPiece)},
        {"a piece and one", randomBytes(kPiece + 1)},
        {"a few pieces", randomBytes(3 * kPiece + 12345)},
    };
}

} // namespace

TEST_P(BinaryColumnTest, StoresAndReadsByteForByte)
{
    for (const SizeCase& c : sizeCases()) {
        SCOPED_TRACE(c.what);
        storePhoto(QStringLiteral("s1"), c.bytes);
        EXPECT_EQ(photoIsNull(QStringLiteral("s1")), c.bytes.isNull());
        EXPECT_EQ(storedPhoto(QStringLiteral("s1")), c.bytes);
        const QByteArray read = readPhoto(QStringLiteral("s1"));
        EXPECT_EQ(read.isNull(), c.bytes.isNull());
        EXPECT_EQ(read, c.bytes);

        // Stored by someone else, read by the result set.
        storePhotoElsewhere(QStringLiteral("s1"), c.bytes);
        ASSERT_EQ(photoIsNull(QStringLiteral("s1")), c.bytes.isNull());
        const QByteArray again = readPhoto(QStringLiteral("s1"));
        EXPECT_EQ(again.isNull(), c.bytes.isNull());
        EXPECT_EQ(again, c.bytes);
    }
}

// Rows with binary values of different sizes come in the query's order with every
// other value as the driver reads it, two binary columns of a row included.
TEST_P(BinaryColumnTest, RowsKeepTheirOrderAndOtherValues)
{
    const std::vector<SizeCase> cases = sizeCases();
    for (size_t i = 1; i < cases.size(); ++i)
        insertStudent(QStringLiteral("s%1").arg(i + 1), QStringLiteral("A%1").arg(i + 1, 2, 10, QLatin1Char('0')));
    for (size_t i = 0; i < cases.size(); ++i)
        storePhotoElsewhere(QStringLiteral("s%1").arg(i + 1), cases[i].bytes);

    // A ? and a % inside quoted text are the query's own text, not a bound value.
    const QString sql = QStringLiteral("SELECT *, Photo AS Copy, CAST(? AS TEXT) AS Marker FROM students "
                                       "WHERE StuName <> '?%1' AND ClassID = ? ORDER BY StuNo DESC");
    const QVariantList params{QStringLiteral("标记"), QStringLiteral("c1")};
    Recordset rs;
    rs.open(conn(), sql, params);
    const QList<QVariantList> expected = qmtest::rows(settings(), sql, params);
    ASSERT_EQ(rs.recordCount(), int(cases.size()));
    ASSERT_EQ(expected.size(), qsizetype(cases.size()));
    const int photo = rs.fieldIndex(QStringLiteral("Photo"));
    const int copy = rs.fieldIndex(QStringLiteral("Copy"));
    ASSERT_GE(photo, 0);
    ASSERT_GE(copy, 0);
    for (int row = 0; row < rs.recordCount(); ++row) {
        const SizeCase& c = cases[cases.size() - 1 - size_t(row)];
        SCOPED_TRACE(c.what);
        for (const int column : {photo, copy}) {
            const QVariant v = rs.valueAt(row, column);
            EXPECT_EQ(v.isNull(), c.bytes.isNull());
            EXPECT_EQ(v.toByteArray(), c.bytes);
        }
        for (int column = 0; column < rs.fieldCount(); ++column) {
            if (column == photo || column == copy)
                continue;
            const QVariant want = expected[row].value(column);
            EXPECT_EQ(rs.valueAt(row, column), want.isNull() ? QVariant() : want) << rs.fieldName(column).toStdString();
        }
    }
    rs.setCurrentRow(0);
    EXPECT_EQ(rs.text(QStringLiteral("Marker")), QStringLiteral("标记"));
}

TEST_P(BinaryColumnTest, ATransactionThatRollsBackLeavesTheValueAsItWas)
{
    const QByteArray before = randomBytes(kPiece + 1);
    const QByteArray during = randomBytes(2 * kPiece + 1);
    storePhoto(QStringLiteral("s1"), before);

    conn().beginTrans();
    storePhoto(QStringLiteral("s1"), during);
    EXPECT_EQ(readPhoto(QStringLiteral("s1")), during) << "the transaction sees its own write";
    conn().execute(
        QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Photo) VALUES (?, ?, ?, ?, ?)"),
        {QStringLiteral("s2"), QStringLiteral("c1"), QStringLiteral("A02"), QStringLiteral("李四"), during});
    EXPECT_EQ(readPhoto(QStringLiteral("s2")), during);
    conn().rollbackTrans();

    EXPECT_EQ(storedPhoto(QStringLiteral("s1")), before);
    EXPECT_EQ(readPhoto(QStringLiteral("s1")), before);
    EXPECT_EQ(
        qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE StuID = 's2'")).toLongLong(), 0);
}

TEST_P(BinaryColumnTest, FailuresAreRaisedAndTheConnectionGoesOn)
{
    const QByteArray bytes = randomBytes(kPiece + 1);
    // A second row with the same StuNo breaks the unique index.
    EXPECT_QM_ERROR(
        conn().execute(
            QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Photo) VALUES (?, ?, ?, ?, ?)"),
            {QStringLiteral("s2"), QStringLiteral("c1"), QStringLiteral("A01"), QStringLiteral("李四"), bytes}),
        ErrorCode::UniqueViolation);
    Recordset rs;
    EXPECT_QM_ERROR(
        rs.open(conn(), QStringLiteral("SELECT Photo FROM students WHERE NoSuchColumn = ?"), {QStringLiteral("s1")}),
        ErrorCode::StatementFailed);
    EXPECT_QM_ERROR(conn().execute(QStringLiteral("UPDATE NoSuchTable SET Photo = ?"), {bytes}),
                    ErrorCode::StatementFailed);

    // A failure after the first row has come (the second row divides by zero; a
    // statement without bound values streams its rows, so the first one comes first).
    if (GetParam() == Db::PostgreSQL) {
        storePhoto(QStringLiteral("s1"), bytes);
        EXPECT_QM_ERROR(rs.open(conn(), QStringLiteral("SELECT Photo, 1 / (2 - g) AS x FROM students "
                                                       "CROSS JOIN generate_series(1, 2) AS g WHERE StuID = 's1'")),
                        ErrorCode::StatementFailed);
    }

    // A statement other than a SELECT returns its rows as it is.
    rs.open(conn(), QStringLiteral("UPDATE students SET StuName = ? WHERE StuID = ? RETURNING StuID, Photo"),
            {QStringLiteral("王五"), QStringLiteral("s1")});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text(QStringLiteral("StuID")), QStringLiteral("s1"));

    // An update of a row that is not there changes nothing.
    EXPECT_EQ(
        conn().execute(QStringLiteral("UPDATE students SET Photo = ? WHERE StuID = ?"), {bytes, QStringLiteral("s9")}),
        0);
    EXPECT_EQ(
        conn().execute(QStringLiteral("UPDATE students SET Photo = ? WHERE StuID = ?"), {bytes, QStringLiteral("s1")}),
        1);
    EXPECT_EQ(readPhoto(QStringLiteral("s1")), bytes);
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students")).toLongLong(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, BinaryColumnTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);
