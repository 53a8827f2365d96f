// The checks of the student import, as tables of cells and rows.

#include "import/StudentCheck.h"

#include <gtest/gtest.h>

using namespace qm::importing;
using Kind = SourceCell::Kind;

namespace {

// An empty string leaves the cell in its default kind, so it stands for a cell with nothing in it
// and not for a text of length zero.
SourceCell text(const QString& t)
{
    SourceCell c;
    if (!t.isEmpty()) {
        c.kind = Kind::Text;
        c.text = t;
    }
    return c;
}

// Carries the literal as the file writes it beside its value as a double. The two can differ,
// since a double cannot hold every 18-digit number exactly, and the checks below depend on both
// being there.
SourceCell number(const QString& literal, bool dateStyled = false)
{
    SourceCell c;
    c.kind = Kind::Number;
    c.text = literal;
    c.number = literal.toDouble();
    c.dateStyled = dateStyled;
    return c;
}

} // namespace

TEST(CheckTest, SerialDates)
{
    // In the 1900 system serial 60 stands for 29 February 1900, a day that never existed, so it
    // gives no date, and 61 is 1 March. The 1904 system starts at 0 and lies 1462 days behind:
    // 38425 - 1462 = 36963, the same 14 March 2005. A fraction is a time of day and is dropped, as
    // 38425.75 shows. 2958465 is the last day of the year 9999, and one more is out of range.
    const struct
    {
        double serial;
        bool date1904;
        QDate expected; // invalid: none
    } cases[] = {
        {1, false, QDate(1900, 1, 1)},
        {59, false, QDate(1900, 2, 28)},
        {60, false, QDate()},
        {61, false, QDate(1900, 3, 1)},
        {38425, false, QDate(2005, 3, 14)},
        {38425.75, false, QDate(2005, 3, 14)},
        {0, false, QDate()},
        {-1, false, QDate()},
        {0, true, QDate(1904, 1, 1)},
        {36963, true, QDate(2005, 3, 14)},
        {2958465, false, QDate(9999, 12, 31)},
        {2958466, false, QDate()},
    };
    for (const auto& c : cases) {
        const std::optional<QDate> d = serialDate(c.serial, c.date1904);
        // No date is turned into an invalid QDate, so the table can write both outcomes in one
        // column.
        EXPECT_EQ(d.value_or(QDate()), c.expected) << c.serial << (c.date1904 ? " 1904" : " 1900");
    }
}

TEST(CheckTest, DatesOfEveryForm)
{
    // Months and days may have one digit, and blanks around the date or a midnight time after it
    // are accepted. Both separators must be the same, and the form with 年 and 月 needs its 日. A
    // number is read as a serial date whether or not the cell has a date style.
    const struct
    {
        SourceCell cell;
        QDate expected;
    } cases[] = {
        {text("2005-03-14"), QDate(2005, 3, 14)},
        {text("2005-3-4"), QDate(2005, 3, 4)},
        {text("2005/3/14"), QDate(2005, 3, 14)},
        {text("2005年3月14日"), QDate(2005, 3, 14)},
        {text(" 2005-03-14 00:00:00 "), QDate(2005, 3, 14)},
        {text("2005-02-30"), QDate()},
        {text("2005/03-14"), QDate()},
        {text("2005年3月14"), QDate()},
        {text("14.03.2005"), QDate()},
        {text("明天"), QDate()},
        {number("38425", true), QDate(2005, 3, 14)},
        {number("38425"), QDate(2005, 3, 14)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cellDate(c.cell, false).value_or(QDate()), c.expected) << c.cell.text.toStdString();
}

TEST(CheckTest, IdentityCardNumbers)
{
    const QDate birth(2005, 3, 14);
    // The last place is a check digit over the 17 before it: for 32010220050314007 the weighted
    // sum is 142, which leaves 10 when divided by 11 and so asks for a 2. For 32010220050314003
    // the sum is 134, the remainder 2, and the check character X, in either case. The birth date
    // sits in places 7 to 14. A card of 15 digits gives no problem text, just the warning.
    const struct
    {
        QString number;
        // Without a birth date there is nothing to compare, so the number with 2004-02-29 passes
        // here and fails beside 2005-03-14. The date inside the card must still exist: 30 February
        // is refused either way.
        std::optional<QDate> birth;
        const char* problem; // a part of the problem text; empty: none
        bool warning = false;
    } cases[] = {
        {"320102200503140072", birth, ""},
        {"32010220050314003X", birth, ""},
        {"32010220050314003x", std::nullopt, ""},
        {"320102200503140073", birth, "校验位不对（最后一位应为 2）"},
        {"320102200402290012", birth, "与出生日期 2005-03-14 不一致"},
        {"320102200402290012", std::nullopt, ""},
        {"320102200502300011", std::nullopt, "不是有效日期"},
        {"32010220050314007", birth, "应为 18 位"},
        {"32010219900101A234", birth, "应为 18 位"},
        {"320102050314007", birth, "", true},
        {"", birth, ""},
    };
    for (const auto& c : cases) {
        bool warning = false;
        const QString problem = idCardProblem(c.number, c.birth, &warning);
        // The two assertions stand without braces around the else; Google Test's macros are
        // written to allow this.
        if (*c.problem)
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem)))
                << c.number.toStdString() << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.isEmpty()) << c.number.toStdString() << ": " << problem.toStdString();
        EXPECT_EQ(warning, c.warning) << c.number.toStdString();
    }
}

TEST(CheckTest, NumbersReadAsTheirDigits)
{
    // Near 3.2e17 doubles lie 64 apart, so 3.201021990010113e+17 becomes 320102199001011328 and
    // its last digits are not those of the card: lost is set. The literal 320102199001011234 is
    // written out in full, and since it is no multiple of 64 its digits can come from the text
    // alone, not from the double. An exponent does not mean a loss by itself: 1.23E+5 is exactly
    // 123000. A fraction of zero is cut off, another one stays.
    const struct
    {
        QString literal;
        QString digits;
        bool lost;
    } cases[] = {
        {"2023000001", "2023000001", false},
        {"320102199001011234", "320102199001011234", false},
        {"3.201021990010113e+17", "320102199001011328", true},
        {"1.23E+5", "123000", false},
        {"13800138000", "13800138000", false},
        {"12.5", "12.5", false},
        {"210000.0", "210000", false},
    };
    for (const auto& c : cases) {
        bool lost = false;
        EXPECT_EQ(numberText(number(c.literal), &lost), c.digits) << c.literal.toStdString();
        EXPECT_EQ(lost, c.lost) << c.literal.toStdString();
    }
}

namespace {

// The college of the row checks: 计算机系 (d1) with 计算机2301班 (c1) and 软件1班
// (c2); 外语系 (d2) with another 软件1班 (c3); one student "A01" stored.
CheckContext college()
{
    CheckContext c;
    c.classes.add({"d1", "计算机系", "0"});
    c.classes.add({"c1", "计算机2301班", "d1"});
    c.classes.add({"c2", "软件1班", "d1"});
    c.classes.add({"d2", "外语系", "0"});
    c.classes.add({"c3", "软件1班", "d2"});
    // The set holds numbers in lower case, so the stored "A01" goes in as "a01"; a number put in
    // with capitals would not be in the form the set expects.
    c.takenNumbers.insert(QStringLiteral("a01"));
    // Rows that leave the class blank go to this one, which is why S1 is expected in c1.
    c.defaultClassId = QStringLiteral("c1");
    return c;
}

// The line is the place in the source file, which messages quote and which need not follow the
// position in the table.
SourceRow row(int line, const QStringList& cells)
{
    SourceRow r;
    r.line = line;
    for (const QString& t : cells)
        r.cells << text(t);
    return r;
}

} // namespace

TEST(CheckTest, RowsAgainstTheCollege)
{
    const QString id = QStringLiteral("320102200503140072");
    const struct
    {
        QStringList cells; // 学号, 姓名, 性别, 出生日期, 身份证号, 班级
        RowStatus status;
        QString problem;
        // Left empty, the class is not compared; that goes for the faulty rows and for S19.
        QString classId = {};
    } cases[] = {
        {{"S1", "张三", "男", "2005-03-14", id, ""}, RowStatus::Ready, "", "c1"},
        {{"S2", "李四", "", "", "", "计算机系/软件1班"}, RowStatus::Ready, "", "c2"},
        {{"S3", "王五", "女", "2005/3/14", "", " 计算机2301班 "}, RowStatus::Ready, "", "c1"},
        {{"S4", "赵六", "男", "", "320102050314007", "外语系/软件1班"},
         RowStatus::Warning,
         "15 位旧身份证号，未校验，按原样导入",
         "c3"},
        {{"", "无号", "", "", "", ""}, RowStatus::Faulty, "缺少学号"},
        {{"S6", " ", "", "", "", ""}, RowStatus::Faulty, "缺少姓名"},
        {{"S7", "钱七", "男性", "", "", ""}, RowStatus::Faulty, "性别应为“男”或“女”：男性"},
        {{"S8", "孙八", "", "2005-02-30", "", ""}, RowStatus::Faulty, "出生日期不是有效日期：2005-02-30"},
        {{"S9", "周九", "", "2004-02-29", id, ""},
         RowStatus::Faulty,
         "身份证号中的出生日期 2005-03-14 与出生日期 2004-02-29 不一致"},
        {{"s1", "重号", "", "", "", ""}, RowStatus::Faulty, "学号与第 2 行重复"},
        {{"a01", "已有", "", "", "", ""}, RowStatus::Faulty, "学号 a01 已经存在"},
        {{"S12", "多义", "", "", "", "软件1班"},
         RowStatus::Faulty,
         "有多个名为“软件1班”的班级或系，请写出完整路径：外语系/软件1班、计算机系/软件1班"},
        {{"S13", "系里", "", "", "", "计算机系"}, RowStatus::Faulty, "“计算机系”不是班级（其下还有班级）"},
        {{"S14", "无班", "", "", "", "计算机系/不存在班"}, RowStatus::Faulty, "班级“计算机系/不存在班”不存在"},
        {{"S15", QStringLiteral("张\x01三"), "", "", "", ""}, RowStatus::Faulty, "姓名含有控制字符"},
        {{"S16", "两错", "X", "2005-13-01", "", ""},
         RowStatus::Faulty,
         "性别应为“男”或“女”：X；出生日期不是有效日期：2005-13-01"},
        // Blanks around a name: imported as typed, the row says so.
        {{"S17", " 吴十", "", "", "", ""}, RowStatus::Warning, "姓名前后有空格，按原样导入", "c1"},
        {{"S18", QStringLiteral("郑\u3000十一\u3000"), "", "", "320102050314007", ""},
         RowStatus::Warning,
         "姓名前后有空格，按原样导入；15 位旧身份证号，未校验，按原样导入",
         "c1"},
        {{"S19", "冯 十二", "", "", "", ""}, RowStatus::Ready, ""},
    };
    SourceTable table;
    // Captions with blanks around them must still be recognised. The seventh, 照片, belongs to no
    // known field and is there to be reported.
    table.rows << row(1, {" 学号", "姓名 ", "性别", "出生日期", "身份证号", "班级", "照片"});
    int line = 2;
    for (const auto& c : cases)
        table.rows << row(line++, c.cells);
    const Preview preview = checkRows(table, college());
    EXPECT_EQ(preview.unknownColumns, QStringList{QStringLiteral("照片")});
    // Stops here on a wrong count, since the loop below indexes both lists by the same position.
    ASSERT_EQ(preview.rows.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const StudentRow& r = preview.rows[qsizetype(i)];
        EXPECT_EQ(int(r.status()), int(cases[i].status)) << cases[i].cells.join("|").toStdString();
        // The whole text is compared, so the wording, the order of several problems and the
        // absence of further ones are checked together.
        EXPECT_EQ(r.problemText().toStdString(), cases[i].problem.toStdString());
        if (!cases[i].classId.isEmpty()) {
            EXPECT_EQ(r.classId, cases[i].classId) << cases[i].cells.join("|").toStdString();
        }
    }
    // Of the 19 rows 12 are faulty. The other 7 are 4 ready ones and 3 with a warning (S4, S17 and
    // S18), so a warning does not keep a row out of the import.
    EXPECT_EQ(preview.summary(), QStringLiteral("共 19 行：可导入 7 行，有错误 12 行（可导入的行中 3 行有提示）"));
    // Positions 16 and 17 are S17 and S18. Their blanks, the wide U+3000 included, have to reach
    // the stored value unchanged, as the warning promises.
    EXPECT_EQ(preview.rows[16].values[kNameColumn], QStringLiteral(" 吴十"));
    EXPECT_EQ(preview.rows[17].values[kNameColumn], QStringLiteral("郑\u3000十一\u3000"));
    // Stored forms: the date as yyyy-mm-dd, the rest as in the cell.
    EXPECT_EQ(preview.rows[2].values[kBirthColumn], QStringLiteral("2005-03-14"));
    EXPECT_EQ(preview.rows[1].values[kBirthColumn], QString());
}

TEST(CheckTest, UndecodedOrNonCharactersInAnyFieldAreErrorsNamingTheField)
{
    const struct
    {
        QStringList cells; // 学号, 姓名, 备注, 班级
        QString problem;
    } cases[] = {
        {{"U1", QStringLiteral("\uFFFD\uFFFD张"), "", ""}, "姓名含有无法识别的字符（文件的编码可能选错了）"},
        {{"U2", "李四", QStringLiteral("a\uFFFFb"), ""}, "备注含有无法识别的字符（文件的编码可能选错了）"},
        {{"U3", "王五", "", QStringLiteral("软件\uFDD01班")},
         QStringLiteral("班级含有无法识别的字符（文件的编码可能选错了）；班级“软件\uFDD01班”不存在")},
        {{QStringLiteral("U4") + QString::fromUcs4(U"\U0001FFFE"), "赵六", "", ""},
         "学号含有无法识别的字符（文件的编码可能选错了）"},
        {{"U5", QString::fromUcs4(U"\U00020000"), "", ""}, ""}, // a character beyond the first plane is fine
    };
    SourceTable table;
    table.rows << row(1, {"学号", "姓名", "备注", "班级"});
    int line = 2;
    for (const auto& c : cases)
        table.rows << row(line++, c.cells);
    const Preview preview = checkRows(table, college());
    ASSERT_EQ(preview.rows.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(preview.rows[qsizetype(i)].problemText().toStdString(), cases[i].problem.toStdString()) << i;
}

TEST(CheckTest, NumbersAsNumbersAndTheClassOfTheWindow)
{
    SourceTable table;
    table.rows << row(1, {"学号", "姓名", "身份证号"});
    SourceRow a = row(2, {"", "数字", ""});
    // row() makes text cells, so the numeric ones are put in afterwards.
    a.cells[0] = number("2023000001");
    // 16 significant digits for a number of 18 places: the last two are gone, and the row must be
    // refused rather than filled up with zeros.
    a.cells[2] = number("3.201022005031401e+17");
    // Here the exponent form is a text, as left behind when a number was turned into text before.
    // It must be reported as the same loss.
    SourceRow b = row(3, {"007", "文本", "3.20102E+17"});
    table.rows << a << b;
    CheckContext context = college();
    // The chosen node has classes below it, so a row that relies on the default gets the same
    // error as one that names the department.
    context.defaultClassId = QStringLiteral("d1"); // a department chosen in the tree
    const Preview p = checkRows(table, context);
    ASSERT_EQ(p.rows.size(), 2);
    EXPECT_EQ(p.rows[0].values[kNoColumn], QStringLiteral("2023000001"));
    EXPECT_EQ(p.rows[0].problemText().toStdString(),
              QStringLiteral("身份证号以数字形式保存，已丢失位数（请把该列设为文本后重新输入）；"
                             "“计算机系”不是班级（其下还有班级）")
                  .toStdString());
    // Shown and saved with the faulty rows as the cell holds it, not as digits made up from its value.
    EXPECT_EQ(p.rows[0].source[kIdCardColumn], QStringLiteral("3.201022005031401e+17"));
    // A number whose digits are all there looks the same in the source and in the stored value.
    EXPECT_EQ(p.rows[0].source[kNoColumn], QStringLiteral("2023000001"));
    // Given as text, the number keeps its leading zeros.
    EXPECT_EQ(p.rows[1].values[kNoColumn], QStringLiteral("007"));
    // Just the beginning is compared, because the problem of the default class follows here too.
    EXPECT_TRUE(p.rows[1].problemText().startsWith(QStringLiteral("身份证号以数字形式保存")));
}

TEST(CheckTest, ATitleAboveTheHeaderRowIsPassedOver)
{
    SourceTable t;
    t.rows << row(1, {"计算机系 2023 级新生名单"}) << row(2, {"", "（共 1 人）"}) << row(4, {"姓名", "学号"})
           << row(5, {"张三", "T1"});
    const Preview p = checkRows(t, college());
    ASSERT_EQ(p.rows.size(), 1);
    EXPECT_EQ(p.rows[0].line, 5);
    EXPECT_EQ(p.rows[0].values[kNoColumn], QStringLiteral("T1"));
    EXPECT_EQ(p.rows[0].values[kNameColumn], QStringLiteral("张三"));
    // The cells of the title rows must not be taken for unknown columns.
    EXPECT_TRUE(p.unknownColumns.isEmpty());
}

TEST(CheckTest, HeadersThatCannotBeRead)
{
    // These faults concern the sheet as a whole, so no preview comes back. A title row does not
    // count as data: with a title and a header alone the sheet still has just its header.
    const struct
    {
        QList<QStringList> rows;
        const char* says;
    } cases[] = {
        {{}, "工作表是空的"},
        {{{"学号", "姓名"}}, "只有标题行"},
        {{{"学号", "名字"}, {"1", "张三"}}, "没有“姓名”列"},
        {{{"学号", "姓名", "学号"}, {"1", "张三", "2"}}, "“学号”列出现了不止一次"},
        {{{"2023级新生名单"}, {"学号", "姓名"}}, "只有标题行"},
    };
    for (const auto& c : cases) {
        SourceTable t;
        int line = 1;
        for (const QStringList& cells : c.rows)
            t.rows << row(line++, cells);
        try {
            checkRows(t, college());
            // Reached when checkRows returns instead of throwing, which would otherwise let the
            // case pass unnoticed.
            ADD_FAILURE() << c.says;
        } catch (const SourceError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

TEST(CheckTest, FieldsLongerThanTheEditorTakes)
{
    // Pairs around the limit: 600 characters of 学号 pass and 601 fail, 32767 of a name pass and
    // 32768 fail. The message gives the actual length and the limit, counted in characters and not
    // in bytes.
    const struct
    {
        QString caption;
        qsizetype length;
        QString problem; // empty: the row may be written
    } cases[] = {
        {"学号", 600, ""},
        {"学号", 601, "学号过长：601 个字符，最多 600 个"},
        {"姓名", 32767, ""},
        {"姓名", 32768, "姓名过长：32768 个字符，最多 32767 个"},
        {"家庭地址", 40000, "家庭地址过长：40000 个字符，最多 32767 个"},
        {"备注", 32768, "备注过长：32768 个字符，最多 32767 个"},
    };
    for (const auto& c : cases) {
        SourceTable table;
        QStringList header{"学号", "姓名"};
        QStringList cells{"L1", "长"};
        // 学号 and 姓名 are already in the header, so their cell is overwritten; for another caption
        // indexOf gives -1 and a third column is added. Adding 学号 a second time would fail as a
        // repeated column instead.
        const qsizetype at = header.indexOf(c.caption);
        if (at < 0) {
            header << c.caption;
            cells << QString(c.length, QChar(u'长'));
        } else {
            cells[at] = QString(c.length, QChar(u'长'));
        }
        table.rows << row(1, header) << row(2, cells);
        const Preview p = checkRows(table, college());
        ASSERT_EQ(p.rows.size(), 1);
        EXPECT_EQ(p.rows[0].problemText().toStdString(), c.problem.toStdString()) << c.caption.toStdString();
    }
}

TEST(CheckTest, DigitTextsGivenAsShortNumbers)
{
    // The first place takes the digits found, the second the digits expected.
    const QString lost =
        QStringLiteral("以数字形式保存，只有 %1 位（应为 %2 位），开头的 0 可能已丢失（请把该列设为文本后重新输入）");
    // A number has lost its leading zeros before it gets here, so the loss shows in the length
    // alone. A postal code is measured against 6 places: 50011 has 5. 学号 and the telephone columns
    // are measured against a text in the same column: beside "00123" the number 124 has 3 places
    // where 5 are expected, while 12345 fits. With no such text there is no measure, and 124
    // passes.
    const struct
    {
        QString caption;
        QString other;  // another row's cell of the column, as text ("" for none)
        QString number; // this row's cell, a number
        QString problem;
    } cases[] = {
        {"邮政编码", "", "50011", "邮政编码" + lost.arg(5).arg(6)},
        {"邮政编码", "", "100080", ""},
        {"学号", "00123", "124", "学号" + lost.arg(3).arg(5)},
        {"学号", "00123", "12345", ""},
        {"学号", "", "124", ""},
        {"家庭电话", "01062751234", "1062751235", "家庭电话" + lost.arg(10).arg(11)},
        {"宿舍电话", "05718765", "5718766", "宿舍电话" + lost.arg(7).arg(8)},
        {"移动电话", "13800138000", "13800138001", ""},
        {"家庭电话", "", "62751234", ""},
    };
    for (const auto& c : cases) {
        SourceTable table;
        QStringList header{"学号", "姓名"};
        if (!header.contains(c.caption))
            header << c.caption;
        const qsizetype at = header.indexOf(c.caption);
        QStringList first{"D1", "甲"};
        QStringList second{"D2", "乙"};
        // Both rows must have a cell under the added caption, since the next lines write to that
        // position.
        if (at >= first.size()) {
            first << "";
            second << "";
        }
        // An empty "other" needs care for 学号, as a row without a number would be faulty by itself.
        // At position 0 it therefore stays "D1"; in another column the following lines clear it
        // again.
        first[at] = c.other.isEmpty() ? QStringLiteral("D1") : c.other;
        if (at != 0 && c.other.isEmpty())
            first[at] = QString();
        table.rows << row(1, header) << row(2, first) << row(3, second);
        // rows[0] is the header, so rows[2] is the second student, whose text cell gives way to
        // the number under test.
        table.rows[2].cells[at] = number(c.number);
        const Preview p = checkRows(table, college());
        ASSERT_EQ(p.rows.size(), 2);
        // The row that supplies the expected length must not be blamed itself.
        EXPECT_EQ(p.rows[0].problemText().toStdString(), "") << c.caption.toStdString();
        EXPECT_EQ(p.rows[1].problemText().toStdString(), c.problem.toStdString()) << c.caption.toStdString();
    }
}
