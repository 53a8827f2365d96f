// Copying files into and out of binary columns in 100-byte pieces, on each backend,
// checked against the table through a connection of its own and byte for byte.

#include "data/BinaryTransfer.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/TestProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <unistd.h>

using qm::ErrorCode;
using qmtest::Db;

using qmtest::randomBytes;
using qmtest::readFile;
using qmtest::writeFile;

namespace {

using qm::TransferResult;

// Each test starts with one student, s1, stored without a photo. The copies under test run on
// conn(), while stored() and store() go through settings() and so check and prepare the table
// independently of that connection.
class BinaryTransferTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp only returns from that function, so it has
        // to be looked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::execute(
            settings(),
            QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('s1', 'c1', 'A01', '张三')"));
    }

    // The optimistic lock mode makes the row editable, which FileToColumn needs to store its value
    // through the set.
    void openRow(qm::Recordset& rs)
    {
        rs.open(conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {QStringLiteral("s1")},
                qm::LockMode::Optimistic);
    }

    // A null column also comes back as an empty array here, so comparing the result cannot tell
    // null from empty.
    QByteArray stored()
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT Photo FROM students WHERE StuID = 's1'"))
            .toByteArray();
    }

    // A null array is bound as SQL null and an empty one as a value of length zero; the tests of
    // empty columns need both.
    void store(const QByteArray& bytes)
    {
        qmtest::execute(settings(), QStringLiteral("UPDATE students SET Photo = ? WHERE StuID = 's1'"),
                        {bytes.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes)});
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_P(BinaryTransferTest, FilesRoundTripByteForByte)
{
    // The sizes lie around the 100-byte piece: 60 and 99 are less than one, 100 and 200 end
    // exactly on a piece, 250 leaves 50 bytes over, and the last, 5242917, makes 52429 full pieces
    // and a rest of 17.
    for (const qint64 n : {60, 99, 100, 200, 250, 5 * 1024 * 1024 + 37}) {
        SCOPED_TRACE(n);
        const QByteArray bytes = randomBytes(n);
        const QString source = path(QStringLiteral("照片 %1.bin").arg(n));
        writeFile(source, bytes);
        {
            // The block ends the writing set before the value is checked, and the download then
            // reads from a set opened afresh.
            qm::Recordset rs;
            openRow(rs);
            EXPECT_EQ(qm::FileToColumn(source, rs, QStringLiteral("Photo")), TransferResult::Done);
            EXPECT_FALSE(rs.editPending()) << "the row is stored";
        }
        EXPECT_EQ(stored(), bytes);

        // Written back over a longer file, which is replaced, not overwritten in part.
        const QString target = path(QStringLiteral("back %1.bin").arg(n));
        // With 500 bytes more than the value, a target that was overwritten without being cut
        // would keep a tail of x: for n = 60 it would stay 560 bytes long.
        writeFile(target, QByteArray(n + 500, 'x'));
        qm::Recordset rs;
        rs.open(conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = 's1'"));
        EXPECT_EQ(qm::ColumnToFile(target, rs, QStringLiteral("Photo")), TransferResult::Done);
        EXPECT_EQ(readFile(target), bytes);
    }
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
        const QString target = path(QString::fromUtf8(c.what));
        if (c.fileBefore)
            writeFile(target, "old");
        qm::Recordset rs;
        openRow(rs);
        // That there is nothing to copy has to be known before the target is touched, or the old
        // file would be emptied and a new one created.
        EXPECT_EQ(qm::ColumnToFile(target, rs, QStringLiteral("Photo")), TransferResult::NoContent);
        EXPECT_EQ(QFile::exists(target), c.fileBefore);
        if (c.fileBefore) {
            EXPECT_EQ(readFile(target), "old");
        }
    }
}

TEST_P(BinaryTransferTest, AMissingOrEmptyFileIsNamedAndNothingIsStored)
{
    store("previous photo");
    const QString empty = path(QStringLiteral("空 文件.jpg"));
    writeFile(empty, QByteArray());
    const QString missing = path(QStringLiteral("不存在.jpg"));
    for (const QString& source : {empty, missing}) {
        SCOPED_TRACE(source.toStdString());
        qm::Recordset rs;
        openRow(rs);
        EXPECT_EQ(qm::FileToColumn(source, rs, QStringLiteral("Photo")), TransferResult::NoContent);
        EXPECT_FALSE(rs.editPending());
        // The open set must still show the stored value too, not a half-made edit.
        EXPECT_EQ(rs.value(QStringLiteral("Photo")).toByteArray(), "previous photo");
        EXPECT_EQ(qm::noContentNotice(source), source + QStringLiteral("无内容或不存在!"));
    }
    // Trying to read a missing source must not create it.
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(stored(), "previous photo");
}

TEST_P(BinaryTransferTest, FileFailuresReachTheCaller)
{
    // The stored value matters for the download below: from a null column the result would be
    // NoContent and the target would not have to be opened.
    store("previous photo");
    qm::Recordset rs;
    openRow(rs);
    // A folder cannot be read as a file, nor written as one.
    EXPECT_QM_ERROR(qm::FileToColumn(m_dir.path(), rs, QStringLiteral("Photo")), ErrorCode::FileOpenFailed);
    EXPECT_QM_ERROR(qm::ColumnToFile(path(QStringLiteral("no/such/folder/x.jpg")), rs, QStringLiteral("Photo")),
                    ErrorCode::FileOpenFailed);
    // Root may read a file whatever its permission bits say, so the locked file proves something
    // only for other users.
    if (::geteuid() != 0) {
        const QString locked = path(QStringLiteral("locked.jpg"));
        writeFile(locked, "secret");
        QFile::setPermissions(locked, QFileDevice::Permissions());
        EXPECT_QM_ERROR(qm::FileToColumn(locked, rs, QStringLiteral("Photo")), ErrorCode::FileOpenFailed);
    }
    EXPECT_EQ(stored(), "previous photo");
}

TEST_P(BinaryTransferTest, LongCopiesReportTheirProgressToTheEnd)
{
    // 3145778 bytes end in a piece of 78, so the totals below come out right only if the short
    // last piece is reported as well.
    const qint64 n = 3 * 1024 * 1024 + 50;
    const QByteArray bytes = randomBytes(n);
    const QString source = path(QStringLiteral("文档 甲.bin"));
    writeFile(source, bytes);
    // One recorder takes both copies: entry 0 of begun() is the upload, entry 1 the download, and
    // lastDone() belongs to the later one.
    qmtest::RecordedProgress progress;
    {
        qm::Recordset rs;
        openRow(rs);
        EXPECT_EQ(qm::FileToColumn(source, rs, QStringLiteral("Photo"), &progress), TransferResult::Done);
    }
    qm::Recordset rs;
    openRow(rs);
    EXPECT_EQ(qm::ColumnToFile(path(QStringLiteral("back.bin")), rs, QStringLiteral("Photo"), &progress),
              TransferResult::Done);
    ASSERT_EQ(progress.begun().size(), 2);
    EXPECT_EQ(progress.begun().at(0).total, n);
    EXPECT_EQ(progress.begun().at(1).total, n);
    EXPECT_EQ(progress.lastDone(), n);
    EXPECT_EQ(progress.ended(), 2);
    EXPECT_EQ(readFile(path(QStringLiteral("back.bin"))), bytes);
}

// A copy that is cancelled or fails part of the way leaves the target path and the
// stored value as they were, and no temporary file behind.
TEST_P(BinaryTransferTest, AnUnfinishedCopyChangesNothing)
{
    // The stop comes at n / 2, 2097152 bytes, when many pieces have already been copied and have
    // to be given up.
    const qint64 n = qint64(4) * 1024 * 1024;
    const QByteArray before = "previous photo";
    const QByteArray bytes = randomBytes(n);
    const QString source = path(QStringLiteral("source.bin"));
    writeFile(source, bytes);
    const struct
    {
        const char* what;
        bool fail;
        bool targetBefore;
    } cases[] = {
        {"cancelled, no target", false, false},
        {"cancelled, a target", false, true},
        {"failed, no target", true, false},
        {"failed, a target", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same recorder, with the same stopping point, serves the upload and the download of a
        // case, which is why ended() is expected to be 2 at the bottom of the loop: a copy that is
        // cancelled or fails must still end its progress.
        qmtest::RecordedProgress progress;
        if (c.fail)
            progress.failAt(n / 2);
        else
            progress.cancelAt(n / 2);

        store(before);
        {
            qm::Recordset rs;
            openRow(rs);
            // The failure is set on the progress object and not on a file, so the upload, which
            // only reads its file, is expected to end in FileWriteFailed too.
            if (c.fail) {
                EXPECT_QM_ERROR(qm::FileToColumn(source, rs, QStringLiteral("Photo"), &progress),
                                ErrorCode::FileWriteFailed);
            } else {
                EXPECT_EQ(qm::FileToColumn(source, rs, QStringLiteral("Photo"), &progress), TransferResult::Cancelled);
            }
            EXPECT_FALSE(rs.editPending());
            // The set has to drop the new value as well; a check of the table alone would miss a
            // set that still shows it.
            EXPECT_EQ(rs.value(QStringLiteral("Photo")).toByteArray(), before);
        }
        EXPECT_EQ(stored(), before);

        // The download needs the long value to reach its stopping point; the 14 bytes of the
        // earlier one would be copied to the end first.
        store(bytes);
        // A fresh folder for each case, so the listing below holds the target and whatever the
        // download left beside it, nothing else.
        QTemporaryDir target;
        const QString file = target.filePath(QStringLiteral("下载 文档.doc"));
        if (c.targetBefore)
            writeFile(file, "old");
        qm::Recordset rs;
        openRow(rs);
        if (c.fail) {
            EXPECT_QM_ERROR(qm::ColumnToFile(file, rs, QStringLiteral("Photo"), &progress), ErrorCode::FileWriteFailed);
        } else {
            EXPECT_EQ(qm::ColumnToFile(file, rs, QStringLiteral("Photo"), &progress), TransferResult::Cancelled);
        }
        // Hidden and system entries are listed too, so that a temporary file with a leading dot
        // does not go unnoticed.
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  c.targetBefore ? QStringList{QStringLiteral("下载 文档.doc")} : QStringList());
        if (c.targetBefore) {
            EXPECT_EQ(readFile(file), "old");
        }
        EXPECT_EQ(progress.ended(), 2);
    }
}

// The failure says why (the system's reason, logged with it), on a full device and
// on a file that reaches the size limit part of the way.
TEST_P(BinaryTransferTest, AFullDiskFailsTheDownload)
{
    // The device, found on Linux, refuses every write with ENOSPC, which gives a full disk without
    // filling one.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    // 71680 bytes are well over the file size limit of 16484 set below, so the second case fails
    // after part of the value has been written.
    store(randomBytes(qint64(70) * 1024));
    qm::Recordset rs;
    openRow(rs);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const struct
    {
        QString path;
        int error;
    } cases[] = {
        {QStringLiteral("/dev/full"), ENOSPC},
        {folder.filePath(QStringLiteral("下载.bin")), EFBIG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QString detail;
        try {
            // The limit lives only as long as the try block, so it covers the copy and not the
            // checks after it.
            qmtest::FileSizeLimit limit(qint64(16) * 1024 + 100);
            qm::ColumnToFile(c.path, rs, QStringLiteral("Photo"));
            ADD_FAILURE() << "written";
        } catch (const qm::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::FileWriteFailed);
            detail = e.detail();
        }
        // The system's text can be in the detail only if the error number is taken before a later
        // call, such as closing or removing the file, changes it.
        EXPECT_TRUE(detail.contains(QString::fromLocal8Bit(std::strerror(c.error)))) << detail.toStdString();
        EXPECT_FALSE(detail.contains(QStringLiteral("Unknown error"))) << detail.toStdString();
    }
    // The file that ran into the limit must be gone, its partial content included.
    EXPECT_TRUE(QDir(folder.path()).isEmpty());
    // The device is written to, never replaced.
    const QFileInfo device(QStringLiteral("/dev/full"));
    // Writing to a temporary file and renaming it over the path would leave an ordinary file here
    // in place of the device.
    EXPECT_FALSE(device.isFile());
    EXPECT_TRUE(device.exists());
}

INSTANTIATE_TEST_SUITE_P(Backends, BinaryTransferTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// The piecewise copies between a file and a table's column (SQLite's incremental
// blob I/O, PostgreSQL's pieces put together by the server): whole values round
// trip with the other columns of the same write, and a stop or a failure in the
// middle leaves the stored value, the other columns and the target file as they were.
using BlobCellTest = BinaryTransferTest;

// Table, value column, key column and key: the Photo of the row that SetUp inserts.
const qm::BinaryCell kPhotoCell{QStringLiteral("students"), QStringLiteral("Photo"), QStringLiteral("StuID"),
                                QStringLiteral("s1")};

TEST_P(BlobCellTest, ValuesRoundTripInPiecesWithTheOtherColumns)
{
    // One byte, exactly 1 MiB, and 3 MiB with 7 bytes over. Each round replaces the shorter value
    // of the round before.
    for (const qint64 n : {qint64(1), qint64(1024) * 1024, qint64(1024) * 1024 * 3 + 7}) {
        const QByteArray bytes = randomBytes(n);
        const QString source = path(QStringLiteral("in %1.bin").arg(n));
        writeFile(source, bytes);
        qmtest::RecordedProgress progress;
        // Memo gets a different text in each round, so a value left from an earlier round cannot
        // pass for the new one.
        ASSERT_EQ(qm::FileToCell(conn(), kPhotoCell, source, {{QStringLiteral("Memo"), QString::number(n)}}, &progress),
                  TransferResult::Done);
        // Checked before the download, which reports to the same recorder and would overwrite the
        // figure.
        EXPECT_EQ(progress.lastDone(), n);
        EXPECT_EQ(stored(), bytes) << n;
        EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT Memo FROM students WHERE StuID = 's1'")).toString(),
                  QString::number(n));
        const QString target = path(QStringLiteral("out %1.bin").arg(n));
        ASSERT_EQ(qm::CellToFile(conn(), kPhotoCell, target, &progress), TransferResult::Done);
        EXPECT_EQ(readFile(target), bytes) << n;
    }
    // Nothing to copy: an empty file, a null value, a row that is not there.
    writeFile(path("empty"), {});
    EXPECT_EQ(qm::FileToCell(conn(), kPhotoCell, path("empty")), TransferResult::NoContent);
    // The empty braces make a null QByteArray, which store() binds as SQL null.
    store({});
    EXPECT_EQ(qm::CellToFile(conn(), kPhotoCell, path("none.bin")), TransferResult::NoContent);
    EXPECT_FALSE(QFileInfo::exists(path("none.bin")));
    qm::BinaryCell gone = kPhotoCell;
    gone.key = QStringLiteral("nobody");
    EXPECT_EQ(qm::CellToFile(conn(), gone, path("none.bin")), TransferResult::NoContent);
    // One byte is enough to get past the NoContent result of an empty file, so the missing row is
    // what the upload reports. A download from the same missing row is NoContent instead, not an
    // error.
    writeFile(path("one"), "1");
    EXPECT_QM_ERROR(qm::FileToCell(conn(), gone, path("one")), ErrorCode::RowNotFound);
}

TEST_P(BlobCellTest, AStopOrAFailureMidwayLeavesEverythingAsItWas)
{
    const QByteArray old = randomBytes(5000);
    store(old);
    const qint64 n = qint64(1024) * 1024 * 3;
    const QString source = path("new.bin");
    writeFile(source, randomBytes(n));
    // Queries again at each call. The value is compared with the one read at the start, so the
    // test does not depend on what Memo holds in a new row.
    const auto memo = [&] {
        return qmtest::scalar(settings(), QStringLiteral("SELECT Memo FROM students WHERE StuID = 's1'"));
    };
    const QVariant memoBefore = memo();

    qmtest::RecordedProgress stop;
    // The stop comes after 2 of 3 MiB and the failure further down after 1, so in both cases
    // pieces have already been handed over when the copy ends.
    stop.cancelAt(qint64(1024) * 1024 * 2);
    EXPECT_EQ(qm::FileToCell(conn(), kPhotoCell, source, {{QStringLiteral("Memo"), QStringLiteral("x")}}, &stop),
              TransferResult::Cancelled);
    EXPECT_EQ(stored(), old);
    // Photo and Memo belong to one write: if the copy does not finish, the new Memo must not be
    // stored either.
    EXPECT_EQ(memo(), memoBefore);

    // Each case has its own recorder, so a stopping point set for one does not act on the next.
    qmtest::RecordedProgress broken;
    broken.failAt(qint64(1024) * 1024);
    EXPECT_QM_ERROR(
        qm::FileToCell(conn(), kPhotoCell, source, {{QStringLiteral("Memo"), QStringLiteral("x")}}, &broken),
        ErrorCode::FileWriteFailed);
    EXPECT_EQ(stored(), old);
    EXPECT_EQ(memo(), memoBefore);

    // A download stopped or failed midway leaves the file that was there.
    store(randomBytes(n));
    const QString target = path("kept.bin");
    writeFile(target, "kept");
    qmtest::RecordedProgress stopDown;
    // The value was replaced by one of 3 MiB just before, since the old 5000 bytes would be copied
    // completely before this mark.
    stopDown.cancelAt(qint64(1024) * 1024);
    EXPECT_EQ(qm::CellToFile(conn(), kPhotoCell, target, &stopDown), TransferResult::Cancelled);
    EXPECT_EQ(readFile(target), "kept");
    qmtest::RecordedProgress failDown;
    failDown.failAt(qint64(1024) * 1024);
    EXPECT_QM_ERROR(qm::CellToFile(conn(), kPhotoCell, target, &failDown), ErrorCode::FileWriteFailed);
    EXPECT_EQ(readFile(target), "kept");
    // The two files are new.bin, the source, and kept.bin, the target. A partial file left in the
    // folder by either download, hidden or not, would make it three.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no partial files";
}

// Tests are registered under the suite name written in TEST_P, so the alias needs its own
// instantiation although the fixture class is the same; the one for BinaryTransferTest does not
// run these.
INSTANTIATE_TEST_SUITE_P(Backends, BlobCellTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
