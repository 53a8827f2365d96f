// Copying files into and out of binary columns in 100-byte pieces, on each backend,
// checked against the table through a connection of its own and byte for byte.

#include "BinaryTransfer.h"
#include "Const.h"
#include "Error.h"
#include "Recordset.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <unistd.h>

using qm::ErrorCode;
using qmtest::Db;

namespace {

// The seed depends only on the size, so a given length yields the same bytes in every run and a
// failure can be repeated. The values cover 0 to 255, so zero bytes and bytes that are not text
// are included.
QByteArray randomBytes(qint64 n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator gen(quint32(n) + 7);
    for (qint64 i = 0; i < n; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// Returns nothing because the fatal assertions need a void function. They end only this helper,
// not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened reads as empty, so callers compare with content that is not empty.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BinaryTransferTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Ends the setup when the base skipped or failed, before the insert reaches a database
        // that may not be ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::execute(
            settings(),
            QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('s1', 'c1', 'A01', '张三')"));
    }

    void openRow(qm::Recordset& rs)
    {
        rs.open(Const::Conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"),
                {QStringLiteral("s1")}, qm::LockMode::Optimistic);
    }

    // Reads past the recordset under test, so a value that it only holds in memory does not count
    // as stored.
    QByteArray stored()
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT Photo FROM students WHERE StuID = 's1'"))
            .toByteArray();
    }

    void store(const QByteArray& bytes)
    {
        // A null array becomes a typed NULL and an empty one a value of length zero. This lets the
        // cases below tell QByteArray() from QByteArray("").
        qmtest::execute(settings(), QStringLiteral("UPDATE students SET Photo = ? WHERE StuID = 's1'"),
                        {bytes.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes)});
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Removes the folder and all files in it when the test ends.
    QTemporaryDir m_dir;
};

TEST_P(BinaryTransferTest, FilesRoundTripByteForByte)
{
    // The sizes surround the 100-byte piece: less than one (60, 99), exact multiples (100, 200),
    // and a remainder (250 is two pieces and 50 bytes). The last, 5242917 bytes, is 52429 pieces
    // and 17 bytes.
    for (const qint64 n : {60, 99, 100, 200, 250, 5 * 1024 * 1024 + 37}) {
        SCOPED_TRACE(n);
        const QByteArray bytes = randomBytes(n);
        const QString source = path(QStringLiteral("照片 %1.bin").arg(n));
        writeFile(source, bytes);
        {
            // The inner block closes this recordset before the table is read through the other
            // connection.
            qm::Recordset rs;
            openRow(rs);
            EXPECT_TRUE(Const::FileToColumn(source, rs, QStringLiteral("Photo")));
            EXPECT_FALSE(rs.editPending()) << "the row is stored";
        }
        EXPECT_EQ(stored(), bytes);

        // Written back over a longer file, which is replaced, not overwritten in part.
        const QString target = path(QStringLiteral("back %1.bin").arg(n));
        // For 60 bytes the old file has 560, so any part left over would show as trailing x
        // characters.
        writeFile(target, QByteArray(n + 500, 'x'));
        qm::Recordset rs;
        rs.open(Const::Conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = 's1'"));
        Const::ColumnToFile(target, rs, QStringLiteral("Photo"));
        EXPECT_EQ(readFile(target), bytes);
    }
    // A successful copy in either direction shows no notice.
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(BinaryTransferTest, AnEmptyColumnLeavesThePathAlone)
{
    const struct
    {
        const char* what;
        QByteArray column;
        bool fileBefore;
    } cases[] = {
        {"null column, no file", QByteArray(), false},
        {"null column, a file", QByteArray(), true},
        {"empty column, no file", QByteArray(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.column);
        // The description doubles as the file name, so no case finds a file left by another.
        const QString target = path(QString::fromUtf8(c.what));
        if (c.fileBefore)
            writeFile(target, "old");
        qm::Recordset rs;
        openRow(rs);
        Const::ColumnToFile(target, rs, QStringLiteral("Photo"));
        // An empty column neither creates a file nor removes one that is there.
        EXPECT_EQ(QFile::exists(target), c.fileBefore);
        if (c.fileBefore) {
            EXPECT_EQ(readFile(target), "old");
        }
    }
}

TEST_P(BinaryTransferTest, AMissingOrEmptyFileIsNamedAndNothingIsStored)
{
    // Starting from a filled column makes an accidental clearing visible.
    store("previous photo");
    const QString empty = path(QStringLiteral("空 文件.jpg"));
    writeFile(empty, QByteArray());
    const QString missing = path(QStringLiteral("不存在.jpg"));
    for (const QString& source : {empty, missing}) {
        SCOPED_TRACE(source.toStdString());
        messages().clear();
        qm::Recordset rs;
        openRow(rs);
        // A missing or empty file is answered with false and a notice, not with an error, unlike
        // the failures in the next test.
        EXPECT_FALSE(Const::FileToColumn(source, rs, QStringLiteral("Photo")));
        EXPECT_FALSE(rs.editPending());
        // The open row must be unchanged too, not just the table, or a later update could store a
        // half-made edit.
        EXPECT_EQ(rs.value(QStringLiteral("Photo")).toByteArray(), "previous photo");
        // One notice for each source. Fatal, because the lines below need a notice to look at.
        ASSERT_EQ(messages().shown().size(), 1);
        EXPECT_EQ(messages().last(), source + QStringLiteral("无内容或不存在!"));
        EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Warning);
    }
    // Trying to read the missing file must not create it.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(stored(), "previous photo");
}

TEST_P(BinaryTransferTest, FileFailuresReachTheCaller)
{
    store("previous photo");
    qm::Recordset rs;
    openRow(rs);
    // A folder cannot be read as a file, nor written as one.
    EXPECT_QM_ERROR(Const::FileToColumn(m_dir.path(), rs, QStringLiteral("Photo")), ErrorCode::FileOpenFailed);
    // The folders leading to the target are not created, so opening the file fails.
    EXPECT_QM_ERROR(Const::ColumnToFile(path(QStringLiteral("no/such/folder/x.jpg")), rs, QStringLiteral("Photo")),
                    ErrorCode::FileOpenFailed);
    // The root user can read files regardless of their permission bits, so the locked file would
    // open and the check would fail.
    if (::geteuid() != 0) {
        const QString locked = path(QStringLiteral("locked.jpg"));
        writeFile(locked, "secret");
        // Clears every permission bit. The file exists and has content, so this is an open failure
        // and not the missing or empty case.
        QFile::setPermissions(locked, QFileDevice::Permissions());
        EXPECT_QM_ERROR(Const::FileToColumn(locked, rs, QStringLiteral("Photo")), ErrorCode::FileOpenFailed);
    }
    EXPECT_EQ(stored(), "previous photo");
    // The errors go to the caller alone. The copy functions show no notice of their own for them.
    EXPECT_TRUE(messages().texts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, BinaryTransferTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
