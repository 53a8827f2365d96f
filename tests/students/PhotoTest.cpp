// The student's photo: the right-button panel, setting and deleting the photo
// through the file dialog seam, and the display through a temporary file that
// never lands in the working directory.

#include "controls/FileDialog.h"
#include "controls/PhotoBox.h"
#include "data/Error.h"
#include "students/StudentFixture.h"
#include "support/TestPictures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using qmtest::child;
using qmtest::Db;

namespace {

// Compared letter by letter with the filter in the dialog request: a caption and its pattern for
// each type, all joined with "|".
const QString kFilter = QStringLiteral("BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg|GIF文件(*.gif)|*.gif");
// Shown directly after the chosen path, with nothing between them.
const QString kEmptyOrMissing = QStringLiteral("无内容或不存在!");

// Turns a code into the text the user sees, so the tests name the error and do not repeat its
// wording.
QString standard(qm::ErrorCode code)
{
    return qm::standardMessage(int(code));
}

// Photo files left in the (private) temporary folder.
QStringList leftoverTemporaries()
{
    // QDir::tempPath follows TMPDIR, which SetUp points at a private folder, so an entry found
    // here belongs to the running test. Hidden files are included so that a dot file matching the
    // pattern is not overlooked.
    return QDir(QDir::tempPath()).entryList({QStringLiteral("quillmere-photo-*")}, QDir::Files | QDir::Hidden);
}

// Notes the card's name label whenever a message is shown.
class CardAtMessage final : public qm::ui::MessagePresenter
{
public:
    // The scope puts this presenter in charge of messages for the lifetime of the object, so it
    // has to be created after the label exists and before the action under test.
    explicit CardAtMessage(QLabel* name) : m_name(name), m_scope(this) {}
    qm::ui::Answer present(QWidget*, const QString& text, qm::ui::Icon) override
    {
        // Joining message and label text records what the card showed at that instant: "…@赵六"
        // means the name was already filled in when the message appeared.
        shown << text + "@" + m_name->text();
        return qm::ui::Answer::Ok;
    }
    QStringList shown;

private:
    QLabel* m_name;
    qm::ui::MessageSeam::Scope m_scope;
};

// Every test starts with a valid 30 by 40 picture stored for student sB, so a refused change can
// be recognised by the old bytes still being there.
class PhotoTest : public qmtest::StudentFixture
{
protected:
    void SetUp() override
    {
        StudentFixture::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked about here before the database is used. m_oldCwd then stays empty, which tells
        // TearDown there is no directory to go back to.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_previous = qmtest::pictureBytes("bmp", {30, 40});
        storePhoto("sB", m_previous);
        // Nothing may be written in the working directory: work in an empty one. The
        // temporary folder is private too, so that other tests' files do not count.
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        m_tmpEnv = std::make_unique<qmtest::ScopedEnv>("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    void TearDown() override
    {
        // The process leaves the private directory before m_cwd, a member, is destroyed and
        // removes it.
        if (!m_oldCwd.isEmpty())
            QDir::setCurrent(m_oldCwd);
        // The environment override goes before the base tear-down and while the folder it names
        // still exists.
        m_tmpEnv.reset();
        StudentFixture::TearDown();
    }

    void storePhoto(const char* stuId, const QByteArray& bytes)
    {
        // The bytes are bound as a parameter, so zeros and quotes in a picture need no escaping.
        qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = ?",
                        {bytes, QString::fromLatin1(stuId)});
    }

    QVariant storedPhoto(const char* stuId)
    {
        // Returned as a QVariant, so that a null photo stays distinguishable from an empty one.
        return qmtest::scalar(settings(), "SELECT Photo FROM students WHERE StuID = ?", {QString::fromLatin1(stuId)});
    }

    qm::ui::PhotoBox* photo() { return child<qm::ui::PhotoBox>(&window(), "Image1"); }
    QWidget* panel() { return child<QWidget>(&window(), "Pic_Menu"); }
    void pressPhoto(Qt::MouseButton button, QPoint at = {20, 25})
    {
        QTest::mouseClick(photo(), button, Qt::NoModifier, at);
    }
    // The panel's entries are labels, not buttons, so choosing one is a left click on the label.
    void choose(const char* entry) { QTest::mouseClick(child<QLabel>(&window(), entry), Qt::LeftButton); }

    QString file(const QString& name, const QByteArray& bytes)
    {
        // Test files go to a folder of their own. In the working or the temporary directory they
        // would spoil the checks that those stay empty.
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(qmtest::writeBytes(path, bytes));
        return path;
    }

    QByteArray m_previous;
    QTemporaryDir m_files;
    QTemporaryDir m_cwd;
    QTemporaryDir m_tmp;
    QString m_oldCwd;
    std::unique_ptr<qmtest::ScopedEnv> m_tmpEnv;
};

TEST_P(PhotoTest, TheRightButtonShowsThePanelAtThePressedPoint)
{
    open();
    pressPhoto(Qt::RightButton);
    EXPECT_FALSE(panel()->isVisible()) << "no student on the root";

    clickNode("ac2");
    pressPhoto(Qt::RightButton, {20, 25});
    ASSERT_TRUE(panel()->isVisible());
    // The pressed point is relative to the photo box and the panel's position to its parent, so
    // the point is mapped before comparing.
    EXPECT_EQ(panel()->pos(), photo()->mapTo(panel()->parentWidget(), QPoint(20, 25)));
    EXPECT_TRUE(child<QLabel>(&window(), "Lbl_SetPhoto")->font().bold());
    EXPECT_FALSE(child<QLabel>(&window(), "Lbl_DelPhoto")->font().bold());
    clickNode("ac1"); // stays up while other students are chosen
    EXPECT_TRUE(panel()->isVisible());
    pressPhoto(Qt::LeftButton);
    EXPECT_FALSE(panel()->isVisible());

    clickEntry(0, Qt::ControlModifier); // no entry selected: the box ignores the mouse
    // With the panel hidden and the entry toggled off, a right click that still opened the panel
    // would show here.
    pressPhoto(Qt::RightButton);
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(PhotoTest, SettingAPhotoStoresTheChosenFile)
{
    const QByteArray notPicture = "这不是图片 just text";
    // For the empty file, notice "+" expands to the chosen path followed by 无内容或不存在!; an empty
    // notice means no message at all. The large case has 3200 × 3200 pixels, about 30 MB at three
    // bytes each.
    const struct
    {
        const char* what;
        QString name; // empty: the dialog is cancelled
        QByteArray bytes;
        bool create;    // false: the chosen path does not exist
        bool stored;    // the file's bytes replace the photo
        QString notice; // after the path when it starts with '+'
        bool shown;     // the box shows a picture afterwards
    } cases[] = {
        {"a BMP with Chinese and blanks in its name",
         QStringLiteral("证件 照.bmp"),
         qmtest::pictureBytes("bmp"),
         true,
         true,
         {},
         true},
        {"a JPEG", QStringLiteral("photo.jpg"), qmtest::pictureBytes("jpeg"), true, true, {}, true},
        {"a GIF", QStringLiteral("小 图.gif"), qmtest::pictureBytes("gif"), true, true, {}, true},
        {"a smaller file than before", QStringLiteral("tiny.gif"), qmtest::pictureBytes("gif"), true, true, {}, true},
        {"a 30 MB picture",
         QStringLiteral("大照片.bmp"),
         qmtest::pictureBytes("bmp", {3200, 3200}),
         true,
         true,
         {},
         true},
        {"an empty file", QStringLiteral("空.jpg"), QByteArray(), true, false, "+", true},
        {"a missing file", QStringLiteral("不存在.jpg"), QByteArray(), false, false, "+", true},
        // Refused before anything is written: the stored photo stays and still shows.
        {"not a picture", QStringLiteral("说明.jpg"), notPicture, true, false,
         standard(qm::ErrorCode::PictureLoadFailed), true},
        {"a cancelled dialog", QString(), QByteArray(), false, false, {}, true},
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have replaced the photo, so the known one is put back. Going to
        // another class and returning makes the window load it again.
        storePhoto("sB", m_previous);
        clickNode("ac1");
        clickNode("ac2");
        ASSERT_TRUE(photo()->hasPicture());
        messages().clear();
        // Created anew in each round, so the count of requests below starts from zero.
        qmtest::ScriptedFileDialogs dialogs;
        QString path;
        if (c.name.isEmpty()) {
            dialogs.cancelNext();
        } else {
            // For the missing file only the path is built; nothing is written to disk.
            path = c.create ? file(c.name, c.bytes) : m_files.filePath(c.name);
            dialogs.chooseNext(path);
        }
        pressPhoto(Qt::RightButton);
        choose("Lbl_SetPhoto");
        EXPECT_FALSE(panel()->isVisible());
        // A cancelled dialog was still asked for, so the count is one in that case too.
        ASSERT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.requests().first().filter, kFilter);
        EXPECT_EQ(dialogs.requests().first().fileName, QString());
        EXPECT_EQ(dialogs.requests().first().mode, qm::ui::FileDialogMode::Open);

        const QString notice = c.notice == "+" ? path + kEmptyOrMissing : c.notice;
        EXPECT_EQ(messages().texts(), notice.isEmpty() ? QStringList() : QStringList{notice});
        // Either the stored bytes equal the file exactly, without conversion, or the previous
        // photo is untouched.
        EXPECT_EQ(storedPhoto("sB").toByteArray(), c.stored ? c.bytes : m_previous);
        EXPECT_EQ(photo()->hasPicture(), c.shown);
        if (!c.create && !c.name.isEmpty()) {
            // Choosing a name that does not exist must not create a file under it.
            EXPECT_FALSE(QFile::exists(path));
        }
        // Chosen again, the student shows what the table holds.
        messages().clear();
        // Clicking the entry that is already current loads the student again, so this checks the
        // table's contents and not what the box kept from before.
        clickEntry(0);
        EXPECT_EQ(photo()->hasPicture(), c.shown);
        EXPECT_EQ(messages().texts().size(), c.shown ? 0 : 1);
    }
    // Checked after all cases, the refused ones included, so a temporary file left behind on any
    // of those paths is caught.
    EXPECT_TRUE(leftoverTemporaries().isEmpty());
    EXPECT_TRUE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_P(PhotoTest, AFolderChosenAsThePhotoIsAFailedRead)
{
    open();
    clickNode("ac2");
    qmtest::ScriptedFileDialogs dialogs;
    // A folder exists but cannot be read as a file, so it gets the open error and not the notice
    // for an empty or missing file.
    dialogs.chooseNext(m_files.path());
    pressPhoto(Qt::RightButton);
    choose("Lbl_SetPhoto");
    EXPECT_EQ(messages().texts(), (QStringList{standard(qm::ErrorCode::FileOpenFailed)}));
    EXPECT_EQ(storedPhoto("sB").toByteArray(), m_previous);
    EXPECT_TRUE(photo()->hasPicture());
}

TEST_P(PhotoTest, DeletingThePhotoStoresNull)
{
    open();
    clickNode("ac2");
    ASSERT_TRUE(photo()->hasPicture());
    for (int round = 0; round < 2; ++round) { // the second time there is no photo: no message either
        SCOPED_TRACE(round);
        pressPhoto(Qt::RightButton);
        choose("Lbl_DelPhoto");
        EXPECT_FALSE(panel()->isVisible());
        // Null, not an empty value: the column goes back to having no photo.
        EXPECT_TRUE(storedPhoto("sB").isNull());
        EXPECT_FALSE(photo()->hasPicture());
    }
    clickEntry(0);
    EXPECT_FALSE(photo()->hasPicture());
    EXPECT_TRUE(messages().texts().isEmpty());
}

TEST_P(PhotoTest, AStudentRemovedMeanwhileIsReported)
{
    open();
    clickNode("ac2");
    // The row goes behind the window's back, so the list still offers the student and the panel
    // still opens.
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sB'");
    for (const char* entry : {"Lbl_SetPhoto", "Lbl_DelPhoto"}) {
        SCOPED_TRACE(entry);
        messages().clear();
        qmtest::ScriptedFileDialogs dialogs;
        // A valid picture, so the missing row is the only reason left for a refusal.
        dialogs.chooseNext(file("x.bmp", qmtest::pictureBytes("bmp")));
        pressPhoto(Qt::RightButton);
        choose(entry);
        EXPECT_EQ(messages().texts(), (QStringList{standard(qm::ErrorCode::RowNotFound)}));
    }
    // Setting a photo must not bring the row back.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM students WHERE StuID = 'sB'").toLongLong(), 0);
}

TEST_P(PhotoTest, AStoredPhotoThatIsNoPictureIsReportedOnceAfterTheCard)
{
    storePhoto("sB", "garbage, not a picture");
    open();
    CardAtMessage seen(child<QLabel>(&window(), "Lbl_StuName"));
    clickNode("ac2");
    // One element in the list means one report; the name after "@" shows that the card was filled
    // before it.
    EXPECT_EQ(seen.shown, (QStringList{standard(qm::ErrorCode::PictureLoadFailed) + QStringLiteral("@赵六")}));
    EXPECT_FALSE(photo()->hasPicture());
    EXPECT_EQ(label("Lbl_StuNo"), "B01");
    EXPECT_TRUE(leftoverTemporaries().isEmpty());
}

TEST_P(PhotoTest, LargePhotosAreHeldAtTheBoxSize)
{
    storePhoto("sB", qmtest::pictureBytes("jpeg", {5472, 3648})); // 20 megapixels
    open();
    clickNode("ac2");
    ASSERT_TRUE(photo()->hasPicture());
    // The box keeps a picture scaled to its contents in device pixels, not the full photo. At a
    // ratio of 2, a box of 100 by 120 would hold 200 by 240, whatever the photo's own proportions.
    EXPECT_EQ(photo()->image().size(), photo()->contentsRect().size() * photo()->devicePixelRatio());
    EXPECT_TRUE(leftoverTemporaries().isEmpty());
    EXPECT_TRUE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// Both backends run the whole suite, since binary columns are stored differently in each.
INSTANTIATE_TEST_SUITE_P(Backends, PhotoTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
