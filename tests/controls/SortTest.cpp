// Sorting by a header click: the record grid keeps the result set's current row on
// the same record and maps a chosen grid row to its set row; the keyed list keeps
// its current entry and "<全部>" first; filling again brings the filled order back.

#include "controls/KeyedList.h"
#include "controls/RecordGrid.h"
#include "data/Recordset.h"
#include "support/TestDb.h"

#include <QHeaderView>
#include <QTest>

using qmtest::Db;

namespace {

// Clicks the middle of a section. The point is in viewport coordinates, as sectionViewportPosition
// gives them, so the event goes to the header's viewport and not to the header itself. The header
// has to be shown first, or its sections have no final places.
void clickHeader(QHeaderView* header, int section)
{
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// Reads through the model from the top row down, so the result is in the order the grid shows,
// which after a sort differs from the order of the set.
QStringList column(const QAbstractItemModel* model, int col)
{
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, col).data().toString();
    return out;
}

class RecordGridSortTest : public qmtest::PreparedDatabaseTest
{
};

TEST_P(RecordGridSortTest, aHeaderClickSortsAndTheCurrentRecordStays)
{
    // The order by name (阿明, 李四, 张三) differs from the order by number in every row: u1 goes from
    // row 0 to 2, u2 from 1 to 0 and u3 from 2 to 1.
    for (const auto& [no, name] : {std::pair{"u1", "张三"}, std::pair{"u2", "阿明"}, std::pair{"u3", "李四"}})
        qmtest::execute(settings(), QStringLiteral("INSERT INTO Users (UserNo, UserName) VALUES (?, ?)"),
                        {QString::fromUtf8(no), QString::fromUtf8(name)});
    qm::Recordset rs;
    rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE UserNo <> 'Admin' ORDER BY UserNo"));
    qm::ui::RecordGrid grid;
    grid.setColumns(
        {{QStringLiteral("用户名"), QStringLiteral("UserNo")}, {QStringLiteral("姓名"), QStringLiteral("UserName")}});
    grid.bind(&rs);
    grid.resize(400, 200);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    rs.setCurrentRow(0); // u1 张三

    clickHeader(grid.horizontalHeader(), 1);
    EXPECT_EQ(column(grid.model(), 1), (QStringList{"阿明", "李四", "张三"}));
    // The grid's row moves from 0 to 2 while the set stays on u1, so from here on a grid row and a
    // set row are different numbers.
    EXPECT_EQ(grid.currentIndex().row(), 2) << "the selection follows 张三";
    EXPECT_EQ(rs.text(QStringLiteral("UserNo")), QStringLiteral("u1"));
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), 1);

    clickHeader(grid.horizontalHeader(), 1); // reversed
    EXPECT_EQ(column(grid.model(), 1), (QStringList{"张三", "李四", "阿明"}));
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // Choosing a shown row makes its record the set's current row.
    const QRect second = grid.visualRect(grid.model()->index(2, 0));
    // Row 2 of the reversed grid is 阿明, u2, but row 2 of the set is u3. Passing the grid's row on
    // without mapping it would therefore select the wrong record.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(rs.text(QStringLiteral("UserNo")), QStringLiteral("u2"));

    // Read again: the set's own order and no indicator.
    rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE UserNo <> 'Admin' ORDER BY UserNo"));
    // The grid is still bound to the same Recordset, so reopening the set is enough to refresh it,
    // and no second bind is made.
    EXPECT_EQ(column(grid.model(), 0), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), -1);

    grid.setSortable(false);
    // If this click still sorted, the first column would read u2, u3, u1.
    clickHeader(grid.horizontalHeader(), 1);
    EXPECT_EQ(column(grid.model(), 0), (QStringList{"u1", "u2", "u3"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordGridSortTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

TEST(KeyedListSortTest, aHeaderClickSortsWithThePinnedEntryFirst)
{
    qm::ui::KeyedList list;
    list.setColumns({{QStringLiteral("学号")}, {QStringLiteral("姓名")}});
    // The entry is pinned by its key, so it is found again wherever a sort would have put it.
    list.setPinnedKey(QStringLiteral("b0"));
    const QList<qm::ui::ListEntry> entries = {{QStringLiteral("b0"), QStringLiteral("<全部>"), {}},
                                              {QStringLiteral("b1"), QStringLiteral("9"), {QStringLiteral("张三")}},
                                              {QStringLiteral("b2"), QStringLiteral("10"), {QStringLiteral("阿明")}},
                                              {QStringLiteral("b3"), QStringLiteral("11"), {QStringLiteral("李四")}}};
    list.addEntries(entries);
    list.resize(300, 200);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // The checks on currentIndex below count on this call making the entry current as well as
    // highlighted.
    list.setHighlighted(1, true); // 张三
    const auto keys = [&list] {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.key(i);
        return out;
    };
    // The clicks build on each other and must stay in this order: the second one on column 1
    // reverses the first, and the one on column 0 starts ascending again.
    const struct
    {
        int column;
        QStringList expected;
    } clicks[] = {
        {1, {"b0", "b2", "b3", "b1"}}, // 阿 李 张
        {1, {"b0", "b1", "b3", "b2"}}, // reversed, <全部> still first
        {0, {"b0", "b2", "b3", "b1"}}, // 学号 as text: 10 11 9
    };
    for (const auto& c : clicks) {
        clickHeader(list.header(), c.column);
        EXPECT_EQ(keys(), c.expected) << c.column;
        EXPECT_EQ(list.key(list.currentIndex()), QStringLiteral("b1"));
        EXPECT_TRUE(list.isHighlighted(list.currentIndex()));
    }
    // A changed text sorts under its new value.
    list.setSubItem(list.indexOfKey(QStringLiteral("b1")), 1, QStringLiteral("艾"));
    // The list was last sorted by column 0, so this call starts an ascending sort by name and does
    // not reverse one. With its old text 张三, b1 would come last.
    list.sortByHeader(1);
    EXPECT_EQ(keys(), (QStringList{"b0", "b2", "b1", "b3"})); // a(阿) ai(艾) li(李)

    list.clearEntries();
    list.addEntries(entries);
    // An order by name kept from before would give b0, b2, b3, b1.
    EXPECT_EQ(keys(), (QStringList{"b0", "b1", "b2", "b3"}));
    EXPECT_EQ(list.header()->sortIndicatorSection(), -1);
}

TEST(KeyedListSortTest, aNumericColumnSortsByValue)
{
    qm::ui::KeyedList list;
    // The final true makes 总分 compare as numbers. As text, 100.0 would come before 85, and 85
    // before 9.5.
    list.setColumns({{QStringLiteral("姓名")}, {QStringLiteral("总分"), 0, true}});
    list.addEntries({{QStringLiteral("b1"), QStringLiteral("甲"), {QStringLiteral("100.0")}},
                     {QStringLiteral("b2"), QStringLiteral("乙"), {QStringLiteral("9.5")}},
                     {QStringLiteral("b3"), QStringLiteral("丙"), {QString()}},
                     {QStringLiteral("b4"), QStringLiteral("丁"), {QStringLiteral("85")}}});
    const auto keys = [&list] {
        QStringList out;
        for (int i = 0; i < list.count(); ++i)
            out << list.key(i);
        return out;
    };
    // Called directly and not through a click, so this list need not be shown.
    list.sortByHeader(1);
    EXPECT_EQ(keys(), (QStringList{"b2", "b4", "b1", "b3"}));
    list.sortByHeader(1);
    // The whole order is reversed, so b3 with its empty score moves from last to first; an empty
    // value is not held at one end.
    EXPECT_EQ(keys(), (QStringList{"b3", "b1", "b4", "b2"}));
    list.sortByHeader(0); // text order: bing(丙) ding(丁) jia(甲) yi(乙)
    EXPECT_EQ(keys(), (QStringList{"b3", "b4", "b1", "b2"}));
}

} // namespace
