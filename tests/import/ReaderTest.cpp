// The readers: workbooks written by openpyxl and by hand, CSV text in its forms
// and encodings, and the files that are refused.

#include "import/CsvReader.h"
#include "import/ImportFiles.h"
#include "import/SourceFile.h"
#include "import/StudentCheck.h"
#include "import/XlsxReader.h"
#include "import/ZipReader.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qm::importing;
using Kind = SourceCell::Kind;

namespace {

class ReaderTest : public testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with a directory
    // that could not be created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    // The file takes its name from the kind, so two workbooks of one kind in the same test would
    // share a path. The path is returned even when the script failed, with the failure recorded.
    QString make(const QStringList& args)
    {
        const QString out = path(args.value(0) + QStringLiteral(".xlsx"));
        QString error;
        EXPECT_TRUE(qmtest::makeFile(QStringList{args.value(0), out} + args.mid(1), &error)) << error.toStdString();
        return out;
    }

    QTemporaryDir m_dir;
};

// Finds a cell by the row's number in the file, counted from 1, and a column counted from 0. A row
// the reader left out gives nullptr, while a column past the end of a kept row gives an empty
// cell. The result points into the table, which has to outlive it.
const SourceCell* cellAt(const SourceTable& table, int line, int column)
{
    // Static, because its address is returned.
    static const SourceCell kNone;
    for (const SourceRow& row : table.rows)
        if (row.line == line)
            return column < row.cells.size() ? &row.cells[column] : &kNone;
    return nullptr;
}

// One expected cell. The number is compared for the kinds Number and Boolean only, so the other
// cases can leave it at 0.
struct CellCase
{
    int line;
    int column;
    Kind kind;
    QString text;
    double number = 0;
    bool dateStyled = false;
};

void expectCells(const SourceTable& table, const std::vector<CellCase>& cases)
{
    for (const CellCase& c : cases) {
        const SourceCell* cell = cellAt(table, c.line, c.column);
        // A missing row ends this function and the cases after it, but not the test that called
        // it.
        ASSERT_NE(cell, nullptr) << "row " << c.line << " missing";
        // Cast to int so that a failure prints readable values for the enum.
        EXPECT_EQ(int(cell->kind), int(c.kind)) << c.line << "/" << c.column;
        EXPECT_EQ(cell->text, c.text) << c.line << "/" << c.column;
        if (c.kind == Kind::Number || c.kind == Kind::Boolean) {
            EXPECT_DOUBLE_EQ(cell->number, c.number) << c.line << "/" << c.column;
        }
        EXPECT_EQ(cell->dateStyled, c.dateStyled) << c.line << "/" << c.column;
    }
}

} // namespace

TEST_F(ReaderTest, OpenpyxlCellsOfEveryKind)
{
    XlsxReader book(make({QStringLiteral("cells")}));
    ASSERT_EQ(book.sheetNames(), QStringList{QStringLiteral("数据")});
    EXPECT_FALSE(book.date1904());
    const SourceTable t = book.readSheet(0);
    // A number keeps its spelling from the file beside its value, as 3.201021990010113e+17 shows.
    // A boolean has no text and gives 1 or 0. A date is a number with dateStyled set, so 38425
    // becomes a day only through cellDate.
    expectCells(t, {
                       {1, 0, Kind::Text, QStringLiteral("text")},
                       {1, 1, Kind::Text, QStringLiteral("  spaced  ")},
                       {2, 0, Kind::Number, QStringLiteral("42"), 42},
                       {2, 1, Kind::Number, QStringLiteral("3.25"), 3.25},
                       {2, 2, Kind::Number, QStringLiteral("3.201021990010113e+17"), 3.201021990010113e+17},
                       {3, 0, Kind::Boolean, {}, 1},
                       {3, 1, Kind::Boolean, {}, 0},
                       {4, 0, Kind::Number, QStringLiteral("38425"), 38425, true},
                       {6, 0, Kind::Empty, {}},
                       {6, 1, Kind::Empty, {}},
                       {6, 2, Kind::Text, QStringLiteral("after gaps")},
                       {8, 0, Kind::Text, QStringLiteral("row 8")},
                       {9, 0, Kind::Text, QString(10000, QLatin1Char('x'))},
                       {10, 0, Kind::Text, QStringLiteral("tab\there")},
                   });
    // A formula without a stored result and a missing row leave no row behind.
    EXPECT_EQ(cellAt(t, 5, 0), nullptr);
    EXPECT_EQ(cellAt(t, 7, 0), nullptr);
    EXPECT_EQ(cellDate(*cellAt(t, 4, 0), t.date1904), QDate(2005, 3, 14));
    // Excel counts a 29 February 1900 that never existed. Serial 1 is 1 January 1900, but serial
    // 61 is 1 March, so dates on the two sides of that gap need different offsets. These two
    // checks hold one on each side.
    EXPECT_EQ(cellDate(*cellAt(t, 4, 1), t.date1904), QDate(1900, 1, 1));
    EXPECT_EQ(cellDate(*cellAt(t, 4, 2), t.date1904), QDate(1900, 3, 1));
}

TEST_F(ReaderTest, The1904DateSystemOfTheWorkbookCounts)
{
    XlsxReader book(make({QStringLiteral("cells1904")}));
    EXPECT_TRUE(book.date1904());
    const SourceTable t = book.readSheet(0);
    ASSERT_NE(cellAt(t, 4, 0), nullptr);
    // The 1904 system begins 1462 days later than the 1900 one: 38425 - 1462 = 36963 for the same
    // 14 March 2005. Reading it without the workbook's flag would give a day about four years too
    // early.
    EXPECT_NE(cellAt(t, 4, 0)->text, QStringLiteral("38425")); // another serial for the same day
    EXPECT_EQ(cellDate(*cellAt(t, 4, 0), t.date1904), QDate(2005, 3, 14));
}

TEST_F(ReaderTest, SharedInlineFormulaAndPhoneticTexts)
{
    XlsxReader book(make({QStringLiteral("handmade")}));
    EXPECT_TRUE(book.date1904());
    const SourceTable t = book.readSheet(0);
    // Formulas count by the result stored with them, be it text, a number or an error. A date can
    // also arrive as ISO text with a kind of its own, which is not the same as a number with a
    // date style.
    expectCells(t, {
                       {1, 0, Kind::Text, QStringLiteral("plain")},
                       {1, 1, Kind::Text, QStringLiteral("rich text")},
                       {1, 2, Kind::Text, QStringLiteral("line\rbreak")},
                       {2, 0, Kind::Text, QStringLiteral("inline")},
                       {2, 1, Kind::Text, QStringLiteral("inline!")},
                       {2, 2, Kind::Number, QStringLiteral("2"), 2},
                       {2, 3, Kind::Error, QStringLiteral("#DIV/0!")},
                       {3, 0, Kind::Boolean, {}, 1},
                       {3, 1, Kind::Number, QStringLiteral("0"), 0, true},
                       {3, 3, Kind::Date, QStringLiteral("2005-03-14T00:00:00")},
                   });
    EXPECT_EQ(cellAt(t, 5, 1), nullptr); // a styled cell without a value is empty
    // Serial 0 is a real day in the 1904 system, its first, so it must not be taken for a missing
    // date.
    EXPECT_EQ(cellDate(*cellAt(t, 3, 1), true), QDate(1904, 1, 1));
}

TEST_F(ReaderTest, ASheetChosenByIndex)
{
    SourceFile file(make({QStringLiteral("sheets")}));
    ASSERT_TRUE(file.isWorkbook());
    EXPECT_EQ(file.sheetNames(), (QStringList{QStringLiteral("说明"), QStringLiteral("学生")}));
    // Sheets are counted from 0. The reader hands on the header as an ordinary row, so the first
    // student is rows[1].
    const SourceTable t = file.read(1, TextEncoding::Detect);
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[1].cells[1].text, QStringLiteral("学生1"));
}

TEST_F(ReaderTest, FilesThatAreNoWorkbookAreRefusedInWords)
{
    const QString whole = make({QStringLiteral("class"), QStringLiteral("52"), QStringLiteral("0")});
    QFile f(whole);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The directory of a zip archive stands at its end, so the first half still begins like a
    // workbook but has lost the list of its entries.
    qmtest::writeBytes(path("half.xlsx"), bytes.left(bytes.size() / 2));
    qmtest::writeBytes(path("text.xlsx"), "学号,姓名\n1,张三\n");
    // Eight leading bytes and 504 zeros make a file of 512 bytes. The refusal has to speak of .xls
    // although the name ends in .xlsx, so the content decides.
    qmtest::writeBytes(path("old.xlsx"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    // The length is given because the data contains a zero byte, where a plain C string would end.
    qmtest::writeBytes(path("binary.csv"), QByteArray("\x01\x02\0\x03", 4));
    qmtest::writeBytes(path("empty.csv"), "");
    qmtest::writeBytes(path("utf16.csv"), QByteArray("\xFF\xFE\x66\x5B\xF7\x53", 6));
    QFile::copy(make({QStringLiteral("bomb"), QStringLiteral("100")}), path("zip.xlsx")); // a zip of no workbook
    const struct
    {
        const char* file;
        const char* says;
    } cases[] = {
        {"text.xlsx", "不是 Excel 工作簿"},
        {"half.xlsx", "不完整"},
        {"old.xlsx", ".xls"},
        {"binary.csv", "不是文本"},
        {"empty.csv", "空的"},
        {"zip.xlsx", "不是 Excel 工作簿"},
        {"utf16.csv", "UTF-16"},
    };
    // Opening and reading share one try block, since a file may be refused at either step. Each
    // message must contain the words that tell its reason from the others.
    for (const auto& c : cases) {
        try {
            SourceFile file(path(QString::fromLatin1(c.file)));
            file.read(0, TextEncoding::Detect);
            ADD_FAILURE() << c.file << " was read";
        } catch (const SourceError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << c.file << ": " << e.message().toStdString();
        }
    }
}

TEST_F(ReaderTest, AnEntryExpandingBeyondTheLimitIsRefused)
{
    const struct
    {
        QStringList make;
        const char* says;
    } cases[] = {
        {{QStringLiteral("bomb"), QString::number(4 << 20)}, "超过"}, // states its size honestly
        {{QStringLiteral("lying")}, "损坏"},                          // states 1 000 bytes, holds 4 MB
    };
    for (const auto& c : cases) {
        // Only the reading is expected to be refused, so the archive is opened outside the try
        // block. The limit is 1 MB. The first entry can be refused by its stated 4 MB, but the
        // second states a size within the limit, and only expanding it shows that this is untrue.
        ZipReader zip(make(c.make), 1 << 20);
        try {
            zip.read(QStringLiteral("xl/workbook.xml"));
            ADD_FAILURE() << c.says;
        } catch (const SourceError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

TEST_F(ReaderTest, ADamagedWorkbookLeavesNoFileOpen)
{
    const QString whole = make({QStringLiteral("class"), QStringLiteral("3"), QStringLiteral("0")});
    QFile f(whole);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Damaged in the central directory: a name running past the end, a cut-off
    // archive, and a directory entry whose signature is gone.
    QList<QByteArray> damaged;
    const qsizetype last = bytes.lastIndexOf("PK\x01\x02");
    // Without a match the index would be -1, and the changes below would hit unrelated bytes.
    ASSERT_GT(last, 0);
    QByteArray longName = bytes;
    // Bytes 28 and 29 of a directory entry hold the length of its name, low byte first, so the
    // entry now claims a name of 65535 bytes.
    longName[last + 28] = '\xFF';
    longName[last + 29] = '\xFF';
    // The closing record of a zip is at least 22 bytes long, so cutting 10 bytes leaves it
    // incomplete.
    damaged << longName << bytes.left(bytes.size() - 10);
    QByteArray noSignature = bytes;
    noSignature[last + 2] = 'x';
    damaged << noSignature;
    // Linux lists the open descriptors of the process in this directory. Listing it takes a
    // descriptor too, but that one is in both counts, as is the one of f, which stays open to the
    // end.
    const auto openFiles = [] {
        const auto fds = std::filesystem::directory_iterator("/proc/self/fd");
        return std::distance(std::filesystem::begin(fds), std::filesystem::end(fds));
    };
    const qsizetype before = openFiles();
    for (qsizetype i = 0; i < damaged.size(); ++i) {
        const QString file = path(QStringLiteral("damaged%1.xlsx").arg(i));
        qmtest::writeBytes(file, damaged[i]);
        // Twenty attempts make a leak of one descriptor per failure stand out as 20 more entries.
        for (int attempt = 0; attempt < 20; ++attempt) {
            try {
                // How the file is refused does not matter here, so the exception is dropped and
                // only the descriptor count is checked.
                SourceFile source(file);
                source.read(0, TextEncoding::Detect);
            } catch (const SourceError&) {
            }
        }
        EXPECT_EQ(openFiles(), before) << "damage " << i;
    }
}

TEST_F(ReaderTest, RowNumbersBeyondTheSheetAreRefused)
{
    // A sheet has at most 1048576 rows, and a row without a number follows the one before it.
    // After 1048575 that is the last allowed row; after 1048576 it is one too many. 2147483647 is
    // the largest 32-bit int, so adding 1 would overflow, and 3000000000 does not fit one at all.
    const struct
    {
        const char* rows;
        int lastLine; // 0: refused
    } cases[] = {
        {R"(<row r="2147483647"><c><v>1</v></c></row><row><c><v>2</v></c></row>)", 0},
        {R"(<row r="1048576"><c><v>1</v></c></row><row><c><v>2</v></c></row>)", 0},
        {R"(<row r="3000000000"><c><v>1</v></c></row>)", 0},
        {R"(<row r="1048575"><c><v>1</v></c></row><row><c><v>2</v></c></row>)", 1048576},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("rows%1.xlsx").arg(i++));
        QString error;
        ASSERT_TRUE(qmtest::makeFile({QStringLiteral("sheet"), file, QString::fromUtf8(c.rows)}, &error))
            << error.toStdString();
        try {
            const SourceTable t = XlsxReader(file).readSheet(0);
            // Reached only when nothing was thrown, which is wrong for the cases marked 0.
            EXPECT_NE(c.lastLine, 0) << c.rows << " was read";
            ASSERT_FALSE(t.rows.isEmpty()) << c.rows;
            EXPECT_EQ(t.rows.last().line, c.lastLine) << c.rows;
        } catch (const SourceError& e) {
            EXPECT_EQ(c.lastLine, 0) << c.rows << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("1048576"))) << e.message().toStdString();
        }
    }
}

TEST_F(ReaderTest, FewBytesStandingForManyCellsOrDeepNestingAreRefused)
{
    // XFD is column 16384, and the gap before it is filled with empty cells. Fifty such rows,
    // about 2100 characters of XML, would stand for 819 200 cells.
    QString farCells; // one cell at the last column per row: 16 384 cells each
    for (int i = 1; i <= 50; ++i)
        farCells += QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>").arg(i);
    // The 150 nested elements pass the limit of 100 on their own, before the elements around them
    // are counted.
    const QString deep = QStringLiteral("<row r=\"1\"><c r=\"A1\"><v>1</v>") + QStringLiteral("<x>").repeated(150) +
                         QStringLiteral("</x>").repeated(150) + QStringLiteral("</c></row>");
    const struct
    {
        QString rows;
        const char* says; // nullptr: read
    } cases[] = {
        {farCells, "32 倍"},
        {deep, "嵌套超过 100 层"},
        {QStringLiteral("<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>"), nullptr}, // one such row is kept
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("many%1.xlsx").arg(i++));
        QString error;
        ASSERT_TRUE(qmtest::makeFile({QStringLiteral("sheet"), file, c.rows}, &error)) << error.toStdString();
        try {
            const SourceTable t = XlsxReader(file).readSheet(0);
            // The index has already moved on, so messages count the cases from 1 while the file
            // names count from 0.
            EXPECT_EQ(c.says, nullptr) << i << " was read";
            ASSERT_EQ(t.rows.size(), 1) << i;
            EXPECT_EQ(t.rows[0].cells.size(), 16384);
        } catch (const SourceError& e) {
            ASSERT_NE(c.says, nullptr) << i << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

TEST_F(ReaderTest, TheRefusalNamesTheLimitReached)
{
    const QString bomb = make({QStringLiteral("bomb"), QString::number(4 << 20)});
    const struct
    {
        qint64 entryLimit;
        qint64 totalLimit;
        int reads; // of the 4 MB entry; the last one is refused
        const char* says;
    } cases[] = {
        {2 << 20, 64 << 20, 1, "超过 2 MB"},
        {64 << 20, 2 << 20, 1, "超过 2 MB"},
        {5 << 20, 6 << 20, 2, "超过 6 MB"}, // the second read passes the total
        {6 << 20, 5 << 20, 2, "超过 5 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        // One reader serves all reads of a case, because the total adds up within it, even for the
        // same entry. The first read brings it to 4 MB and the second would bring it to 8 MB, past
        // both 6 and 5.
        ZipReader zip(bomb, c.entryLimit, c.totalLimit);
        // Begins at 1, so one read fewer than stated has to succeed here, and the last one is left
        // for the try block.
        for (int i = 1; i < c.reads; ++i)
            EXPECT_EQ(zip.read(QStringLiteral("xl/workbook.xml")).size(), 4 << 20);
        try {
            zip.read(QStringLiteral("xl/workbook.xml"));
            ADD_FAILURE() << "read";
        } catch (const SourceError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

TEST(CsvTest, RecordsAndFields)
{
    // The line is the number of the record. A break inside quotes does not raise it, so y,z is 2
    // after a quoted field of two lines. Empty records are counted but left out, as are those with
    // only empty fields: in a, nothing, a lone comma and b, the b is 4.
    const struct
    {
        // A tab can separate fields as well as a comma, and a comma at the end adds an empty
        // field. Blanks around a plain field are kept, those before an opening quote are dropped.
        // The form ="007" is unwrapped to 007, but the same signs within a quoted field stay as
        // they are.
        QString text;
        QStringList rows; // "line:cell|cell"
    } cases[] = {
        {QStringLiteral("a,b\r\nc,d\r\n"), {"1:a|b", "2:c|d"}},
        {QStringLiteral("\"a,b\",c"), {"1:a,b|c"}},
        {QStringLiteral("\"say \"\"hi\"\"\",x"), {"1:say \"hi\"|x"}},
        {QStringLiteral("\"l1\r\nl2\",x\ny,z"), {"1:l1\r\nl2|x", "2:y|z"}},
        {QStringLiteral("a\r\nb\nc\rd"), {"1:a", "2:b", "3:c", "4:d"}},
        {QStringLiteral("a\n\n,\nb\n"), {"1:a", "4:b"}},
        {QStringLiteral("=\"007\",\"=\"\"x\"\"\""), {"1:007|=\"x\""}},
        {QStringLiteral("学号\t姓名\n1\t张三"), {"1:学号|姓名", "2:1|张三"}},
        {QStringLiteral("a,"), {"1:a|"}},
        {QStringLiteral(" a , \"b\""), {"1: a |b"}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (const SourceRow& row : parseCsv(c.text).rows) {
            QStringList cells;
            for (const SourceCell& cell : row.cells)
                cells << cell.text;
            got << QString::number(row.line) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
        EXPECT_EQ(got, c.rows) << c.text.toStdString();
    }
}

TEST(CsvTest, EncodingsDetectedAndChosen)
{
    QTemporaryDir dir;
    const QByteArray gbk("\xD1\xA7\xBA\xC5,\xD0\xD5\xC3\xFB\r\n"); // 学号,姓名
    const QByteArray ying("\xD3\xA2,x\n");                         // 英 in GBK, valid UTF-8 as well
    // Detection takes UTF-8 whenever the bytes are valid in it. D3 A2 then reads as the single
    // letter U+04E2, and only asking for GB18030 gives 英. The two four-byte codes check both ends
    // of a range, U+0080 and U+FFFF, and the latter must not pass for a decoding error.
    const struct
    {
        QByteArray bytes;
        TextEncoding asked;
        TextEncoding used;
        QString first; // null: not checked
        bool undecodable = false;
    } cases[] = {
        {QStringLiteral("学号,姓名\n").toUtf8(), TextEncoding::Detect, TextEncoding::Utf8, QStringLiteral("学号")},
        {"\xEF\xBB\xBF" + QStringLiteral("学号,姓名\n").toUtf8(), TextEncoding::Detect, TextEncoding::Utf8,
         QStringLiteral("学号")},
        {gbk, TextEncoding::Detect, TextEncoding::Gb18030, QStringLiteral("学号")},
        {ying, TextEncoding::Detect, TextEncoding::Utf8, QStringLiteral("Ӣ")},
        {ying, TextEncoding::Gb18030, TextEncoding::Gb18030, QStringLiteral("英")},
        {QByteArray("\x81\x30\x81\x30\n"), TextEncoding::Detect, TextEncoding::Gb18030, QString(QChar(0x80))},
        {QByteArray("\x84\x31\xA4\x39\n"), TextEncoding::Gb18030, TextEncoding::Gb18030, QString(QChar(0xFFFF))},
        // What the encoding used cannot decode is flagged.
        {"\xEF\xBB\xBF" + gbk, TextEncoding::Detect, TextEncoding::Utf8, {}, true},
        {gbk, TextEncoding::Utf8, TextEncoding::Utf8, {}, true},
        {QByteArray("a\xFF,b\n"), TextEncoding::Detect, TextEncoding::Gb18030, {}, true},
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString file = dir.filePath(QStringLiteral("%1.csv").arg(i++));
        qmtest::writeBytes(file, c.bytes);
        // No case expects Detect as the encoding used, so a reader that leaves this untouched
        // fails the comparison.
        TextEncoding used = TextEncoding::Detect;
        const SourceTable t = readCsvFile(file, c.asked, &used);
        EXPECT_EQ(int(used), int(c.used)) << i;
        ASSERT_FALSE(t.rows.isEmpty()) << i;
        // Null marks the cases whose bytes cannot all be decoded. They check the flag and not the
        // text that takes the place of those bytes.
        if (!c.first.isNull()) {
            EXPECT_EQ(t.rows.first().cells.first().text, c.first) << i;
        }
        EXPECT_EQ(t.undecodable, c.undecodable) << i;
    }
}

TEST(CsvTest, FewBytesStandingForManyFieldsAreRefused)
{
    // Both texts are about 600 000 characters long, so length alone cannot be the reason for a
    // refusal. What differs is the number of cells they would turn into.
    const struct
    {
        QString text;
        bool refused;
    } cases[] = {
        {QStringLiteral("1,").repeated(300000), true},                     // 600 000 characters, 300 000 fields
        {QString(600000, QLatin1Char('x')) + QStringLiteral(",1"), false}, // as long, two fields
    };
    for (const auto& c : cases) {
        try {
            parseCsv(c.text);
            // Reached when the text was read, so it fails for the case that should have been
            // refused. The handler checks the opposite and that the message names the limit.
            EXPECT_FALSE(c.refused) << c.text.size() << " characters were read";
        } catch (const SourceError& e) {
            EXPECT_TRUE(c.refused) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("32 倍"))) << e.message().toStdString();
        }
    }
}
