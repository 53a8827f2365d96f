// The shared controls offscreen: the keyed list, the date picker and its stored
// form, the drop-down list, the photo box and the file dialog with its test seam.

#include "controls/DatePick.h"
#include "controls/DateText.h"
#include "controls/DesktopSettings.h"
#include "controls/DropDown.h"
#include "controls/ElidedLabel.h"
#include "controls/FileDialog.h"
#include "controls/KeyedList.h"
#include "controls/PhotoBox.h"
#include "support/Gestures.h"
#include "support/Seams.h"
#include "support/TestPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qm::ui::KeyedList;

using qmtest::clickEntry;

// A shown list of three entries, the common start of the list tests. An entry is given as its key,
// the text of column 0 and the texts of the columns after it, so b2 has the text A02 and the
// sub-item 李四 in column 1.
struct FilledList
{
    FilledList()
    {
        list.setColumns({{"学号"}, {"姓名"}});
        list.resize(300, 200);
        list.addEntries({{"b1", "A01", {"张三"}}, {"b2", "A02", {"李四"}}, {"b3", "A03", {"王五"}}});
        // Qt holds back the resize event of a hidden widget until it is shown, so the view is laid
        // out at 300 x 200 here, before a test measures its columns or clicks its rows.
        list.show();
    }
    KeyedList list;
};

TEST(KeyedListTest, AFilledListStartsOnItsFirstEntryHighlighted)
{
    FilledList f;
    KeyedList& list = f.list;
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.currentIndex(), 0);
    // Current and highlighted are two states and are checked apart: a Ctrl+click can leave an
    // entry current without its highlight.
    EXPECT_TRUE(list.isHighlighted(0));
    EXPECT_EQ(list.key(1), "b2");
    EXPECT_EQ(list.text(1), "A02");
    EXPECT_EQ(list.subItem(1, 1), QStringLiteral("李四"));
    EXPECT_EQ(list.indexOfKey("b3"), 2);
    EXPECT_EQ(list.indexOfKey("b9"), -1);
    EXPECT_EQ(list.columnWidth(0), list.columnWidth(1)) << "columns without a width share the list";
    EXPECT_EQ(list.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(list.selectionBehavior(), QAbstractItemView::SelectRows);
    // The highlight has one colour whether the window is active or not, so the chosen row stays as
    // visible while the user works elsewhere.
    EXPECT_EQ(list.palette().color(QPalette::Inactive, QPalette::Highlight),
              list.palette().color(QPalette::Active, QPalette::Highlight));

    // Clearing takes the current index back to -1, and the first entry added after that becomes
    // current and highlighted again, just as in the first filling.
    list.clearEntries();
    EXPECT_EQ(list.currentIndex(), -1);
    list.addEntry("b7", "X", {"某"});
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_TRUE(list.isHighlighted(0));
}

TEST(KeyedListTest, MouseClicksAndKeyboardMovesAreChoices)
{
    FilledList f;
    KeyedList& list = f.list;
    // The spy is made after the list is filled, so the first entry becoming current is outside the
    // count.
    QSignalSpy chosen(&list, &KeyedList::entryChosen);
    clickEntry(list, 2);
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(list.currentIndex(), 2);
    EXPECT_TRUE(list.isHighlighted(2));
    EXPECT_FALSE(list.isHighlighted(0));

    // A keyboard move is a choice, once; a key that moves nothing is none.
    list.setFocus();
    // The viewport does not handle keys itself; Qt passes the event on to its parent, the list.
    QTest::keyClick(list.viewport(), Qt::Key_Up);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_TRUE(list.isHighlighted(1));
    EXPECT_EQ(chosen.count(), 2);
    // Home goes from entry 1 to entry 0 and is the third choice. Up on entry 0 has nowhere to go,
    // so the count stays at 3.
    QTest::keyClick(list.viewport(), Qt::Key_Home);
    QTest::keyClick(list.viewport(), Qt::Key_Up);
    EXPECT_EQ(list.currentIndex(), 0);
    EXPECT_EQ(chosen.count(), 3);

    // Changes made by the program are not choices.
    list.setHighlighted(2, true);
    // With entry 0 gone, the highlighted entry moves from index 2 to index 1, which is why the
    // Ctrl+click below aims at entry 1.
    list.removeAt(0);
    EXPECT_EQ(chosen.count(), 3);

    // Ctrl+click on the highlighted entry clears the highlight; the entry stays current.
    clickEntry(list, 1, Qt::ControlModifier);
    EXPECT_EQ(list.currentIndex(), 1);
    EXPECT_FALSE(list.isHighlighted(1));
}

TEST(KeyedListTest, CellsShowTheirWholeTextAsTooltip)
{
    FilledList f;
    KeyedList& list = f.list;
    const QString longText(300, QChar(u'长'));
    list.setSubItem(1, 1, longText);
    EXPECT_EQ(list.topLevelItem(1)->toolTip(1), longText);
    list.setText(1, "X9");
    EXPECT_EQ(list.topLevelItem(1)->toolTip(0), "X9");
    // Entry 0 has not been edited since it was added, so its tooltip must come from the filling,
    // not from a later change of its text.
    EXPECT_EQ(list.topLevelItem(0)->toolTip(0), list.text(0));
}

// The entry that moves into the gap becomes current, so the index stays the same. Only the last
// entry has none after it: removing index 2 of three makes index 1, b2, current.
TEST(KeyedListTest, RemovingTheCurrentEntryMakesItsNeighbourCurrent)
{
    const struct
    {
        int removed;
        int current; // afterwards
        QString currentKey;
    } cases[] = {
        {0, 0, "b2"},
        {1, 1, "b3"},
        {2, 1, "b2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.removed);
        // Removing shifts the indices, so a new list is built for every row of the table.
        FilledList f;
        f.list.setHighlighted(c.removed, true);
        f.list.removeAt(c.removed);
        EXPECT_EQ(f.list.count(), 2);
        EXPECT_EQ(f.list.currentIndex(), c.current);
        EXPECT_EQ(f.list.key(f.list.currentIndex()), c.currentKey);
    }
    FilledList f;
    f.list.setText(0, "Z9");
    f.list.setSubItem(0, 1, "赵六");
    EXPECT_EQ(f.list.text(0), "Z9");
    EXPECT_EQ(f.list.subItem(0, 1), QStringLiteral("赵六"));
}

// Dashes or slashes, with or without leading zeros, are read alike, and a time after the date is
// dropped: 2005-08-29T10:00:00 gives 29 August 2005. An impossible day such as 30 February gives
// no date; it is not carried over into March.
TEST(DateTextTest, StoredValuesReadAsDatesOrNone)
{
    const struct
    {
        QVariant stored;
        QDate date; // invalid: no date
    } cases[] = {
        {QStringLiteral("2005-08-29"), QDate(2005, 8, 29)},
        {QStringLiteral("2005-8-9"), QDate(2005, 8, 9)},
        {QStringLiteral("2005/08/29"), QDate(2005, 8, 29)},
        {QStringLiteral("2005-08-29 00:00:00"), QDate(2005, 8, 29)},
        {QStringLiteral("2005-08-29T10:00:00"), QDate(2005, 8, 29)},
        {QDate(1999, 12, 31), QDate(1999, 12, 31)},
        {QStringLiteral("2005-02-30"), QDate()},
        {QStringLiteral("明天"), QDate()},
        {QStringLiteral(""), QDate()},
        {QVariant(), QDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        const auto d = qm::ui::dateFromStored(c.stored);
        EXPECT_EQ(d.has_value(), c.date.isValid());
        // EXPECT_EQ lets the test go on after a failure, so the guard keeps an empty optional from
        // being dereferenced.
        if (d) {
            EXPECT_EQ(*d, c.date);
        }
    }
    // Stored dates are written with dashes and leading zeros, one form for all the forms that can
    // be read. No date is stored as a null value.
    EXPECT_EQ(qm::ui::storedDate(QDate(2001, 2, 3)).toString(), "2001-02-03");
    EXPECT_TRUE(qm::ui::storedDate(std::nullopt).isNull());
    // The short form depends on the locale, so the expected text is worked out with QLocale. Text
    // that is no date is shown as it stands, and a null value as an empty text.
    EXPECT_EQ(qm::ui::shortDateText(QStringLiteral("2001-02-03")),
              QLocale().toString(QDate(2001, 2, 3), QLocale::ShortFormat));
    EXPECT_EQ(qm::ui::shortDateText(QStringLiteral("不详")), QStringLiteral("不详"));
    EXPECT_EQ(qm::ui::shortDateText(QVariant()), QString());
}

TEST(DatePickTest, HoldsADateOrNone)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* caption = new QLabel(QStringLiteral("出生日期"), &window);
    auto* pick = new qm::ui::DatePick(&window);
    // The label's buddy is the picker, but the focus goes to the field and the check box inside
    // it, so both must carry the caption as their accessible name.
    caption->setBuddy(pick);
    layout->addWidget(caption);
    layout->addWidget(pick);
    window.show();
    EXPECT_EQ(pick->dateEdit()->accessibleName(), QStringLiteral("出生日期"));
    EXPECT_EQ(pick->checkBox()->accessibleName(), QStringLiteral("出生日期"));

    EXPECT_FALSE(pick->hasDate());
    EXPECT_TRUE(pick->storedText().isNull());
    EXPECT_FALSE(pick->dateEdit()->isEnabled());

    pick->setStoredText(QStringLiteral("2004-02-29"));
    EXPECT_TRUE(pick->hasDate());
    EXPECT_EQ(pick->storedText().toString(), "2004-02-29");

    // Unticking the box takes the date away: the stored value becomes null, though a date had been
    // set just before.
    QTest::mouseClick(pick->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(pick->hasDate());
    EXPECT_TRUE(pick->storedText().isNull());

    // Unreadable text is taken as no date and the box stays unticked, so the next click ticks it.
    // The date taken then is today's, not the 2004-02-29 set earlier.
    pick->setStoredText(QStringLiteral("不是日期"));
    EXPECT_FALSE(pick->hasDate());
    QTest::mouseClick(pick->checkBox(), Qt::LeftButton); // ticking takes the shown date, today
    EXPECT_EQ(pick->storedText().toString(), QDate::currentDate().toString("yyyy-MM-dd"));
}

// Typed dates have a dash form, a slash form and an eight-digit form, and blanks around them are
// ignored. Separators may not be mixed (2004-5/6), the digit form needs all eight digits (2004056
// has seven), and the year needs four.
TEST(DateTextTest, TypedDatesInThreeForms)
{
    const struct
    {
        const char* text;
        QDate date; // invalid: no date
    } cases[] = {
        {"2004-05-06", QDate(2004, 5, 6)},
        {"2004-5-6", QDate(2004, 5, 6)},
        {"20040506", QDate(2004, 5, 6)},
        {"2004/5/6", QDate(2004, 5, 6)},
        {"2004/05/06", QDate(2004, 5, 6)},
        {" 2004/5/6 ", QDate(2004, 5, 6)},
        {"2004/2/29", QDate(2004, 2, 29)},
        {"2003/2/29", QDate()},
        {"20040230", QDate()},
        {"2004-13-01", QDate()},
        {"2004-5/6", QDate()},
        {"2004056", QDate()},
        {"04-05-06", QDate()},
        {"", QDate()},
        {"五月六日", QDate()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = qm::ui::typedDate(QString::fromUtf8(c.text));
        // An empty result becomes an invalid QDate, which equals the invalid date that stands for
        // none in the table.
        EXPECT_EQ(d.value_or(QDate()), c.date);
    }
    // A prefix is a text that can still grow into a date, or is one already, so 2004- passes
    // although it is no date yet.
    for (const char* partial : {"2", "2004", "200405", "2004-", "2004-0", "2004/5/", "2004/5/6"})
        EXPECT_TRUE(qm::ui::isTypedDatePrefix(QString::fromUtf8(partial))) << partial;
    // No further typing can mend these: mixed separators, a ninth digit, a month of three digits,
    // a letter, a doubled dash.
    for (const char* wrong : {"2004-5/", "200405061", "2004-123", "a", "2004--"})
        EXPECT_FALSE(qm::ui::isTypedDatePrefix(QString::fromUtf8(wrong))) << wrong;
}

// The field typed over whole and left with Enter: a possible date is taken, an
// impossible one leaves the date it had.
TEST(DatePickTest, TakesADateTypedInAnyOfItsForms)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* pick = new qm::ui::DatePick(&window);
    layout->addWidget(pick);
    window.show();
    const QDate before(2001, 2, 3);
    // The rows that expect `before` fail in different ways: 2004-02-30 and 2003/2/29 name days
    // that do not exist, 20041301 has a month 13, and 2004/5 is a good beginning left unfinished.
    const struct
    {
        const char* typed;
        QDate date;
    } cases[] = {
        {"2004-05-06", QDate(2004, 5, 6)},
        {"20040506", QDate(2004, 5, 6)},
        {"2004/5/6", QDate(2004, 5, 6)},
        {"2004/2/29", QDate(2004, 2, 29)},
        {"2004-02-30", before},
        {"20041301", before},
        {"2003/2/29", before},
        {"2004/5", before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // An accepted row leaves its own date in the field, so the date to fall back on is set
        // again for every row.
        pick->setDate(before);
        // Ctrl+A selects the whole text, so the keys that follow replace the date instead of
        // editing one part of it.
        QTest::keyClick(pick->dateEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(pick->dateEdit(), QString::fromUtf8(c.typed));
        QTest::keyClick(pick->dateEdit(), Qt::Key_Return);
        EXPECT_EQ(pick->date().value_or(QDate()), c.date);
        // Whatever form was typed, the field ends up showing the dashed one: 20040506 becomes
        // 2004-05-06. After a refused text it shows the old date again.
        EXPECT_EQ(pick->dateEdit()->text(), c.date.toString("yyyy-MM-dd"));
    }

    // Reached with Tab, the field takes a date typed over it at once; leaving it
    // with Tab takes the typed date as Enter does.
    auto* next = new QLineEdit(&window);
    // This field gives Tab a place to go when it leaves the date field.
    layout->addWidget(next);
    window.activateWindow();
    // Keyboard focus needs an active window. Without this wait the focus checks below could fail
    // for a reason that has nothing to do with the picker.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pick->setDate(before);
    pick->checkBox()->setFocus();
    QTest::keyClick(pick->checkBox(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pick->dateEdit());
    // There is no Ctrl+A this time: arriving with Tab must be enough for the first key to replace
    // the old date.
    QTest::keyClicks(pick->dateEdit(), QStringLiteral("2004/5/6"));
    QTest::keyClick(pick->dateEdit(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
    EXPECT_EQ(pick->date().value_or(QDate()), QDate(2004, 5, 6));
}

TEST(ElidedLabelTest, CutsAtTheRightWithAnEllipsisAndTellsTheWholeTextAsTooltip)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* label = new qm::ui::ElidedLabel(&window);
    // The frame takes some of the label's width from the text; the 40 added to the wide cases
    // leaves room for it.
    label->setFrameShape(QFrame::Box);
    layout->addWidget(label);
    window.show();
    const QString whole = QStringLiteral("四川省成都市锦江区东大街一百二十三号");
    const int full = label->fontMetrics().horizontalAdvance(whole);
    // The first three widths come from the measured text and so follow the font in use. The wide
    // case returns after a cut one to prove that the cut and its tooltip are taken back once the
    // text fits again.
    const struct
    {
        int width;
        bool cut;
    } cases[] = {{full + 40, false}, {full / 2, true}, {full + 40, false}, {20, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        label->setText(whole);
        label->setFixedWidth(c.width);
        (void)label->grab();
        // The grab has just painted the label without waiting for the event loop, so these checks
        // see it at the new width.
        EXPECT_EQ(label->isCut(), c.cut);
        EXPECT_EQ(label->text(), whole);
        if (c.cut) {
            EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("…"))) << label->shownText().toStdString();
            EXPECT_EQ(label->toolTip(), whole);
        } else {
            EXPECT_EQ(label->shownText(), whole);
            EXPECT_TRUE(label->toolTip().isEmpty());
        }
    }
    // A plain QLabel without word wrap asks for room for its whole text, which would keep a layout
    // from making it narrow enough to cut.
    EXPECT_LT(label->minimumSizeHint().width(), full) << "it may be laid out narrower than its text";
    label->setWordWrap(true); // a wrapping label shows its text whole, on more lines
    // The label is still 20 wide from the last row, where the same text was shown cut.
    EXPECT_EQ(label->shownText(), whole);
}

TEST(ElidedLabelTest, ListColumnsCutTheirTextsTheSameWayWithTheWholeTextAsTooltip)
{
    KeyedList list;
    list.setColumns({{"学号", 600}, {"家庭地址", 600}});
    const QString address = QStringLiteral("四川省成都市锦江区东大街一百二十三号附九号");
    list.addEntries({{"k1", "A01", {address}}});
    list.show();
    EXPECT_EQ(list.textElideMode(), qm::ui::kCutTextElide);
    // If the column had room for the address, the tooltip check below would say nothing about cut
    // texts, so the test stops here in that case.
    ASSERT_LT(list.columnWidth(1), list.fontMetrics().horizontalAdvance(address));
    EXPECT_EQ(list.topLevelItem(0)->toolTip(1), address);
    // Cutting concerns the drawing alone; the entry still returns its whole text.
    EXPECT_EQ(list.subItem(0, 1), address);
}

TEST(DropDownTest, SelectsByPositionOrExactText)
{
    qm::ui::DropDown box;
    box.addItem(QStringLiteral("男"));
    box.addItem(QStringLiteral("女"));
    EXPECT_FALSE(box.isEditable());
    QSignalSpy changes(&box, &qm::ui::DropDown::selectionChanged);
    // A text must match an item exactly: 男 with a blank after it selects nothing. A miss clears
    // the selection to -1 and an empty text, it does not leave the former item selected.
    const struct
    {
        QString text;
        int index;
        QString selected;
    } cases[] = {
        {QStringLiteral("女"), 1, QStringLiteral("女")}, {QStringLiteral("男"), 0, QStringLiteral("男")},
        {QStringLiteral("未知"), -1, QString()},         {QStringLiteral(""), -1, QString()},
        {QStringLiteral("男 "), -1, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        box.setSelectedText(c.text);
        EXPECT_EQ(box.selectedIndex(), c.index);
        EXPECT_EQ(box.selectedText(), c.selected);
    }
    box.setSelectedIndex(1);
    EXPECT_EQ(box.selectedText(), QStringLiteral("女"));
    // The box has two items, so position 7 does not exist; it clears the selection as an unknown
    // text does.
    box.setSelectedIndex(7);
    EXPECT_EQ(box.selectedIndex(), -1);
    // The selection goes through 1, 0, -1, 1 and -1, with two repeats of -1 that change nothing.
    // The check is a lower bound and leaves the exact number of signals open.
    EXPECT_GE(changes.count(), 4);
}

// Gives each test its own shown box of a fixed size and a temporary folder, which QTemporaryDir
// deletes with its files when the test ends.
class PhotoBoxTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_box.setFixedSize(98, 122); // 96 x 120 inside the border
        m_box.show();
    }

    // Writes a picture and returns its path. The format is given apart from the name, so a BMP can
    // be stored under a .jpg name. The check is an EXPECT because GoogleTest's ASSERT macros
    // cannot be used in a function that returns a value.
    QString write(const char* name, const QSize& size, const char* format)
    {
        const QString path = m_dir.filePath(QString::fromUtf8(name));
        EXPECT_TRUE(qmtest::writeBytes(path, qmtest::pictureBytes(format, size)));
        return path;
    }

    QTemporaryDir m_dir;
    qm::ui::PhotoBox m_box;
};

TEST_F(PhotoBoxTest, DecodesLargePicturesAtTheBoxSize)
{
    EXPECT_EQ(m_box.frameShape(), QFrame::Box);
    EXPECT_EQ(m_box.lineWidth(), 1);
    // Pictures are held in device pixels: the 96 x 120 inside the border becomes 192 x 240 on a
    // screen with a pixel ratio of 2.
    const QSize inside = m_box.contentsRect().size() * m_box.devicePixelRatio();
    const struct
    {
        const char* name;
        QSize size;
        const char* format;
        // The size of the image kept after loading. A picture too large in even one direction
        // takes the box size without keeping its proportions: 1200 x 90 is lower than the box but
        // too wide, and becomes 96 x 120 at a pixel ratio of 1. One that fits both ways, such as
        // 40 x 50, keeps its size.
        QSize held;
    } cases[] = {
        {"大 照片.jpg", {5472, 3648}, "jpeg", inside}, // 20 megapixels
        {"wide.bmp", {1200, 90}, "bmp", inside},       {"small.gif", {1, 1}, "gif", {1, 1}},
        {"small.bmp", {40, 50}, "bmp", {40, 50}},      {"named-wrongly.jpg", {300, 400}, "bmp", inside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed load ends the test here, before the checks below can run without the picture
        // they are about.
        ASSERT_TRUE(m_box.loadFile(write(c.name, c.size, c.format)));
        EXPECT_TRUE(m_box.hasPicture());
        EXPECT_EQ(m_box.image().size(), c.held);
    }
    const QString text = m_dir.filePath("not-a-picture.jpg");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text, not a picture");
    // Closing flushes the text to the disk before the box reads the file by its path.
    f.close();
    // The box still holds the last picture of the table, so this also shows that a failed load
    // removes the former picture.
    EXPECT_FALSE(m_box.loadFile(text));
    EXPECT_FALSE(m_box.hasPicture());
}

TEST_F(PhotoBoxTest, ReportsPresses)
{
    QSignalSpy presses(&m_box, &qm::ui::PhotoBox::pressed);
    QTest::mouseClick(&m_box, Qt::RightButton, Qt::NoModifier, QPoint(30, 40));
    ASSERT_EQ(presses.count(), 1);
    EXPECT_EQ(presses.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    // The position comes back as it was clicked, counted from the corner of the widget and not
    // from inside its border.
    EXPECT_EQ(presses.at(0).at(1).toPoint(), QPoint(30, 40));
}

// The pipe text alternates between a description and its patterns, and each pair becomes one Qt
// filter. Qt wants the patterns in brackets with blanks between them, so 图片|*.bmp;*.jpg turns into
// 图片 (*.bmp *.jpg). A description that already ends in its single pattern stays as it is.
TEST(FileDialogTest, PipeFiltersBecomeQtNameFilters)
{
    const struct
    {
        QString pipes;
        QStringList qt;
    } cases[] = {
        {QStringLiteral("BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg|GIF文件(*.gif)|*.gif"),
         {QStringLiteral("BMP文件(*.bmp)"), QStringLiteral("JPEG文件(*.jpg)"), QStringLiteral("GIF文件(*.gif)")}},
        {QStringLiteral("所有文件|*.*"), {QStringLiteral("所有文件 (*.*)")}},
        {QStringLiteral("图片|*.bmp;*.jpg"), {QStringLiteral("图片 (*.bmp *.jpg)")}},
        // Patterns written in the description are shown once, in Qt's form.
        {QStringLiteral("所有Word文档(*.doc; *.docx; *.rtf)|*.doc; *.docx; *.rtf|PDF文档(*.pdf)|*.pdf"),
         {QStringLiteral("所有Word文档 (*.doc *.docx *.rtf)"), QStringLiteral("PDF文档(*.pdf)")}},
        {QString(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pipes.toStdString());
        EXPECT_EQ(qm::ui::FileDialog::nameFilters(c.pipes), c.qt);
    }
}

// Names `folder` as the desktop's documents folder (the tests' own configuration
// folder holds the desktop's list of user folders); an empty one removes the list.
void nameDocumentsFolder(const QString& folder)
{
    const QString userDirs = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("user-dirs.dirs"));
    // The old list goes first in either case, so an empty `folder` leaves no list behind.
    QFile::remove(userDirs);
    if (folder.isEmpty())
        return;
    QFile f(userDirs);
    // Opening a file does not create its folder, so the configuration folder must exist already. A
    // failed ASSERT in this helper leaves the helper, not the test that called it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("XDG_DOCUMENTS_DIR=\"" + folder.toUtf8() + "\"\n");
    f.close();
    // Makes sure that Qt has picked up the new list; the tests below compare against this folder.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), folder);
}

// Each purpose (open or save, and the kind of file the filter names first) opens
// where a file was last chosen for it, at first in the documents folder.
TEST(FileDialogTest, EachPurposeRemembersItsLastFolder)
{
    // Folders remembered from earlier runs would take the place of the documents folder in the
    // first rows.
    qm::ui::desktopSettings()->remove(QStringLiteral("folders"));
    QTemporaryDir place, photos, exports;
    ASSERT_TRUE(place.isValid() && photos.isValid() && exports.isValid());
    const QString documents = place.filePath(QStringLiteral("文档"));
    ASSERT_TRUE(QDir().mkpath(documents));
    nameDocumentsFolder(documents);
    qmtest::ScriptedFileDialogs dialogs;
    // The rows build on each other, so their order matters. The first two start in the documents
    // folder and choose files in `photos` and `exports`; the next two cancel, but must start in
    // those folders. The last two are purposes for which nothing has been chosen yet.
    const struct
    {
        qm::ui::FileDialogMode mode;
        const char* filter;
        QString choose; // empty: cancel
        QString expectedFolder;
    } cases[] = {
        {qm::ui::FileDialogMode::Open, "BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg", photos.filePath("a.bmp"),
         documents},
        {qm::ui::FileDialogMode::Save, "Excel|*.xlsx", exports.filePath("b.xlsx"), documents},
        {qm::ui::FileDialogMode::Open, "BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg", QString(), photos.path()},
        {qm::ui::FileDialogMode::Save, "Excel|*.xlsx", QString(), exports.path()},
        {qm::ui::FileDialogMode::Open, "Excel|*.xlsx", QString(), documents}, // opening is another purpose
        {qm::ui::FileDialogMode::Save, "PDF文件(*.pdf)|*.pdf", QString(), documents},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // Every row has a new dialog, so a folder known from an earlier row must have been kept
        // outside the dialog object.
        qm::ui::FileDialog dialog;
        dialog.setFilter(QString::fromUtf8(c.filter));
        // The answer must be queued before the dialog is shown, because a dialog that finds the
        // queue empty is cancelled.
        if (c.choose.isEmpty())
            dialogs.cancelNext();
        else
            dialogs.chooseNext(c.choose);
        const bool chosen =
            c.mode == qm::ui::FileDialogMode::Open ? dialog.showOpen(nullptr) : dialog.showSave(nullptr);
        EXPECT_EQ(chosen, !c.choose.isEmpty());
        EXPECT_EQ(dialogs.requests().last().folder, c.expectedFolder);
    }
    // The remembered folders lie in a temporary place that goes away with this test, so they are
    // not left for the next one.
    qm::ui::desktopSettings()->remove(QStringLiteral("folders"));
    nameDocumentsFolder({});
}

// The first folder is the documents folder the desktop names, or the home folder when
// that folder is not there (never the program's working folder).
TEST(FileDialogTest, AMissingDocumentsFolderStartsAtHome)
{
    qm::ui::desktopSettings()->remove(QStringLiteral("folders"));
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    qmtest::ScriptedFileDialogs dialogs;
    // Both rounds cancel, and a cancelled dialog leaves no folder remembered, so the second round
    // looks up the documents folder afresh.
    for (const bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "documents folder there" : "documents folder missing");
        const QString documents = place.filePath(exists ? QStringLiteral("文档") : QStringLiteral("missing"));
        if (exists) {
            ASSERT_TRUE(QDir().mkpath(documents));
        }
        nameDocumentsFolder(documents);
        qm::ui::FileDialog dialog;
        dialog.setFilter(QStringLiteral("PDF文件(*.pdf)|*.pdf"));
        dialogs.cancelNext();
        dialog.showSave(nullptr);
        EXPECT_EQ(dialogs.requests().last().folder, exists ? documents : QDir::homePath());
    }
    nameDocumentsFolder({});
}

TEST(FileDialogTest, CancelLeavesTheNameAndAChoiceSetsIt)
{
    qmtest::ScriptedFileDialogs dialogs;
    qm::ui::FileDialog dialog;
    dialog.setFileName("/tmp/vorher.xls");
    dialog.setFilter("Excel|*.xls");
    dialog.setDefaultExt("xls");

    dialogs.cancelNext();
    EXPECT_FALSE(dialog.showSave(nullptr));
    EXPECT_EQ(dialog.fileName(), "/tmp/vorher.xls");

    dialogs.chooseNext(QStringLiteral("/tmp/学生 名单"));
    EXPECT_TRUE(dialog.showSave(nullptr));
    // The name was chosen without an ending, so saving adds the default one, xls. The blank inside
    // the name stays.
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/tmp/学生 名单.xls"));
    EXPECT_EQ(dialog.fileTitle(), QStringLiteral("学生 名单.xls"));

    dialogs.chooseNext(QStringLiteral("/tmp/照片"));
    EXPECT_TRUE(dialog.showOpen(nullptr));
    EXPECT_EQ(dialog.fileName(), QStringLiteral("/tmp/照片")) << "an opened name is taken as chosen";

    EXPECT_FALSE(dialog.showOpen(nullptr)) << "an empty queue cancels";
    // Cancelled dialogs are recorded too: a cancelled save, a save, an open and an open cancelled
    // by the empty queue. So request 0 is the first save and request 2 the first open.
    ASSERT_EQ(dialogs.requests().size(), 4);
    EXPECT_EQ(dialogs.requests().at(0).mode, qm::ui::FileDialogMode::Save);
    EXPECT_EQ(dialogs.requests().at(0).fileName, "/tmp/vorher.xls");
    EXPECT_EQ(dialogs.requests().at(0).filter, "Excel|*.xls");
    EXPECT_EQ(dialogs.requests().at(2).mode, qm::ui::FileDialogMode::Open);
}

} // namespace
