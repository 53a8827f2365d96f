// Showing a stored photo, on each backend: the picture reaches the box and nothing
// is written to the temporary folder, so a killed process leaves no copy behind.

#include "session/ShowPhoto.h"
#include "controls/PhotoBox.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "support/TestPictures.h"
#include "support/WindowTest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <unistd.h>

#include <optional>

using qm::ErrorCode;
using qmtest::Db;

namespace {

// Records every entry created, written or moved into a folder while it lives.
class FolderWatch final
{
public:
    // Non-blocking, so that the read in touched() returns at once when no event is waiting;
    // otherwise a folder left alone would hang the test.
    explicit FolderWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                IN_CREATE | IN_MODIFY | IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would hold the same descriptor, and the second destructor would close it again.
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    bool watching() const { return m_fd >= 0; }

    // Names of the entries touched so far.
    QStringList touched()
    {
        // Reading takes the events out of the queue, so a later call gives only what came since. A
        // name can appear more than once, as creating, writing and closing are separate events.
        QStringList names;
        // The events are read in place through an inotify_event pointer, so the buffer needs that
        // type's alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                names << QFile::decodeName(event->len ? event->name : "");
                // Events vary in length: a fixed header, then len bytes of name, padding included.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int m_fd;
};

// Each test has a single student, s1, whose photo store() replaces, and a temporary folder of its
// own to watch.
class ShowPhotoTest : public qmtest::SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be checked here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::execute(
            settings(),
            QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('s1', 'c1', 'A01', '张三')"));
        // Points temporary files at the test's own folder. The assertion makes sure that Qt
        // follows; if it did not, a copy written elsewhere would go unnoticed.
        m_tmpEnv.emplace("TMPDIR", QFile::encodeName(m_tmp.path()));
        ASSERT_EQ(QDir::tempPath(), QDir(m_tmp.path()).canonicalPath());
    }

    void TearDown() override
    {
        m_tmpEnv.reset();
        SessionTest::TearDown();
    }

    // A null array is stored as NULL and an empty one as a value of no bytes, which keeps "no
    // photo" and "an empty photo" two different cases.
    void store(const QByteArray& bytes)
    {
        qmtest::execute(settings(), QStringLiteral("UPDATE students SET Photo = ? WHERE StuID = 's1'"),
                        {bytes.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(bytes)});
    }

    // Declared before m_tmpEnv, so the folder outlives the variable that points at it.
    QTemporaryDir m_tmp;
    std::optional<qmtest::ScopedEnv> m_tmpEnv;
};

TEST_P(ShowPhotoTest, ThePictureIsDecodedWithoutWritingAnything)
{
    // The JPEG has the box's proportions, so a tenth of 1200 by 1600 fills it exactly. The small
    // BMP is expected at its own size, not enlarged.
    const QSize box(120, 160);
    const struct
    {
        const char* what;
        QByteArray stored;
        bool shown;
        std::optional<ErrorCode> error;
        QSize held; // the picture as held by the box, when shown
    } cases[] = {
        {"a small BMP", qmtest::pictureBytes("bmp", {30, 40}), true, {}, {30, 40}},
        {"a JPEG larger than the box", qmtest::pictureBytes("jpeg", {1200, 1600}), true, {}, box},
        {"bytes that are no picture", QByteArray("garbage, not a picture"), false, ErrorCode::PictureLoadFailed},
        {"no photo", QByteArray(), false},
        {"an empty photo", QByteArray(""), false},
    };
    qm::ui::PhotoBox photo;
    // A frame would take some of the 120 by 160 pixels from the picture.
    photo.setFrameStyle(QFrame::NoFrame);
    photo.resize(box);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(c.stored);
        photo.setImage(QImage(4, 4, QImage::Format_RGB32)); // whatever was shown before goes
        qm::Recordset rs;
        rs.open(qm::session::Conn(), QStringLiteral("SELECT * FROM students WHERE StuID = 's1'"));

        // Begins only after the photo is stored and the recordset opened, so that what it records
        // falls within ShowPhoto. It also catches a file that was written and removed again, which
        // the folder listing below would miss.
        FolderWatch watch(m_tmp.path());
        ASSERT_TRUE(watch.watching());
        if (c.error) {
            EXPECT_QM_ERROR(qm::ui::ShowPhoto(&photo, rs), *c.error);
        } else {
            EXPECT_NO_THROW(qm::ui::ShowPhoto(&photo, rs));
        }
        EXPECT_EQ(watch.touched().join(QStringLiteral(", ")), QString()) << "written to the temporary folder";
        EXPECT_EQ(QDir(m_tmp.path())
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                      .join(QStringLiteral(", ")),
                  QString());

        // For the cases without a picture this also shows that the earlier 4 by 4 image is gone,
        // even when ShowPhoto raised an error.
        EXPECT_EQ(photo.hasPicture(), c.shown);
        if (c.shown) {
            // The image is held in device pixels: at a ratio of 2 the JPEG is expected at 240 by
            // 320.
            EXPECT_EQ(photo.image().size(), c.held * photo.devicePixelRatio());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ShowPhotoTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
