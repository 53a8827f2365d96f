// The class archive window and its editor, with the document upload and download,
// through the real windows on each backend: what they show and say for each
// outcome. The rules and the transfers themselves are checked on the store in
// ArchiveStoreTest.

#include "archives/ArchiveCard.h"
#include "archives/ArchiveRows.h"
#include "archives/FrmArchives.h"
#include "archives/FrmArchivesUpdate.h"
#include "controls/DatePick.h"
#include "controls/DateText.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "data/Error.h"
#include "domain/Session.h"
#include "reports/GridOutput.h"
#include "session/Guard.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/Seams.h"
#include "support/TestFiles.h"
#include "support/WindowTest.h"

#include <QAbstractButton>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using qmtest::child;
using qmtest::Db;

using qmtest::randomBytes;
using qmtest::writeFile;

namespace {

// Taken from the application's own message table, so the tests that expect a vanished row compare
// with whatever text that table holds and not with a copy of it.
const QString kGone = qm::standardMessage(int(qm::ErrorCode::RowNotFound));
// Four pairs of description and patterns, all joined by bars. The upload test compares the string
// whole, so the order of the pairs and the blanks after the semicolons count.
const QString kUploadFilter =
    QStringLiteral("所有Word文档(*.doc; *.docx; *.dot; *.rtf)|*.doc; *.docx; *.dot; *.rtf|"
                   "所有Excel文档(*.xls; *.xlsx; *.xlt)|*.xls; *.xlsx; *.xlt|PDF文档(*.pdf)|*.pdf|所有文件(*.*)|*.*");

// What cmp(1), an independent reader, says of two files: true when identical.
bool sameFiles(const QString& a, const QString& b)
{
    QProcess cmp;
    cmp.start(QStringLiteral("cmp"), {QStringLiteral("--silent"), a, b});
    // Exit code 0 alone means equal. A cmp that cannot start, crashes or runs past 60 seconds also
    // gives false, so a broken comparison fails the test instead of passing it.
    return cmp.waitForFinished(60000) && cmp.exitStatus() == QProcess::NormalExit && cmp.exitCode() == 0;
}

// On the small college with the shared archive entries (archives/ArchiveRows.h).
class ArchiveWindowTest : public qmtest::CollegeSessionTest
{
protected:
    // The tests count on these five entries: R-1 and R-2 under the root node a0, D-1 under ad1,
    // C-1 and C-2 (IDs c1a and c1b) under ac1. The nodes ac2 and ad2 start empty.
    void fill(qmtest::College& college) override { qmtest::putArchives(college); }

    void TearDown() override
    {
        // The window goes before the base class tears down its session. Left to the member's
        // destructor, it would live on until after TearDown.
        m_window.reset();
        CollegeSessionTest::TearDown();
    }

    // Writes straight to the database, past any open window, so call it before the node is listed.
    void entry(const char* id, const char* classId, const char* no, const char* name)
    {
        qmtest::College college(settings());
        qmtest::putArchiveEntry(college, id, classId, no, name);
    }

    // Messages are cleared before the window is built, so what a test reads afterwards includes
    // anything said while opening. A second call replaces the window, and references from the
    // first one then dangle.
    FrmArchives& open()
    {
        messages().clear();
        m_window = std::make_unique<FrmArchives>();
        m_window->show();
        return *m_window;
    }

    // Looked up by object name on each call and not kept, because open() may have replaced the
    // window in between. These helpers need open() to have run.
    qm::ui::KeyedTree* tree() { return child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"); }
    qm::ui::KeyedList* list() { return child<qm::ui::KeyedList>(m_window.get(), "ListView1"); }
    // The click is handled before this returns. A button that opens the modal editor must
    // therefore be pressed inside driveModal, and one that opens a file dialog needs its answer
    // scripted first.
    void press(const char* button) { QTest::mouseClick(child<QPushButton>(m_window.get(), button), Qt::LeftButton); }
    void clickNode(const QString& key) { qmtest::clickNode(*tree(), key); }
    void clickEntry(int index) { qmtest::clickEntry(*list(), index); }
    // isHidden tells whether the button itself was hidden, whatever the state of the window around
    // it, which isVisible would mix in.
    bool downloadShown() { return !child<QPushButton>(m_window.get(), "Lbl_Download")->isHidden(); }
    QString box(const char* name) { return qmtest::boxText(m_window.get(), name); }

    QStringList entries() { return qmtest::listEntries(*list()); }
    // The card's six boxes joined by "|".
    QString card()
    {
        // Six boxes always give five bars, so an empty card reads "|||||". The order matches the
        // columns of stored() after ClassID, but the date here is in display form.
        QStringList out;
        for (const char* b : {"txtArcNo", "txtArcName", "txtKeyword", "txtDate", "txtContent", "txtMemo"})
            out << box(b);
        return out.join("|");
    }
    // A stored entry's columns (all but the document) joined by "|", null as "<null>".
    QStringList stored(const QString& where, const QVariantList& params = {})
    {
        // The condition becomes part of the SQL text; values can go through params. There is one
        // string for each row and no ordering, so the callers name a single entry, and an empty
        // list means that no row matches.
        return qmtest::joinedRows(
            settings(), "SELECT ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo FROM Archives WHERE " + where,
            params);
    }
    // The stored document's size (-1 for null) and name.
    QStringList document(const QString& id)
    {
        // The -1 keeps a null document apart from one of 0 bytes, which LENGTH alone would report
        // as null and 0. An empty list means that the entry itself is gone, which the delete test
        // relies on.
        return qmtest::joinedRows(settings(), "SELECT COALESCE(LENGTH(Doc), -1), DocName FROM Archives WHERE ID = ?",
                                  {id});
    }
    qint64 count() { return qmtest::scalar(settings(), "SELECT COUNT(*) FROM Archives").toLongLong(); }

    // Null until open() is called.
    std::unique_ptr<FrmArchives> m_window;
};

TEST_P(ArchiveWindowTest, EachNodeListsOnlyItsOwnEntriesByNumber)
{
    FrmArchives& w = open();
    EXPECT_EQ(w.windowTitle(), "班级档案管理");
    EXPECT_EQ(list()->headerItem()->text(0), "档案编号");
    EXPECT_EQ(list()->headerItem()->text(1), "档案名称");
    // The root is already chosen when the window opens, without a click.
    EXPECT_EQ(tree()->selectedKey(), "a0");
    // The root comes again at the end, after two empty nodes, to show that an emptied list and
    // card fill again.
    const struct
    {
        const char* node;
        QStringList entries;
    } cases[] = {
        {"a0", {"R-1/规定甲", "R-2/规定乙"}},
        {"ad1", {"D-1/系档案"}},
        {"ac1", {"C-1/学生名单", "C-2/班会记录"}},
        {"ac2", {}},
        {"ad2", {}},
        {"a0", {"R-1/规定甲", "R-2/规定乙"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        clickNode(c.node);
        EXPECT_EQ(entries(), c.entries);
        // Drops anything said while choosing the node, so the texts below come from the three
        // presses alone, in their order.
        messages().clear();
        if (c.entries.isEmpty()) {
            EXPECT_EQ(card(), "|||||");
            EXPECT_FALSE(downloadShown());
            // With nothing listed the buttons still answer, each with its own notice, and no file
            // dialog or editor opens; none is scripted here.
            press("Lbl_Trans");
            press("cmdEdit");
            press("cmdDel");
            EXPECT_EQ(messages().texts(), (QStringList{"请先添加档案", "没有可修改的记录", "没有可删除的记录"}));
        } else {
            // The current entry and the highlighted one are separate states. Both are checked
            // because editing and deleting go by the highlight.
            EXPECT_EQ(list()->currentIndex(), 0);
            EXPECT_TRUE(list()->isHighlighted(0));
            // The part before the slash is the number, so "R-1/规定甲" gives "R-1".
            EXPECT_EQ(box("txtArcNo"), c.entries.first().section('/', 0, 0));
        }
    }
}

TEST_P(ArchiveWindowTest, TheCardShowsTheEntryAndTheLinkOnlyADocumentOfOneByteOrMore)
{
    open();
    EXPECT_EQ(card(), "R-1|规定甲||||");
    EXPECT_FALSE(downloadShown()) << "no document";
    EXPECT_TRUE(child<QPushButton>(m_window.get(), "Lbl_Trans")->isVisible());
    clickNode("ac1");
    EXPECT_EQ(card(), "C-1|学生名单||||");
    EXPECT_FALSE(downloadShown()) << "a document of 0 bytes is none";
    clickEntry(1);
    // The expected date goes through shortDateText, so the check does not fix the display format
    // by hand.
    EXPECT_EQ(card(),
              "C-2|班会记录|班会|" + qm::ui::shortDateText(QStringLiteral("2024-03-05")) + "|第一行\n第二行|备注");
    EXPECT_TRUE(downloadShown());
    // A keyboard move chooses as a click does.
    list()->setFocus();
    // Moves from C-2 up to C-1, whose 0-byte document must hide the link again.
    QTest::keyClick(list()->viewport(), Qt::Key_Up);
    EXPECT_EQ(box("txtArcNo"), "C-1");
    EXPECT_FALSE(downloadShown());
}

TEST_P(ArchiveWindowTest, AnUploadedDocumentDownloadsByteForByte)
{
    QTemporaryDir sources;
    QTemporaryDir targets;
    // Gives the empty class c2 one entry without a document. It has to be there before ac2 is
    // clicked, since that click fills the list.
    entry("c2a", "c2", "E-1", "空档案");
    open();
    clickNode("ac2");
    // The sizes of the pieces are the store's concern (ArchiveStoreTest); here what
    // the window says and shows.
    for (const qint64 n : {qint64(0), qint64(250)}) {
        SCOPED_TRACE(n);
        // New for each size, so its requests count from 0: the open dialog is request 0 and the
        // save dialog request 1.
        qmtest::ScriptedFileDialogs dialogs;
        // Blanks and Chinese characters in the name must survive storing and come back in the save
        // dialog.
        const QString name = QStringLiteral("班级 档案 %1.doc").arg(n);
        const QString source = sources.filePath(name);
        writeFile(source, randomBytes(n));
        messages().clear();
        dialogs.chooseNext(source);
        press("Lbl_Trans");
        ASSERT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.requests().at(0).mode, qm::ui::FileDialogMode::Open);
        EXPECT_EQ(dialogs.requests().at(0).fileName, "");
        EXPECT_EQ(dialogs.requests().at(0).filter, kUploadFilter);
        if (n == 0) {
            // An empty file is refused with its path: the entry keeps no document.
            EXPECT_EQ(messages().texts(), QStringList{source + "无内容或不存在!"});
            EXPECT_EQ(document("c2a"), QStringList{"-1|<null>"});
            EXPECT_FALSE(downloadShown());
            continue;
        }
        EXPECT_EQ(messages().texts(), QStringList{"上传成功！"});
        EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Information);
        // The stored name is the bare file name without its folder: "250|班级 档案 250.doc".
        EXPECT_EQ(document("c2a"), QStringList{QStringLiteral("%1|%2").arg(n).arg(name)});
        EXPECT_TRUE(downloadShown());

        messages().clear();
        const QString target = targets.filePath(QStringLiteral("下载 %1.doc").arg(n));
        // The old target has 550 bytes against 250 downloaded. Writing over it without truncating
        // would leave 300 bytes of x at the end, and the comparison would fail.
        writeFile(target, QByteArray(n + 300, 'x')); // replaced, not overwritten in part
        dialogs.chooseNext(target);
        press("Lbl_Download");
        ASSERT_EQ(dialogs.requests().size(), 2);
        EXPECT_EQ(dialogs.requests().at(1).mode, qm::ui::FileDialogMode::Save);
        EXPECT_EQ(dialogs.requests().at(1).fileName, name);
        EXPECT_EQ(dialogs.requests().at(1).filter, "所有文件(*.*)|*.*");
        EXPECT_EQ(messages().texts(), QStringList{"下载成功！"});
        EXPECT_TRUE(sameFiles(source, target));
        // Both files go, so that the check after the loop finds only strays, such as a temporary
        // file, hidden ones included.
        QFile::remove(source);
        QFile::remove(target);
    }
    // Nothing is left beside the downloads.
    EXPECT_TRUE(QDir(targets.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_P(ArchiveWindowTest, TheSaveDialogOffersOnlyTheStoredNameInTheLastDownloadFolder)
{
    // The remembered folder is not tied to one window, so an earlier download could still supply
    // it. The first round below expects bare names.
    qm::ui::forgetDownloadFolder();
    QTemporaryDir files;
    const QString folder = files.filePath(QStringLiteral("下载处"));
    ASSERT_TRUE(QDir().mkpath(folder));
    open();
    clickNode("ac1");
    clickEntry(1); // C-2, with a document of three bytes
    // Only what follows the last slash or backslash is offered, without leading dots and control
    // characters. So "..\..\evil.doc" gives "evil.doc" and "...隐藏.doc" gives "隐藏.doc", while ".."
    // and "目录/" leave nothing and the name is empty.
    const struct
    {
        QString docName;
        QString offered;
    } cases[] = {
        {"记录 一.doc", "记录 一.doc"},
        {"../../../../tmp/x/victim.txt", "victim.txt"},
        {"/etc/passwd", "passwd"},
        {"C:\\Users\\某人\\..\\报告.doc", "报告.doc"},
        {"..\\..\\evil.doc", "evil.doc"},
        {".bashrc", "bashrc"},
        {"...隐藏.doc", "隐藏.doc"},
        {QStringLiteral("行\n一\t二\x7f\u0085.doc"), "行一二.doc"},
        {"..", ""},
        {"目录/", ""},
    };
    // The same names run twice: first offered bare, then, after one completed download, joined to
    // that download's folder.
    for (const bool downloadedBefore : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.docName.toStdString() + (downloadedBefore ? " after a download" : ""));
            // Changed behind the open window and without choosing the entry again, so the offered
            // name must be read from the database when the button is pressed.
            qmtest::execute(settings(), "UPDATE Archives SET DocName = ? WHERE ID = 'c1b'", {c.docName});
            qmtest::ScriptedFileDialogs dialogs;
            // A cancelled dialog must not set the remembered folder, or the later cases of the
            // first round would no longer see bare names.
            dialogs.cancelNext();
            messages().clear();
            press("Lbl_Download");
            ASSERT_EQ(dialogs.requests().size(), 1);
            EXPECT_EQ(dialogs.requests().at(0).fileName,
                      downloadedBefore ? QDir(folder).filePath(c.offered) : c.offered);
            EXPECT_TRUE(messages().texts().isEmpty());
        }
        if (!downloadedBefore) {
            // A completed download remembers its folder for the next dialog.
            qmtest::ScriptedFileDialogs dialogs;
            dialogs.chooseNext(QDir(folder).filePath("下载.doc"));
            messages().clear();
            press("Lbl_Download");
            // An assertion, because the whole second round depends on this download having
            // completed.
            ASSERT_EQ(messages().texts(), QStringList{"下载成功！"});
        }
    }
    // A folder that is gone is not offered.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    qmtest::execute(settings(), "UPDATE Archives SET DocName = ? WHERE ID = 'c1b'", {"记录 一.doc"});
    qmtest::ScriptedFileDialogs dialogs;
    dialogs.cancelNext();
    press("Lbl_Download");
    ASSERT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(dialogs.requests().at(0).fileName, "记录 一.doc");
}

TEST_P(ArchiveWindowTest, CancellingWritesNothing)
{
    QTemporaryDir files;
    const QString source = files.filePath(QStringLiteral("新 文档.doc"));
    // 3 MB here and 2 MB for the downloads, so that the transfer is still under way when the
    // scripted progress cancels it.
    writeFile(source, randomBytes(qint64(3) * 1024 * 1024));
    const QString target = files.filePath(QStringLiteral("下载.doc"));
    open();
    clickNode("ac1");
    clickEntry(1); // C-2, with a document of three bytes
    // The uploads come first, while C-2 still has its three bytes. The download cases replace that
    // document with a larger one, and the expected size below follows from this.
    const struct
    {
        const char* what;
        bool upload;
        bool dialogCancelled; // otherwise the progress is cancelled half-way
    } cases[] = {
        {"open dialog", true, true},
        {"upload progress", true, false},
        {"save dialog", false, true},
        {"download progress", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qmtest::ScriptedFileDialogs dialogs;
        // Present in each case, but told to cancel only where the file dialog is answered with a
        // path.
        qmtest::ScriptedProgress progress;
        if (c.dialogCancelled) {
            dialogs.cancelNext();
        } else {
            dialogs.chooseNext(c.upload ? source : target);
            progress.cancelAt(1);
        }
        if (!c.upload)
            qmtest::execute(settings(), "UPDATE Archives SET Doc = ? WHERE ID = 'c1b'",
                            {randomBytes(qint64(2) * 1024 * 1024)});
        messages().clear();
        press(c.upload ? "Lbl_Trans" : "Lbl_Download");
        EXPECT_EQ(dialogs.requests().size(), 1);
        // Cancelling is silent: neither a success nor an error is shown.
        EXPECT_TRUE(messages().texts().isEmpty());
        // A cancelled upload keeps both the old bytes and the old name, and a cancelled download
        // leaves the 2097152 bytes as they were.
        EXPECT_EQ(document("c1b"),
                  QStringList{c.upload ? "3|记录 一.doc" : QStringLiteral("%1|记录 一.doc").arg(2 * 1024 * 1024)});
        EXPECT_FALSE(QFile::exists(target));
        // The source is the only file left in the folder, so a half-written download under a
        // temporary name would show up here too.
        EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"新 文档.doc"});
        EXPECT_TRUE(downloadShown());
    }
}

TEST_P(ArchiveWindowTest, AFailedTransferShowsTheStandardMessageAndNoSuccess)
{
    QTemporaryDir files;
    const QString source = files.filePath(QStringLiteral("文档.doc"));
    writeFile(source, "content");
    const QString missing = files.filePath(QStringLiteral("不存在.doc"));
    const QString target = files.filePath(QStringLiteral("下载.doc"));
    const QString fileWrite = qm::standardMessage(int(qm::ErrorCode::FileWriteFailed));
    const QString fileOpen = qm::standardMessage(int(qm::ErrorCode::FileOpenFailed));
    // The path is the scripted answer to the file dialog. /dev/full is the Linux device that opens
    // normally but refuses writes as if the disk were full, so it reaches the write error and not
    // the open error.
    const struct
    {
        const char* what;
        QString path;
        QString message;
        bool upload;
        bool deletedMeanwhile;
    } cases[] = {
        {"missing file", missing, missing + "无内容或不存在!", true, false},
        {"a folder as the file", files.path(), fileOpen, true, false},
        {"upload to a deleted entry", source, kGone, true, true},
        {"download of a deleted entry", target, kGone, false, true},
        {"a full disk", "/dev/full", fileWrite, false, false},
        {"a missing folder", files.filePath("无此文件夹/下载.doc"), fileOpen, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Inserted before open() so that the new window lists it. It is the only entry under ac2,
        // hence the empty card once it is deleted.
        qmtest::College(settings())
            .insert("Archives", {{"ID", "x1"},
                                 {"ClassID", "c2"},
                                 {"ArcNo", "X-1"},
                                 {"ArcName", "待删"},
                                 {"Doc", QByteArray(qsizetype(70) * 1024, 'd')},
                                 {"DocName", "旧.doc"}});
        open();
        clickNode("ac2");
        ASSERT_TRUE(downloadShown());
        qmtest::ScriptedFileDialogs dialogs;
        dialogs.chooseNext(c.path);
        // Deleted after listing and before the press, so the window still shows an entry whose row
        // is gone.
        if (c.deletedMeanwhile)
            qmtest::execute(settings(), "DELETE FROM Archives WHERE ID = 'x1'");
        // The download of a deleted entry fails before its save dialog.
        press(c.upload ? "Lbl_Trans" : "Lbl_Download");
        EXPECT_EQ(messages().texts(), QStringList{c.message});
        EXPECT_EQ(messages().shown().value(0).icon, qm::ui::Icon::Warning);
        EXPECT_FALSE(QFile::exists(target));
        // A vanished row also clears the card and the link; the other failures must leave the old
        // 71680 bytes and their name in place.
        if (c.deletedMeanwhile) {
            EXPECT_EQ(card(), "|||||");
            EXPECT_FALSE(downloadShown());
        } else {
            EXPECT_EQ(document("x1"), QStringList{QStringLiteral("%1|旧.doc").arg(70 * 1024)});
            EXPECT_TRUE(downloadShown());
        }
        // A failed download must not remove or replace the device it was pointed at.
        EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/full")).exists());
        // Frees the ID and the number for the next case; where the entry is already deleted it
        // does nothing.
        qmtest::execute(settings(), "DELETE FROM Archives WHERE ID = 'x1'");
    }
}

TEST_P(ArchiveWindowTest, TheEditorAddsUnderTheSelectedNodeAndTheBrowserShowsIt)
{
    open();
    clickNode("ac2");
    // Builds the handler that driveModal runs inside the open editor. The arguments are captured
    // by value because the handler runs after fill has returned, when references to them would
    // dangle.
    const auto fill = [&](const QString& no, const QString& name, bool date, QStringList* notices = nullptr,
                          QString* focus = nullptr) {
        return [&, no, name, date, notices, focus](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "编辑档案");
            EXPECT_EQ(d.objectName(), "FrmArchivesUpdate");
            EXPECT_FALSE(child<qm::ui::DatePick>(&d, "DtDate")->hasDate());
            qmtest::setBox(&d, "txtArcNo", no);
            qmtest::setBox(&d, "txtArcName", name);
            qmtest::setBox(&d, "txtKeyword", "关键");
            qmtest::setBox(&d, "txtContent", "内容\n两行");
            if (date)
                child<qm::ui::DatePick>(&d, "DtDate")->setDate(QDate(2024, 9, 1));
            // Cleared just before OK, so the notices are only what OK itself says.
            messages().clear();
            QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
            if (notices)
                *notices = messages().texts();
            if (focus && d.focusWidget())
                *focus = d.focusWidget()->objectName();
        };
    };
    // Refused: nothing is written and the dialog stays open with the focus in the box.
    const struct
    {
        QString no, name, notice, focus;
    } refused[] = {
        {"   ", "名称", "请输入档案编号", "txtArcNo"},
        {"N-1", " \t ", "请输入档案名称", "txtArcName"},
        {"c-2", "名称", "档案编号 c-2 已经存在", "txtArcNo"}, // filed under 软件1班, in capitals
        {"r-1", "名称", "档案编号 r-1 已经存在", "txtArcNo"}, // filed under the root
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.notice.toStdString());
        QStringList notices;
        QString focus;
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); }, fill(r.no, r.name, false, &notices, &focus)));
        EXPECT_EQ(notices, QStringList{r.notice});
        EXPECT_EQ(focus, r.focus);
        // Still the five shared entries.
        EXPECT_EQ(count(), 5);
        EXPECT_TRUE(entries().isEmpty());
    }

    // A class another user deleted meanwhile gets nothing filed under it.
    {
        QStringList notices;
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                       [&](QDialog& d) {
                                           // The class goes after the editor has opened and before
                                           // OK is pressed, then comes back under the same ID so
                                           // that the node ac2 serves the steps below.
                                           qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = 'c2'");
                                           fill("N-0", "孤儿", false, &notices)(d);
                                           qmtest::College(settings()).cls("c2", "软件2班", "d1");
                                       }));
        EXPECT_EQ(notices, QStringList{kGone});
        EXPECT_EQ(count(), 5);
    }

    // Stored as typed, blanks included; no date is null; listed, chosen and shown.
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); }, fill(" N-1 ", "新档案", false)));
    // The blanks around N-1 stay although a number of blanks alone is refused. The untouched memo
    // is stored as empty text, while the unset date is null.
    EXPECT_EQ(stored("ArcNo = ' N-1 '"), QStringList{"c2| N-1 |新档案|关键|<null>|内容\n两行|"});
    EXPECT_EQ(entries(), QStringList{" N-1 /新档案"});
    EXPECT_TRUE(list()->isHighlighted(0));
    EXPECT_EQ(card(), " N-1 |新档案|关键||内容\n两行|");
    EXPECT_FALSE(downloadShown());
    // The ID is looked up by number because the editor assigned it.
    EXPECT_EQ(document(qmtest::scalar(settings(), "SELECT ID FROM Archives WHERE ArcNo = ' N-1 '").toString()),
              QStringList{"-1|<null>"});

    // Under the root, with a date; the new entry comes last until the next choice.
    clickNode("a0");
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); }, fill("A-0", "根档案", true)));
    // Entries of the root node a0 are stored with ClassID 0.
    EXPECT_EQ(stored("ArcNo = 'A-0'"), QStringList{"0|A-0|根档案|关键|2024-09-01|内容\n两行|"});
    EXPECT_EQ(entries(), (QStringList{"R-1/规定甲", "R-2/规定乙", "A-0/根档案"}));
    // By number A-0 belongs before R-1, but the new entry is appended and chosen at index 2.
    // Leaving the node and returning loads the list again in order.
    EXPECT_EQ(list()->currentIndex(), 2);
    EXPECT_TRUE(list()->isHighlighted(2));
    EXPECT_EQ(box("txtDate"), qm::ui::shortDateText(QStringLiteral("2024-09-01")));
    clickNode("ac2");
    clickNode("a0");
    EXPECT_EQ(entries(), (QStringList{"A-0/根档案", "R-1/规定甲", "R-2/规定乙"}));
}

TEST_P(ArchiveWindowTest, TheEditorOpensOnTheNumberAndTabFollowsTheCard)
{
    // Built directly, without the archive window: adding under class "0", the root, with no entry
    // ID.
    FrmArchivesUpdate d(qm::ui::EditorMode::Add, QStringLiteral("0"), QString());
    d.show();
    d.activateWindow();
    // Focus is settled only in an active window, so the checks below would mean nothing without
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    ASSERT_NE(d.focusWidget(), nullptr);
    EXPECT_EQ(d.focusWidget()->objectName(), "txtArcNo");
    // The focus chain, each stop named by the box or button it belongs to.
    const QList<QWidget*> stops = {child<QWidget>(&d, "txtArcNo"),   child<QWidget>(&d, "txtArcName"),
                                   child<QWidget>(&d, "txtKeyword"), child<QWidget>(&d, "DtDate"),
                                   child<QWidget>(&d, "txtContent"), child<QWidget>(&d, "txtMemo"),
                                   child<QWidget>(&d, "cmdOk"),      child<QWidget>(&d, "cmdCancel")};
    QStringList chain;
    // The chain is circular, so the walk starts after the dialog and ends on reaching it again.
    for (QWidget* w = d.nextInFocusChain(); w != &d; w = w->nextInFocusChain()) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        // A control such as the date box may take the focus in an inner widget, so that widget is
        // credited to the stop that contains it. Several in a row count as one stop.
        for (QWidget* stop : stops)
            if ((stop == w || stop->isAncestorOf(w)) && (chain.isEmpty() || chain.last() != stop->objectName()))
                chain << stop->objectName();
    }
    EXPECT_EQ(chain, (QStringList{"txtArcNo", "txtArcName", "txtKeyword", "DtDate", "txtContent", "txtMemo", "cmdOk",
                                  "cmdCancel"}));
}

TEST_P(ArchiveWindowTest, TheEditorChangesTheChosenEntry)
{
    open();
    clickNode("ac1");
    clickEntry(1); // C-2
    // What the editor showed when it last opened; each opening overwrites it.
    struct Opened
    {
        QString no, name, keyword, content, memo;
        QVariant date;
    } opened;
    const auto change = [&](const QString& no, bool clearDate, QStringList* notices = nullptr) {
        return [&, no, clearDate, notices](QDialog& d) {
            // Read before the boxes are changed below.
            opened = {qmtest::boxText(&d, "txtArcNo"),   qmtest::boxText(&d, "txtArcName"),
                      qmtest::boxText(&d, "txtKeyword"), qmtest::boxText(&d, "txtContent"),
                      qmtest::boxText(&d, "txtMemo"),    child<qm::ui::DatePick>(&d, "DtDate")->storedText()};
            qmtest::setBox(&d, "txtArcNo", no);
            qmtest::setBox(&d, "txtArcName", "改名");
            if (clearDate)
                child<qm::ui::DatePick>(&d, "DtDate")->clear();
            messages().clear();
            QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
            if (notices)
                *notices = messages().texts();
        };
    };
    // Another entry's number, in any case and under any node, is refused.
    for (const QString& taken : {QStringLiteral("C-1"), QStringLiteral("d-1"), QStringLiteral("R-2")}) {
        QStringList notices;
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); }, change(taken, false, &notices)));
        EXPECT_EQ(notices, QStringList{"档案编号 " + taken + " 已经存在"});
    }
    // Holds the third opening, after two refused saves under the name 改名. The old name shows that
    // nothing of them was kept.
    EXPECT_EQ(opened.no + "|" + opened.name + "|" + opened.keyword + "|" + opened.content + "|" + opened.memo,
              "C-2|班会记录|班会|第一行\n第二行|备注");
    EXPECT_EQ(opened.date, "2024-03-05");
    EXPECT_EQ(stored("ID = 'c1b'"), QStringList{"c1|C-2|班会记录|班会|2024-03-05|第一行\n第二行|备注"});

    // Its own number in other letters is saved; the document stays.
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); }, change("c-2", true)));
    EXPECT_EQ(stored("ID = 'c1b'"), QStringList{"c1|c-2|改名|班会|<null>|第一行\n第二行|备注"});
    // Saving the fields must not touch the document or its name.
    EXPECT_EQ(document("c1b"), QStringList{"3|记录 一.doc"});
    EXPECT_EQ(entries(), (QStringList{"C-1/学生名单", "c-2/改名"}));
    EXPECT_EQ(card(), "c-2|改名|班会||第一行\n第二行|备注");
    EXPECT_TRUE(downloadShown());

    // Deleted by another user while the editor is open: the standard message, the
    // editor stays open, nothing is written.
    QStringList notices;
    bool stillOpen = false;
    EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                   [&](QDialog& d) {
                                       // The row vanishes after the editor has loaded it and
                                       // before OK, so the save itself has to notice.
                                       qmtest::execute(settings(), "DELETE FROM Archives WHERE ID = 'c1b'");
                                       change("G-2", false, &notices)(d);
                                       // Read inside the handler, while the dialog still exists.
                                       stillOpen = d.isVisible();
                                   }));
    EXPECT_EQ(notices, QStringList{kGone});
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(stored("ArcNo = 'G-2'").isEmpty());

    // An entry another user deleted meanwhile does not open.
    messages().clear();
    qmtest::execute(settings(), "DELETE FROM Archives WHERE ID = 'c1b'");
    // The window still has the entry highlighted, so cmdEdit must look the row up again and give
    // the message before any dialog appears; driveModal then returns false.
    EXPECT_FALSE(qmtest::driveModal([&] { press("cmdEdit"); }, [](QDialog&) {}));
    EXPECT_EQ(messages().texts(), QStringList{kGone});

    // Not chosen: the notice instead of the editor.
    messages().clear();
    // Only the highlight is taken away, and the entry stays current. Editing and deleting must
    // both refuse on the missing highlight.
    list()->setHighlighted(list()->currentIndex(), false);
    press("cmdEdit");
    press("cmdDel");
    EXPECT_EQ(messages().texts(), (QStringList{"请选择要修改的记录", "请选择要删除的记录"}));
}

TEST_P(ArchiveWindowTest, DeletingAsksFirstAndShowsTheEntryInItsPlace)
{
    open();
    clickNode("ac1");
    // Answers are queued before the press, because the question is asked and answered within the
    // click.
    messages().answerNext(qm::ui::Answer::No);
    press("cmdDel");
    EXPECT_EQ(messages().texts(), QStringList{"确实要删除当前档案吗？"});
    EXPECT_EQ(messages().shown().first().icon, qm::ui::Icon::Question);
    EXPECT_EQ(count(), 5);

    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdDel");
    EXPECT_TRUE(document("c1a").isEmpty());
    // C-2 moves up into the place of the deleted C-1 and is chosen, with its card and link shown.
    EXPECT_EQ(entries(), QStringList{"C-2/班会记录"});
    EXPECT_TRUE(list()->isHighlighted(0));
    EXPECT_EQ(box("txtArcNo"), "C-2");
    EXPECT_TRUE(downloadShown());

    messages().answerNext(qm::ui::Answer::Yes);
    press("cmdDel");
    EXPECT_TRUE(document("c1b").isEmpty());
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(card(), "|||||");
    EXPECT_FALSE(downloadShown());
    // R-1, R-2 and D-1 remain; nothing outside the class was deleted.
    EXPECT_EQ(count(), 3);
}

// 打印 and 导出到Excel of the list (reports/GridOutput): every entry of the chosen
// node with all six fields under the card's captions, in the list's order.
TEST_P(ArchiveWindowTest, TheListPrintsAndExportsWithEveryField)
{
    open();
    clickNode("ac1");
    const QStringList captions{"档案编号", "档案名称", "关键字", "制定日期", "主要内容", "备注"};
    const auto printed = qm::reports::readPrintedTable(m_window->listRows(), "t");
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->captions, captions);
    ASSERT_EQ(printed->rows.size(), 2);
    EXPECT_EQ(printed->rows.at(0).first(), "C-1");
    // The date is printed in its stored form, not in the display form of the card.
    EXPECT_EQ(printed->rows.at(1).join("|"), "C-2|班会记录|班会|2024-03-05|第一行\n第二行|备注");

    QTemporaryDir dir;
    qmtest::ScriptedFileDialogs files;
    files.chooseNext(dir.filePath("a.xlsx"));
    // Looked up as QAbstractButton and not through press(), which finds only a QPushButton.
    QTest::mouseClick(child<QAbstractButton>(m_window.get(), "cmdStuExport"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{"导出成功！"});
    ASSERT_EQ(files.requests().size(), 1);
    // The suggested name is the window title followed by the chosen node's name in full-width
    // brackets.
    EXPECT_EQ(files.requests().first().fileName, "班级档案管理（软件1班）.xlsx");
    EXPECT_TRUE(QFileInfo(dir.filePath("a.xlsx")).size() > 0);
    EXPECT_TRUE(child<QAbstractButton>(m_window.get(), "cmdPrint")->toolTip().contains("Ctrl+P"));

    // A node without entries says so.
    messages().clear();
    clickNode("ac2");
    QTest::mouseClick(child<QAbstractButton>(m_window.get(), "cmdStuExport"), Qt::LeftButton);
    EXPECT_EQ(messages().texts(), QStringList{"没有可导出的数据"});
}

// Runs each test above once on SQLite and once on PostgreSQL, with the backend in the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
