// The three record windows (prizes, punishments, certifications) and their
// editor: every case runs once for each of the three kinds.

#include "controls/DatePick.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/RecordGrid.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "data/RecordsetModel.h"
#include "domain/Session.h"
#include "records/FrmRecord.h"
#include "records/RecordRows.h"
#include "records/RecordStore.h"
#include "session/Guard.h"
#include "support/College.h"
#include "support/Gestures.h"
#include "support/WindowTest.h"

#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using qm::records::RecordKind;
using qmtest::child;
using qmtest::Db;

namespace {

const RecordKind* const kKinds[] = {&qm::records::kPrizeKind, &qm::records::kPunishKind, &qm::records::kGradeKind};

const QString kGone = qm::standardMessage(int(qm::ErrorCode::RowNotFound));

QString today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// On the small college, per kind: 张三 ("9", s9) has three records (one without a
// date), 李四 ("10", s10) two (the college's own, undated, and one more), 王五
// ("A01") none, 赵六 ("B01", class 软件2班) the college's own; one record belongs to
// no student.
class RecordWindowTest : public qmtest::CollegeSessionTest
{
protected:
    void fill(qmtest::College& college) override
    {
        for (const RecordKind* kind : kKinds)
            qmtest::putRecords(college, *kind, QString(kind->table) + "-");
    }

    void TearDown() override
    {
        m_window.reset();
        CollegeSessionTest::TearDown();
    }

    FrmRecord& open(const RecordKind& kind)
    {
        messages().clear();
        m_window = std::make_unique<FrmRecord>(kind);
        m_window->show();
        return *m_window;
    }

    qm::ui::KeyedTree* tree() { return child<qm::ui::KeyedTree>(m_window.get(), "TreeView1"); }
    qm::ui::KeyedList* list() { return child<qm::ui::KeyedList>(m_window.get(), "ListView1"); }
    qm::ui::RecordGrid* grid() { return child<qm::ui::RecordGrid>(m_window.get(), "DataGrid1"); }
    void press(const char* button) { QTest::mouseClick(child<QPushButton>(m_window.get(), button), Qt::LeftButton); }
    void clickNode(const QString& key) { qmtest::clickNode(*tree(), key); }
    void clickEntry(int index) { qmtest::clickEntry(*list(), index); }

    // The grid's rows as shown, cells joined by "|".
    QStringList gridRows() { return qmtest::modelRows(*grid()->model()); }
    QStringList captions()
    {
        QStringList out;
        for (int c = 0; c < grid()->model()->columnCount(); ++c)
            out << grid()->model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    QStringList entries() { return qmtest::listEntries(*list()); }
    // The notices of 添加, 修改 and 删除 pressed in turn (a question is answered No).
    QStringList buttonNotices()
    {
        messages().clear();
        for (const char* b : {"cmdAdd", "cmdEdit", "cmdDel"})
            press(b);
        return messages().texts();
    }
    // A stored record as "date|text|text", null shown as "<null>"; "N rows" unless one.
    QString stored(const RecordKind& kind, const QString& where, const QVariantList& params = {})
    {
        const QStringList all =
            qmtest::joinedRows(settings(),
                               QStringLiteral("SELECT %1, %2, %3 FROM %4 WHERE ")
                                       .arg(kind.dateColumn(), kind.textColumn(0), kind.textColumn(1), kind.table) +
                                   where,
                               params);
        return all.size() == 1 ? all.first() : QStringLiteral("%1 rows").arg(all.size());
    }
    qint64 count(const RecordKind& kind)
    {
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(kind.table)).toLongLong();
    }
    static QString ownText(const RecordKind& kind) { return kind.table == QLatin1String("Grade") ? "CET-4" : "x"; }

    std::unique_ptr<FrmRecord> m_window;
};

TEST_P(RecordWindowTest, WithoutStudentsTheGridShowsItsCaptionsAndEveryButtonSaysWhy)
{
    const QStringList notices{"没有学生记录", "没有可修改的记录", "没有可删除的记录"};
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        FrmRecord& w = open(*kind);
        EXPECT_EQ(w.objectName(), kind->window);
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(kind->caption));
        EXPECT_EQ(w.records().objectName(), kind->resultSet);
        EXPECT_EQ(tree()->selectedKey(), "a0");
        QStringList expectedCaptions;
        for (const auto& c : kind->grid)
            expectedCaptions << QString::fromUtf8(c.caption);
        // The root (no student is filed under it) and a department without classes.
        for (const char* node : {"a0", "ad2"}) {
            SCOPED_TRACE(node);
            clickNode(node);
            EXPECT_EQ(list()->count(), 0);
            EXPECT_EQ(captions(), expectedCaptions);
            EXPECT_TRUE(gridRows().isEmpty());
            EXPECT_EQ(buttonNotices(), notices);
            EXPECT_EQ(messages().shown().value(0).icon, qm::ui::Icon::Warning);
        }
    }
}

TEST_P(RecordWindowTest, AClassShowsEveryStudentsRecordsByNumberAndNewestFirst)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        open(*kind);
        clickNode("ac1");
        EXPECT_EQ(entries(), (QStringList{"<全部>/", "10/李四", "9/张三", "A01/王五"}));
        EXPECT_EQ(list()->currentIndex(), 0);
        // Undated records after the dated ones; the record of no student not at all.
        EXPECT_EQ(gridRows(), (QStringList{"李四|2023-09-01|九月|", "李四||" + ownText(*kind) + "|",
                                           "张三|2024-05-01|五月|", "张三|2024-01-01|一月|甲", "张三||无日期|"}));
        messages().clear();
        press("cmdAdd");
        EXPECT_EQ(messages().texts(), QStringList{"请选择一个学生"});

        // A student without records: captions only, and nothing to change or delete.
        clickEntry(3);
        EXPECT_TRUE(gridRows().isEmpty());
        messages().clear();
        press("cmdEdit");
        press("cmdDel");
        EXPECT_EQ(messages().texts(), (QStringList{"没有可修改的记录", "没有可删除的记录"}));

        // A keyboard move chooses as a click does.
        list()->setFocus();
        QTest::keyClick(list()->viewport(), Qt::Key_Up);
        EXPECT_EQ(gridRows(), (QStringList{"张三|2024-05-01|五月|", "张三|2024-01-01|一月|甲", "张三||无日期|"}));
        tree()->setFocus();
        QTest::keyClick(tree()->viewport(), Qt::Key_Down);
        EXPECT_EQ(tree()->selectedKey(), "ac2");
        EXPECT_EQ(gridRows(), (QStringList{"赵六||" + ownText(*kind) + "|"}));
    }
}

TEST_P(RecordWindowTest, WhatTheEditorStoresShowsInTheGridAtOnce)
{
    const QString first = QStringLiteral("引号'\"、百分号 100% 和 😀 ") + QString(4000, QChar(u'长'));
    const QString second = QStringLiteral("  前后有空格  ");
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        open(*kind);
        clickNode("ac1");
        clickEntry(2); // 张三
        // Stored by another user after the grid was read: not shown until the next choice.
        qmtest::College(settings())
            .insert(kind->table, {{"ID", "later"}, {"StuID", "s9"}, {kind->textColumn(0), "后来"}});

        struct Opened
        {
            QString title, name, first, second;
            bool nameEnabled = true;
            QVariant date;
        } opened;
        const auto fill = [&](const QString& a, const QString& b, bool noDate) {
            return [&, a, b, noDate](QDialog& d) {
                opened = {d.windowTitle(),
                          qmtest::boxText(&d, "txtStuName"),
                          qmtest::boxText(&d, kind->textBoxes[0].name),
                          qmtest::boxText(&d, kind->textBoxes[1].name),
                          child<QLineEdit>(&d, "txtStuName")->isEnabled(),
                          child<qm::ui::DatePick>(&d, "DtDate")->storedText()};
                EXPECT_EQ(d.objectName(), kind->editor);
                qmtest::setBox(&d, kind->textBoxes[0].name, a);
                qmtest::setBox(&d, kind->textBoxes[1].name, b);
                if (noDate)
                    child<qm::ui::DatePick>(&d, "DtDate")->clear();
                QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                EXPECT_FALSE(d.isVisible());
            };
        };

        // Added: today's date unless changed, the texts as typed, at the grid's end.
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); }, fill(first, second, false)));
        EXPECT_EQ(opened.title, QString::fromUtf8(kind->editorCaption));
        EXPECT_EQ(opened.name, "张三");
        EXPECT_FALSE(opened.nameEnabled);
        EXPECT_EQ(opened.date, today());
        EXPECT_EQ(opened.first + opened.second, "");
        EXPECT_EQ(stored(*kind, QStringLiteral("StuID = 's9' AND %1 = ?").arg(kind->textColumn(1)), {second}),
                  today() + "|" + first + "|" + second);
        // Without a date and with empty texts: a null date, empty (not null) texts.
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); }, fill("", "", true)));
        EXPECT_EQ(stored(*kind, QStringLiteral("StuID = 's9' AND %1 = ''").arg(kind->textColumn(0))), "<null>||");
        QStringList rows{"张三|2024-05-01|五月|", "张三|2024-01-01|一月|甲", "张三||无日期|",
                         "张三|" + today() + "|" + first + "|" + second, "张三|||"};
        EXPECT_EQ(gridRows(), rows);
        EXPECT_EQ(m_window->records().currentRow(), 4);

        // Changed: in its place, from the values it holds.
        grid()->selectRow(0);
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); }, fill("五月改", "乙", false)));
        EXPECT_EQ(opened.name, "张三");
        EXPECT_EQ(opened.date, "2024-05-01");
        EXPECT_EQ(opened.first, "五月");
        EXPECT_EQ(stored(*kind, "ID = ?", {QString(kind->table) + "-s9c"}), "2024-05-01|五月改|乙");
        rows[0] = "张三|2024-05-01|五月改|乙";
        // An undated record opens without a date and stays undated.
        grid()->selectRow(2);
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); }, fill("无日期", "", false)));
        EXPECT_FALSE(opened.date.isValid());
        EXPECT_EQ(stored(*kind, "ID = ?", {QString(kind->table) + "-s9b"}), "<null>|无日期|");
        EXPECT_EQ(gridRows(), rows);
        EXPECT_TRUE(messages().texts().isEmpty());

        // The next choice reads the table again, in order.
        clickEntry(2);
        EXPECT_EQ(gridRows().size(), 6);
        EXPECT_EQ(gridRows().first(), "张三|" + today() + "|" + first + "|" + second);
    }
}

TEST_P(RecordWindowTest, ALargeClassIsReadAsTheGridScrollsAndStaysInOrder)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        // 张三 gets 300 more records, undated: the class has more than a page.
        qmtest::execute(settings(), QStringLiteral("INSERT INTO %1 (ID, StuID, %2) WITH RECURSIVE n(i) AS "
                                                   "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                                   "SELECT 'big' || (1000 + i), 's9', 'r' || i FROM n")
                                        .arg(kind->table, kind->textColumn(0)));
        open(*kind);
        clickNode("ac1"); // "<全部>"
        qm::RecordsetModel& model = *grid()->recordsetModel();
        // Every record of the class in the window's order, read whole.
        const auto everyRow = [&] {
            qm::Recordset all;
            qm::RecordStore(qm::session::Conn(), *kind).openForClass(all, "c1");
            qm::RecordsetModel whole(model.columns());
            whole.setRecordset(&all);
            return qmtest::modelRows(whole);
        };
        const auto readAll = [&] {
            for (int guard = 0; model.canFetchMore({}) && guard < 10; ++guard)
                model.fetchMore({});
        };
        const QStringList before = everyRow();
        ASSERT_EQ(before.size(), 305);
        EXPECT_EQ(model.rowCount(), 256);
        EXPECT_EQ(gridRows(), before.mid(0, 256));
        ASSERT_TRUE(model.canFetchMore({}));
        model.fetchMore({});
        EXPECT_EQ(model.rowCount(), 305);
        EXPECT_FALSE(model.canFetchMore({}));
        EXPECT_EQ(gridRows(), before);

        // A row deleted from the first page: the pages after it follow on.
        clickNode("ac2");
        clickNode("ac1");
        grid()->selectRow(10);
        const QString gone = m_window->records().value("ID").toString();
        messages().answerNext(qm::ui::Answer::Yes);
        press("cmdDel");
        EXPECT_EQ(stored(*kind, "ID = ?", {gone}), "0 rows");
        EXPECT_EQ(m_window->records().currentRow(), 10);
        EXPECT_EQ(model.rowCount(), 255);
        readAll();
        QStringList expected = before;
        expected.removeAt(10);
        EXPECT_EQ(gridRows(), expected);
        EXPECT_EQ(everyRow(), expected);

        // A change while pages remain reads the rows again down to the record, in order.
        messages().clear();
        clickNode("ac2");
        clickNode("ac1");
        grid()->selectRow(0); // 李四's 2023-09-01
        const QString changed = m_window->records().value("ID").toString();
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                       [&](QDialog& d) {
                                           qmtest::setBox(&d, kind->textBoxes[0].name, "改过");
                                           QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       }));
        EXPECT_EQ(m_window->records().value("ID").toString(), changed);
        EXPECT_EQ(m_window->records().currentRow(), 0);
        readAll();
        EXPECT_EQ(gridRows(), everyRow());
        EXPECT_EQ(gridRows().first(), "李四|2023-09-01|改过|");

        // Added for a student with more than a page: in its place, current.
        clickEntry(2); // 张三: 302 records
        EXPECT_EQ(model.rowCount(), 256);
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                       [&](QDialog& d) {
                                           qmtest::setBox(&d, kind->textBoxes[0].name, "新的");
                                           QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                       }));
        EXPECT_EQ(m_window->records().currentRow(), 0); // today's, the newest
        EXPECT_EQ(gridRows().first(), "张三|" + today() + "|新的|");
        readAll();
        EXPECT_EQ(model.rowCount(), 303);
        EXPECT_EQ(messages().texts(), QStringList());

        // A header click orders through the pages, the current record staying current.
        clickNode("ac2");
        clickNode("ac1");
        grid()->selectRow(3);
        const QString current = m_window->records().value("ID").toString();
        grid()->sortByColumn(2, Qt::DescendingOrder);
        EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorSection(), 2);
        EXPECT_EQ(m_window->records().value("ID").toString(), current);
        readAll();
        QStringList sorted = gridRows();
        EXPECT_NE(sorted, everyRow());
        sorted.sort();
        QStringList all = everyRow();
        all.sort();
        EXPECT_EQ(sorted, all);
    }
}

TEST_P(RecordWindowTest, DeletingKeepsTheFollowingRowOrTheNewLastCurrent)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        open(*kind);
        clickNode("ac1"); // "<全部>": five rows
        const QStringList all = gridRows();
        const struct
        {
            int row;
            qm::ui::Answer answer;
            int currentAfter; // -1: the grid is empty
        } steps[] = {
            {1, qm::ui::Answer::No, 1},  // No changes nothing
            {1, qm::ui::Answer::Yes, 1}, // a middle row: the following one takes its place
            {3, qm::ui::Answer::Yes, 2}, // the last row: the new last one
        };
        QStringList expected = all;
        for (const auto& s : steps) {
            messages().clear();
            grid()->selectRow(s.row);
            const QString id = m_window->records().value("ID").toString();
            messages().answerNext(s.answer);
            press("cmdDel");
            EXPECT_EQ(messages().texts(), QStringList{"确实要删除当前记录吗？"});
            EXPECT_EQ(messages().shown().value(0).icon, qm::ui::Icon::Question);
            const bool deleted = s.answer == qm::ui::Answer::Yes;
            if (deleted)
                expected.removeAt(s.row);
            EXPECT_EQ(gridRows(), expected);
            EXPECT_EQ(m_window->records().currentRow(), s.currentAfter);
            EXPECT_EQ(stored(*kind, "ID = ?", {id}) == "0 rows", deleted);
        }
        // The only row of a class: the grid is empty afterwards.
        clickNode("ac2");
        messages().answerNext(qm::ui::Answer::Yes);
        press("cmdDel");
        EXPECT_TRUE(gridRows().isEmpty());
        messages().clear();
        press("cmdDel");
        EXPECT_EQ(messages().texts(), QStringList{"没有可删除的记录"});
    }
}

TEST_P(RecordWindowTest, ASortedGridDeletesTheRowShownSelectedAndTheClassBringsItsOrderBack)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        open(*kind);
        clickNode("ac1"); // "<全部>": five rows, by number and newest first
        const QStringList byWindow = gridRows();
        grid()->sortByColumn(1, Qt::AscendingOrder);  // the date, oldest first (the undated last)
        grid()->sortByColumn(1, Qt::DescendingOrder); // newest first (the undated first)
        const QStringList sorted = gridRows();
        ASSERT_EQ(sorted.size(), byWindow.size());
        EXPECT_NE(sorted, byWindow);
        grid()->selectRow(0);
        const QString id = m_window->records().value("ID").toString();
        messages().answerNext(qm::ui::Answer::Yes);
        press("cmdDel");
        QStringList expected = sorted;
        expected.removeAt(0);
        EXPECT_EQ(gridRows(), expected);
        EXPECT_EQ(stored(*kind, "ID = ?", {id}), "0 rows");
        // Choosing the class again reads it in the window's own order.
        clickNode("ac2");
        clickNode("ac1");
        QStringList remaining = byWindow;
        remaining.removeAll(sorted.front());
        EXPECT_EQ(gridRows(), remaining);
        EXPECT_EQ(grid()->horizontalHeader()->sortIndicatorSection(), -1);
    }
}

TEST_P(RecordWindowTest, WhatAnotherUserDeletedMeanwhileIsNeitherChangedNorFiledUnder)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        open(*kind);
        clickNode("ac1");
        clickEntry(2); // 张三
        const auto remove = [&](const char* table, const char* key, const QString& id) {
            qmtest::execute(settings(), QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(table, key), {id});
        };
        // A record deleted before its editor opens: said so, not opened.
        grid()->selectRow(0);
        remove(kind->table, "ID", m_window->records().value("ID").toString());
        EXPECT_FALSE(qmtest::driveModal([&] { press("cmdEdit"); }, [](QDialog&) {}));
        EXPECT_EQ(messages().texts(), QStringList{kGone});

        // Deleted while the editor is open: 确定 fails, the dialog stays with its input.
        messages().clear();
        grid()->selectRow(1);
        const QString id = m_window->records().value("ID").toString();
        const QStringList before = gridRows();
        const qint64 rowsBefore = count(*kind);
        bool stillOpen = false;
        QString kept;
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdEdit"); },
                                       [&](QDialog& d) {
                                           remove(kind->table, "ID", id);
                                           qmtest::setBox(&d, kind->textBoxes[0].name, "改了");
                                           QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                           stillOpen = d.isVisible();
                                           kept = qmtest::boxText(&d, kind->textBoxes[0].name);
                                       }));
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(kept, "改了");
        EXPECT_EQ(messages().texts(), QStringList{kGone});
        EXPECT_EQ(gridRows(), before);
        EXPECT_EQ(count(*kind), rowsBefore - 1);

        // A record for a student deleted while the editor is open is not stored.
        messages().clear();
        EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                       [&](QDialog& d) {
                                           remove("students", "StuID", "s9");
                                           QTest::mouseClick(child<QPushButton>(&d, "cmdOk"), Qt::LeftButton);
                                           stillOpen = d.isVisible();
                                       }));
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(messages().texts(), QStringList{kGone});
        EXPECT_EQ(count(*kind), rowsBefore - 1);
        EXPECT_EQ(gridRows(), before);
        qmtest::College(settings()).student("s9", "c1", "9", "张三"); // back for the next kind
    }
}

TEST_P(RecordWindowTest, EnterDoesNotStoreAndCancelOrEscWritesNothing)
{
    for (const RecordKind* kind : kKinds) {
        SCOPED_TRACE(kind->window);
        open(*kind);
        clickNode("ac1");
        clickEntry(2);
        const qint64 before = count(*kind);
        const QStringList rows = gridRows();
        for (const bool esc : {false, true}) {
            SCOPED_TRACE(esc ? "Esc" : "取消");
            bool openAfterEnter = false;
            EXPECT_TRUE(qmtest::driveModal([&] { press("cmdAdd"); },
                                           [&](QDialog& d) {
                                               qmtest::setBox(&d, kind->textBoxes[0].name, "不存");
                                               QDateEdit* date = child<qm::ui::DatePick>(&d, "DtDate")->dateEdit();
                                               date->setFocus();
                                               QTest::keyClick(date, Qt::Key_Return);
                                               openAfterEnter = d.isVisible();
                                               if (esc)
                                                   QTest::keyClick(date, Qt::Key_Escape);
                                               else
                                                   QTest::mouseClick(child<QPushButton>(&d, "cmdCancel"),
                                                                     Qt::LeftButton);
                                               EXPECT_FALSE(d.isVisible());
                                           }));
            EXPECT_TRUE(openAfterEnter);
        }
        EXPECT_EQ(count(*kind), before);
        EXPECT_EQ(gridRows(), rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordWindowTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
