// 操作日志 offscreen: the filters, the order, the pages read as the grid scrolls and
// the detail pane's marks; and the menu entry for the administrator alone.

#include "app/FrmMain.h"
#include "changelog/ChangeLogModel.h"
#include "changelog/ChangeLogStore.h"
#include "changelog/FrmChangeLog.h"
#include "domain/Session.h"
#include "query/WorkbookReader.h"
#include "support/Seams.h"
#include "support/WindowTest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using qmtest::Db;

namespace {

// Fixture whose log holds four entries, one per table, on four different days. The tests count on
// the newest-first order of their row ids, T2, f1, s9, c1, so a new entry here shifts the row
// numbers and totals they expect.
class ChangeLogWindowTest : public qmtest::CollegeSessionTest
{
protected:
    void SetUp() override
    {
        CollegeSessionTest::SetUp();
        // A skip or fatal failure raised in the base SetUp only leaves that function, so it has to
        // be asked for here before the database is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Local noon of each day, so that the day is the same in local time and in the filter.
        const auto at = [](const char* day) {
            return qm::changeLogTime(QDateTime(QDate::fromString(QString::fromLatin1(day), Qt::ISODate), QTime(12, 0)));
        };
        // Listed oldest first, the reverse of what the window shows. "teacher1" and "Teacher1"
        // differ on purpose, for the user filter; a null `before` stands for an added row and a
        // null `after` for a deleted one.
        const struct
        {
            const char* day;
            const char* user;
            const char* table;
            const char* row;
            const char* action;
            const char* before;
            const char* after;
        } entries[] = {
            {"2024-03-01", "teacher1", "Classes", "c1", "change", R"({"ClassName":"软件1班"})",
             R"({"ClassName":"软件一班"})"},
            {"2024-03-02", "teacher2", "students", "s9", "change", R"({"Memo":null,"StuName":"张三"})",
             R"({"Memo":"说\"好\"","StuName":"张叁"})"},
            {"2024-03-05", "Teacher1", "Family", "f1", "delete", R"({"Name":"赵父"})", nullptr},
            {"2024-04-01", "admin", "Users", "T2", "add", nullptr, R"({"UserName":"老师","UserNo":"T2"})"},
        };
        // A null pointer is bound as an invalid QVariant, which the database stores as NULL and
        // not as an empty string.
        for (const auto& e : entries)
            qmtest::execute(settings(),
                            QStringLiteral("INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action, "
                                           "BeforeValues, AfterValues) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                            {at(e.day), e.user, e.table, e.row, e.action,
                             e.before ? QVariant(QString::fromUtf8(e.before)) : QVariant(),
                             e.after ? QVariant(QString::fromUtf8(e.after)) : QVariant()});
    }

    // Row ids of the rows the model has loaded so far, top to bottom; it fetches no further page,
    // which is enough for the fixture's four entries.
    static QStringList listed(FrmChangeLog& w)
    {
        QStringList out;
        for (int r = 0; r < w.model().rowCount(); ++r)
            out << w.model().entry(r)->rowId;
        return out;
    }
};

TEST_P(ChangeLogWindowTest, FiltersListTheMatchingEntriesNewestFirst)
{
    FrmChangeLog w;
    // No query has been asked for yet: the window lists the whole log as soon as it is built.
    EXPECT_EQ(listed(w), (QStringList{"T2", "f1", "s9", "c1"}));
    // Each case gives a value for every filter, so nothing set by one case narrows the next. A
    // null `from` leaves the date filter off.
    const struct
    {
        const char* what;
        const char* from;
        const char* to;
        const char* user;
        int table; // index in the table box; 0 is every table
        const char* text;
        QStringList rows;
    } cases[] = {
        {"every entry", nullptr, nullptr, "", 0, "", {"T2", "f1", "s9", "c1"}},
        {"a date range, both days included", "2024-03-02", "2024-03-05", "", 0, "", {"f1", "s9"}},
        {"one day", "2024-03-01", "2024-03-01", "", 0, "", {"c1"}},
        {"a user, in any letter case", nullptr, nullptr, "TEACHER1", 0, "", {"f1", "c1"}},
        {"a table", nullptr, nullptr, "", 2, "", {"s9"}},
        {"text before or after", nullptr, nullptr, "", 0, "软件", {"c1"}},
        {"text with a quote", nullptr, nullptr, "", 0, "说\"好", {"s9"}},
        {"text of a deleted row", nullptr, nullptr, "", 0, "赵父", {"f1"}},
        {"all together", "2024-01-01", "2024-12-31", "teacher2", 2, "张", {"s9"}},
        {"nothing matches", nullptr, nullptr, "nobody", 0, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The date boxes keep the last case's days when this is unticked. The TEACHER1 case runs
        // with both still at 2024-03-01 and yet expects f1 of 2024-03-05, so an unticked box must
        // make the query ignore them.
        qmtest::child<QCheckBox>(&w, "chkDate")->setChecked(c.from != nullptr);
        if (c.from) {
            qmtest::child<QDateEdit>(&w, "dtFrom")
                ->setDate(QDate::fromString(QString::fromLatin1(c.from), Qt::ISODate));
            qmtest::child<QDateEdit>(&w, "dtTo")->setDate(QDate::fromString(QString::fromLatin1(c.to), Qt::ISODate));
        }
        qmtest::child<QComboBox>(&w, "cboUser")->setEditText(QString::fromUtf8(c.user));
        qmtest::child<QComboBox>(&w, "cboTable")->setCurrentIndex(c.table);
        // The search text is what a user would type, while the log stores JSON: 说"好 has to find
        // s9, whose stored value has a backslash before that quote.
        qmtest::child<QLineEdit>(&w, "txtText")->setText(QString::fromUtf8(c.text));
        w.onQuery();
        EXPECT_EQ(listed(w), c.rows);
    }
    // Even the last case, which lists nothing, brings up no message.
    EXPECT_EQ(messages().last(), QString());
}

TEST_P(ChangeLogWindowTest, TheDetailShowsBeforeAndAfterWithTheChangedFieldsMarked)
{
    FrmChangeLog w;
    auto* grid = qmtest::child<QTableView>(&w, "grdLog");
    auto* detail = qmtest::child<QTableWidget>(&w, "grdDetail");
    // Row 2 because T2 and f1 are newer. Selecting the row is what fills the detail pane.
    grid->selectRow(2); // s9
    // One row per field, Memo then StuName. This is an ASSERT because item() returns null for a
    // row that isn't there, and the lines below dereference it.
    ASSERT_EQ(detail->rowCount(), 2);
    // Column 1 holds the value before and column 2 the value after; a JSON null shows as empty
    // text.
    EXPECT_EQ(detail->item(0, 1)->text(), QString());
    EXPECT_EQ(detail->item(0, 2)->text(), QStringLiteral("说\"好\""));
    EXPECT_EQ(detail->item(1, 1)->text(), QStringLiteral("张三"));
    EXPECT_EQ(detail->item(1, 2)->text(), QStringLiteral("张叁"));
    EXPECT_TRUE(FrmChangeLog::isMarked(*detail, 0));
    EXPECT_TRUE(FrmChangeLog::isMarked(*detail, 1));
    // The time is shown in local time.
    EXPECT_EQ(w.model().data(w.model().index(2, 0), Qt::DisplayRole).toString(),
              QStringLiteral("2024-03-02 12:00:00.000"));
}

// The detail pane and the grid name a field by the caption the windows show it under,
// whatever the letter case of the table and the column, and by its column's name when
// no window gives it one; the changed fields stay marked.
TEST_P(ChangeLogWindowTest, TheDetailNamesTheFieldsByTheirCaptions)
{
    // A field expected with "● " differs between the two sides, or exists on one side only. In the
    // last case t-s9 goes from null to 1 and is marked, while term is equal on both sides and is
    // listed bare.
    const struct
    {
        const char* table;
        const char* before;
        const char* after;
        QStringList fields; // the detail's first column, top to bottom
    } cases[] = {
        {"students", R"({"Mobile":"139","StuNo":"9"})", R"({"Mobile":"138","StuNo":"09"})", {"● 移动电话", "● 学号"}},
        {"STUDENTS", R"({"stuname":"张三"})", R"({"stuname":"张叁"})", {"● 姓名"}},
        {"students", nullptr, R"({"ClassID":"c1","PhotoSize":12})", {"● ClassID", "● PhotoSize"}},
        {"Family", R"({"Relationship":"父"})", R"({"Relationship":"父亲"})", {"● 与本人关系"}},
        {"Score", R"({"SMoralPer":30})", R"({"SMoralPer":40})", {"● 德育所占比例"}},
        {"Archives", R"({"Keyword":"a","Memo":"b"})", nullptr, {"● 关键字", "● 备注"}},
        {"Prize", R"({"PReason":"竞赛"})", R"({"PReason":"竞赛一等奖"})", {"● 奖励原因"}},
        {"Grade", R"({"GName":"CET-4"})", R"({"GName":"CET-6"})", {"● 考工考级名称"}},
        {"Classes", R"({"ClassName":"软件1班"})", R"({"ClassName":"软件一班"})", {"● ClassName"}},
        {"Score", R"({"t-s9":null,"term":"2023-2024 1"})", R"({"t-s9":1,"term":"2023-2024 1"})", {"● t-s9", "term"}},
    };
    FrmChangeLog w;
    auto* detail = qmtest::child<QTableWidget>(&w, "grdDetail");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + (c.after ? c.after : c.before));
        // Leaves the entry inserted next as the only one, so it is row 0 of the grid in every
        // case.
        qmtest::execute(settings(), QStringLiteral("DELETE FROM ChangeLog"));
        qmtest::execute(settings(),
                        QStringLiteral("INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action, "
                                       "BeforeValues, AfterValues) VALUES ('2024-03-01T04:00:00.000Z', 'admin', ?, "
                                       "'r1', 'change', ?, ?)"),
                        {QString::fromLatin1(c.table), c.before ? QVariant(QString::fromUtf8(c.before)) : QVariant(),
                         c.after ? QVariant(QString::fromUtf8(c.after)) : QVariant()});
        // Nothing is selected by hand after this, so the query itself must bring the first entry
        // into the detail pane.
        w.onQuery();
        QStringList fields;
        for (int r = 0; r < detail->rowCount(); ++r) {
            fields << detail->item(r, 0)->text();
            // The mark and the text prefix must agree on each row, changed or not.
            EXPECT_EQ(FrmChangeLog::isMarked(*detail, r), fields.last().startsWith(QStringLiteral("● ")));
        }
        EXPECT_EQ(fields, c.fields);
        // The grid's 字段 names them alike.
        fields.replaceInStrings(QStringLiteral("● "), QString());
        // Column 5 lists unchanged fields too: the last case gives "t-s9, term".
        EXPECT_EQ(w.model().data(w.model().index(0, 5), Qt::DisplayRole).toString(), fields.join(QStringLiteral(", ")));
    }
}

TEST_P(ChangeLogWindowTest, PagesAreReadAsTheGridScrolls)
{
    // All 450 entries share one time, later than the fixture's, so they come first and time alone
    // can't order them among themselves.
    const QString insert = QStringLiteral(
        "INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action) VALUES (?, 'bulk', 'Prize', ?, 'add')");
    qm::Connection& c = conn();
    c.beginTrans();
    for (int i = 0; i < 450; ++i)
        c.execute(insert, {QStringLiteral("2025-01-01T00:00:00.000Z"), QString::number(i)});
    c.commitTrans();
    FrmChangeLog w;
    EXPECT_EQ(w.model().rowCount(), ChangeLogModel::kPageSize);
    // Among equal times the entry inserted last comes first, here i = 449.
    EXPECT_EQ(w.model().entry(0)->rowId, QStringLiteral("449"));
    QStringList seen;
    // Asks for page after page as a view does when scrolled to its end; the invalid index is the
    // root of a flat model.
    while (w.model().canFetchMore({}))
        w.model().fetchMore({});
    for (int r = 0; r < w.model().rowCount(); ++r)
        seen << w.model().entry(r)->rowId;
    EXPECT_EQ(seen.size(), 454);
    // Row n holds 449 - n, so row 448 is "1" and row 449 is "0"; the four fixture entries follow
    // from row 450.
    EXPECT_EQ(seen.mid(448, 6), (QStringList{"1", "0", "T2", "f1", "s9", "c1"}));
    // removeDuplicates returns how many it removed. With the total of 454, zero shows that no
    // entry was repeated or dropped where two pages meet.
    EXPECT_EQ(seen.removeDuplicates(), 0);
}

// 导出 writes the listed entries, newest first, through the program's one export.
TEST_P(ChangeLogWindowTest, TheExportWritesTheFilteredEntries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.xlsx"));
    qmtest::ScriptedFileDialogs dialogs;
    // The answer must be queued before the export button is clicked, since the click opens the
    // file dialog.
    dialogs.chooseNext(path);
    FrmChangeLog w;
    qmtest::child<QComboBox>(&w, "cboUser")->setEditText(QStringLiteral("teacher1"));
    w.onQuery();
    qmtest::child<QPushButton>(&w, "cmdExport")->click();
    EXPECT_EQ(messages().last(), QStringLiteral("导出成功！"));
    QString error;
    const std::optional<qmtest::Workbook> book = qmtest::readWorkbook(path, &error);
    ASSERT_TRUE(book) << error.toStdString();
    // A heading row and the two entries of teacher1: f1 in row 2, then the older c1 in row 3.
    EXPECT_EQ(book->rows, 3);
    EXPECT_EQ(book->cells.value("A1").value.toString(), QStringLiteral("时间（UTC）"));
    // The user number is written as the log stores it, not as it was typed in the filter.
    EXPECT_EQ(book->cells.value("B2").value.toString(), QStringLiteral("Teacher1"));
    EXPECT_EQ(book->cells.value("E2").value.toString(), QStringLiteral("delete"));
    EXPECT_EQ(book->cells.value("D3").value.toString(), QStringLiteral("c1"));
    EXPECT_EQ(book->cells.value("G3").value.toString(), QStringLiteral(R"({"ClassName":"软件一班"})"));
}

TEST_P(ChangeLogWindowTest, TheMenuEntryIsForTheAdministratorAlone)
{
    // The current user is global state, put back at the end for whatever runs next in this
    // process.
    const QString keep = qm::session::CurUserNo;
    for (const auto& [user, enabled] : {std::pair{"Admin", true}, std::pair{"teacher1", false}}) {
        SCOPED_TRACE(user);
        qm::session::CurUserNo = QString::fromLatin1(user);
        // Built after the user is set, and anew for each user, so that the menu is made for that
        // user.
        FrmMain frame;
        frame.registerWindow(QStringLiteral("mnu6_3"), [] { return new FrmChangeLog; });
        QAction* entry = frame.findChild<QAction*>(QStringLiteral("mnu6_3"));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), QStringLiteral("操作日志"));
        EXPECT_EQ(entry->isEnabled(), enabled);
        // Runs the command by its name, without the menu action, so a disabled entry alone
        // wouldn't be enough: for teacher1 the command must open no window either.
        frame.runCommand(QStringLiteral("mnu6_3"));
        EXPECT_EQ(frame.childWindow(QStringLiteral("mnu6_3")) != nullptr, enabled);
    }
    qm::session::CurUserNo = keep;
}

INSTANTIATE_TEST_SUITE_P(Backends, ChangeLogWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
