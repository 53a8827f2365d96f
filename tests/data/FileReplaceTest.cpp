// Saving a file through a temporary file beside it: the target is either as it was
// or the whole new file; links are replaced, never followed; read-only files and
// paths that cannot take a file are refused; devices are written in place.

#include "data/FileReplace.h"
#include "data/Error.h"
#include "data/Workbook.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::ErrorCode;
using qm::FileReplace;
using qmtest::readFile;
using qmtest::writeFile;

namespace {

// What is at the target before the save.
enum class Before
{
    Nothing,
    File,        // a regular file of old bytes
    Link,        // a symbolic link to a file elsewhere (the "victim")
    DanglingLink // a symbolic link to a path where nothing is
};

const char* nameOf(Before b)
{
    switch (b) {
    case Before::Nothing:
        return "nothing";
    case Before::File:
        return "a file";
    case Before::Link:
        return "a link to a file";
    case Before::DanglingLink:
        return "a dangling link";
    }
    return "?";
}

mode_t modeOf(const QString& path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QString linkTarget(const QString& path)
{
    return QFileInfo(path).symLinkTarget();
}

class FileReplaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_elsewhere.isValid());
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QStringList entries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QString victim() const { return m_elsewhere.filePath(QStringLiteral("victim.txt")); }

    // Puts `before` at `target`: old bytes in a file of mode 0604, or a link.
    void prepare(const QString& target, Before before)
    {
        QFile::remove(target);
        QFile::remove(victim());
        writeFile(victim(), "the victim's own bytes");
        switch (before) {
        case Before::Nothing:
            break;
        case Before::File:
            writeFile(target, m_old);
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0604), 0);
            break;
        case Before::Link:
            ASSERT_TRUE(QFile::link(victim(), target));
            break;
        case Before::DanglingLink:
            ASSERT_TRUE(QFile::link(m_elsewhere.filePath(QStringLiteral("nothing-here")), target));
            break;
        }
    }
    // The target and the victim are exactly as prepare() left them.
    void expectUnchanged(const QString& target, Before before)
    {
        EXPECT_EQ(readFile(victim()), "the victim's own bytes");
        EXPECT_FALSE(QFileInfo::exists(m_elsewhere.filePath(QStringLiteral("nothing-here"))));
        switch (before) {
        case Before::Nothing:
            EXPECT_FALSE(QFileInfo(target).exists() || QFileInfo(target).isSymLink());
            break;
        case Before::File:
            EXPECT_EQ(readFile(target), m_old);
            EXPECT_EQ(modeOf(target) & 07777, mode_t(0604));
            break;
        case Before::Link:
            EXPECT_EQ(linkTarget(target), victim());
            break;
        case Before::DanglingLink:
            EXPECT_EQ(linkTarget(target), m_elsewhere.filePath(QStringLiteral("nothing-here")));
            break;
        }
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_elsewhere;
    const QByteArray m_old = qmtest::randomBytes(100 * 1024 + 3);
    qmtest::ScopedUmask m_umask{027};
};

constexpr Before kBefore[] = {Before::Nothing, Before::File, Before::Link, Before::DanglingLink};

TEST_F(FileReplaceTest, ACompleteSaveReplacesTheTargetAndNeverWhatALinkPointsTo)
{
    const QByteArray bytes = qmtest::randomBytes(300 * 1024 + 7);
    for (const bool byName : {false, true}) {
        for (const Before before : kBefore) {
            SCOPED_TRACE(std::string(byName ? "written by name, " : "written to the device, ") + nameOf(before));
            const QString target = path(QStringLiteral("导出 结果.bin"));
            prepare(target, before);
            {
                FileReplace out(target);
                EXPECT_FALSE(out.inPlace());
                EXPECT_NE(out.path(), target);
                EXPECT_EQ(QFileInfo(out.path()).absolutePath(), QFileInfo(target).absolutePath());
                if (byName) {
                    // As a library does that opens the file by its name.
                    QFile file(out.path());
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    ASSERT_EQ(file.write(bytes), bytes.size());
                } else {
                    ASSERT_EQ(out.device().write(bytes), bytes.size());
                }
                // Nothing is in place before the commit.
                expectUnchanged(target, before);
                out.commit();
            }
            EXPECT_TRUE(S_ISREG(modeOf(target)));
            EXPECT_EQ(readFile(target), bytes);
            // A replaced file keeps its mode; a new one (a link's place too) gets the umask's.
            EXPECT_EQ(modeOf(target) & 07777, before == Before::File ? mode_t(0604) : mode_t(0640));
            EXPECT_EQ(readFile(victim()), "the victim's own bytes");
            EXPECT_EQ(entries(), QStringList{QStringLiteral("导出 结果.bin")});
        }
    }
}

// A save that is cancelled, dropped or fails part of the way (a full disk, seen
// only at the flush) leaves the target exactly as it was and no temporary file.
TEST_F(FileReplaceTest, AnUnfinishedSaveLeavesTheTargetAsItWas)
{
    enum class End
    {
        Cancel,
        Drop,
        FullDisk
    };
    const struct
    {
        const char* what;
        End end;
    } ends[] = {{"cancelled", End::Cancel}, {"dropped without commit", End::Drop}, {"a full disk", End::FullDisk}};
    const QByteArray bytes = qmtest::randomBytes(qint64(64) * 1024);
    for (const auto& e : ends) {
        for (const Before before : kBefore) {
            SCOPED_TRACE(std::string(e.what) + ", " + nameOf(before));
            const QString target = path(QStringLiteral("old.pdf"));
            prepare(target, before);
            {
                FileReplace out(target);
                if (e.end == End::FullDisk) {
                    qmtest::FileSizeLimit limit(qint64(16) * 1024);
                    // Writes go through a buffer: some fail at once, the last ones at the flush.
                    for (int i = 0; i < 64; ++i)
                        out.device().write(bytes.mid(qsizetype(i) * 1024, 1024));
                    EXPECT_QM_ERROR(out.commit(), ErrorCode::FileWriteFailed);
                } else {
                    out.device().write(bytes);
                    if (e.end == End::Cancel)
                        out.cancel();
                }
            }
            expectUnchanged(target, before);
            EXPECT_EQ(entries(), before == Before::Nothing ? QStringList() : QStringList{QStringLiteral("old.pdf")});
        }
    }
}

// A write that fails part of the way reports the system's reason (here EFBIG, as a
// full disk would ENOSPC), whether it fails at once or at the flush.
TEST_F(FileReplaceTest, AFailedWriteSaysWhy)
{
    const QString why = QString::fromLocal8Bit(std::strerror(EFBIG));
    const QByteArray bytes = qmtest::randomBytes(qint64(64) * 1024);
    const struct
    {
        const char* what;
        qsizetype piece;
    } cases[] = {
        {"one write past the limit", bytes.size()},
        {"buffered writes", 1024},
        {"writes larger than the buffer", qsizetype(20) * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileReplace out(path(QStringLiteral("big.bin")));
        QString detail;
        try {
            qmtest::FileSizeLimit limit(qint64(16) * 1024 + 100);
            for (qsizetype at = 0; at < bytes.size(); at += c.piece)
                out.device().write(bytes.mid(at, c.piece));
            out.commit();
            ADD_FAILURE() << "committed";
        } catch (const qm::Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::FileWriteFailed);
            detail = e.detail();
        }
        EXPECT_TRUE(detail.contains(why)) << detail.toStdString();
        EXPECT_FALSE(detail.contains(QStringLiteral("Unknown error"))) << detail.toStdString();
        EXPECT_TRUE(entries().isEmpty());
    }
}

// A save removes the temporary files that killed saves left in its folder: those
// no running save holds (locked) and a minute old or more; anything else stays.
TEST_F(FileReplaceTest, ASaveRemovesTheLeftoversOfKilledSaves)
{
    const struct
    {
        const char* name;
        bool old;
        bool held; // locked, as by a save still running
        bool removed;
    } cases[] = {
        {".旧 导出.xlsx.Ab12Cd.part", true, false, true},
        {".f.pdf.zzzzzz.part", true, false, true},
        {".running.pdf.Xy34Zw.part", true, true, false},
        {".new.pdf.Qw56Er.part", false, false, false},
        {".short.pdf.abc.part", true, false, false},
        {"visible.pdf.Ab12Cd.part", true, false, false},
        {".notes.part", true, false, false},
    };
    std::vector<int> held;
    for (const auto& c : cases) {
        const QString file = path(QString::fromUtf8(c.name));
        writeFile(file, "left");
        if (c.old) {
            const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        }
        if (c.held) {
            const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            held.push_back(fd);
        }
    }
    {
        FileReplace out(path(QStringLiteral("新.pdf")));
        out.device().write("new");
        out.commit();
    }
    for (const int fd : held)
        ::close(fd);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFileInfo::exists(path(QString::fromUtf8(c.name))), !c.removed);
    }
    EXPECT_EQ(readFile(path(QStringLiteral("新.pdf"))), "new");
}

TEST_F(FileReplaceTest, PathsThatCannotTakeTheFileAreRefusedBeforeAnythingIsWritten)
{
    const QString readOnly = path(QStringLiteral("readonly.xlsx"));
    writeFile(readOnly, "keep");
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0444), 0);
    const QString aFile = path(QStringLiteral("plain"));
    writeFile(aFile, "plain");
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));
    struct RefusedCase
    {
        const char* what;
        QString target;
    };
    QList<RefusedCase> cases = {
        {"a folder that does not exist", path(QStringLiteral("missing/x.xlsx"))},
        {"a folder that is a file", aFile + QStringLiteral("/x.xlsx")},
        {"a read-only file (refused even for root)", readOnly},
        {"a folder", folder},
        {"a name that is no file's", folder + QStringLiteral("/..")},
        {"no name", QString()},
    };
    const QString locked = path(QStringLiteral("locked"));
    if (::geteuid() != 0) {
        ASSERT_TRUE(QDir().mkdir(locked));
        ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
        cases.append({"a folder that may not be written", locked + QStringLiteral("/x.xlsx")});
    }
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_QM_ERROR(FileReplace{c.target}, ErrorCode::FileWriteFailed);
        EXPECT_QM_ERROR((FileReplace{c.target, ErrorCode::FileOpenFailed}), ErrorCode::FileOpenFailed);
    }
    EXPECT_EQ(readFile(readOnly), "keep");
    EXPECT_EQ(readFile(aFile), "plain");
    QStringList expected{QStringLiteral("folder"), QStringLiteral("plain"), QStringLiteral("readonly.xlsx")};
    if (::geteuid() != 0) {
        expected.insert(1, QStringLiteral("locked"));
        EXPECT_TRUE(QDir(locked).isEmpty());
    }
    EXPECT_EQ(entries(), expected);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(FileReplaceTest, ADeviceIsWrittenInPlaceAndItsFailureReported)
{
    for (const char* device : {"/dev/null", "/dev/full"})
        if (!QFileInfo::exists(QString::fromLatin1(device)))
            GTEST_SKIP() << device << " is missing";
    {
        FileReplace out(QStringLiteral("/dev/null"));
        EXPECT_TRUE(out.inPlace());
        EXPECT_EQ(out.path(), QStringLiteral("/dev/null"));
        EXPECT_EQ(out.device().write(qmtest::randomBytes(qint64(100) * 1024)), 100 * 1024);
        out.commit();
    }
    {
        FileReplace out(QStringLiteral("/dev/full"));
        EXPECT_TRUE(out.inPlace());
        out.device().write(QByteArray(10, 'x')); // buffered: the failure shows at the flush
        EXPECT_QM_ERROR(out.commit(), ErrorCode::FileWriteFailed);
    }
    // The devices are still there, never replaced.
    EXPECT_TRUE(S_ISCHR(modeOf(QStringLiteral("/dev/null"))));
    EXPECT_TRUE(S_ISCHR(modeOf(QStringLiteral("/dev/full"))));
}

// A target name of 255 bytes (the longest valid one) still gets a valid temporary
// name, cut between characters; the temporary files are recognisably named.
TEST_F(FileReplaceTest, TheLongestNameAndTheTemporaryName)
{
    const struct
    {
        const char* what;
        QString name;
    } cases[] = {
        {"85 Chinese characters", QString(85, QChar(u'长'))},
        {"255 letters", QString(255, QLatin1Char('a'))},
        {"a short name", QStringLiteral("x.pdf")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(QFile::encodeName(c.name).size(), 255);
        const QString target = path(c.name);
        FileReplace out(target);
        const QString temp = QFileInfo(out.path()).fileName();
        EXPECT_LE(QFile::encodeName(temp).size(), 213);
        EXPECT_TRUE(temp.startsWith(QLatin1Char('.') + c.name.left(60))) << temp.toStdString();
        EXPECT_TRUE(temp.endsWith(QStringLiteral(".part"))) << temp.toStdString();
        EXPECT_FALSE(temp.contains(QChar::ReplacementCharacter));
        out.device().write("new");
        out.commit();
        EXPECT_EQ(readFile(target), "new");
        EXPECT_EQ(entries(), QStringList{c.name});
        QFile::remove(target);
    }
}

// libxlsxwriter writes the workbook by name: a full disk fails the workbook, and
// the old file and a link stay as they were.
TEST_F(FileReplaceTest, AWorkbookThatCannotBeWrittenLeavesTheTargetAsItWas)
{
    for (const Before before : kBefore) {
        SCOPED_TRACE(nameOf(before));
        const QString target = path(QStringLiteral("book.xlsx"));
        prepare(target, before);
        {
            qm::Workbook book(target, QStringLiteral("Sheet1"), {});
            const qm::Workbook::Format plain = book.addFormat({});
            for (int r = 0; r < 300; ++r)
                book.text(r, 0, QString::fromLatin1(qmtest::randomBytes(200).toHex()), plain);
            qmtest::FileSizeLimit limit(4096);
            EXPECT_QM_ERROR(book.close(), ErrorCode::WorkbookFailed);
        }
        expectUnchanged(target, before);
        EXPECT_EQ(entries(), before == Before::Nothing ? QStringList() : QStringList{QStringLiteral("book.xlsx")});
    }
    // One that is dropped unfinished writes nothing at all.
    {
        qm::Workbook book(path(QStringLiteral("dropped.xlsx")), QStringLiteral("Sheet1"), {});
        book.text(0, 0, QStringLiteral("x"), book.addFormat({}));
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dropped.xlsx"))));
}

} // namespace
