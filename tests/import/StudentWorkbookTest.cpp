// The workbooks the import writes (the template, the faulty rows): read back by
// the import's own reader and by openpyxl; a failed save leaves the old file, and a
// link at the chosen path is replaced rather than written through.

#include "import/StudentWorkbook.h"
#include "data/Error.h"
#include "data/Workbook.h"
#include "import/ImportFiles.h"
#include "import/SourceFile.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qm::importing;

namespace {

QString cellText(const SourceTable& table, int line, int column)
{
    for (const SourceRow& r : table.rows)
        if (r.line == line)
            return column < r.cells.size() ? r.cells[column].text : QString();
    return QStringLiteral("<no row %1>").arg(line);
}

// A faulty row whose cells a workbook cannot hold as they are: a text beyond what a
// cell holds, a control character, something that looks like the workbook's own
// escape, and a formula, which must stay text.
TEST(StudentWorkbookTest, FaultyRowsKeepTheirTextsAndSayWhatWasCut)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StudentRow row;
    row.line = 2;
    row.source[kNoColumn] = QStringLiteral("_x0041_");
    row.source[kNameColumn] = QStringLiteral("张\x01三");
    row.source[kIdCardColumn] = QStringLiteral("=1+1");
    row.source[kMemoColumn] = QString(40000, QChar(u'长'));
    row.errors << QStringLiteral("姓名含有控制字符");
    StudentRow ready;
    ready.line = 3;
    ready.source[kNoColumn] = QStringLiteral("S1");
    const QString path = dir.filePath(QStringLiteral("错误行.xlsx"));
    writeFaultyRows(path, {row, ready}, false);

    const SourceTable table = SourceFile(path).read(0, TextEncoding::Detect);
    ASSERT_EQ(table.rows.size(), 2) << "the header and the one faulty row";
    EXPECT_EQ(cellText(table, 1, kValueCount), QString::fromUtf8(kProblemCaption));
    EXPECT_EQ(cellText(table, 2, kNoColumn), QStringLiteral("_x0041_"));
    EXPECT_EQ(cellText(table, 2, kNameColumn), QStringLiteral("张\x01三"));
    EXPECT_EQ(cellText(table, 2, kIdCardColumn), QStringLiteral("=1+1"));
    EXPECT_EQ(cellText(table, 2, kMemoColumn), QString(qm::kCellTextLimit, QChar(u'长')));
    EXPECT_EQ(cellText(table, 2, kValueCount),
              QStringLiteral("姓名含有控制字符；“备注”超过 32767 个字符，只保存了前 32767 个"));
    EXPECT_EQ(cutNotice(kMemoColumn), QStringLiteral("“备注”超过 32767 个字符，只保存了前 32767 个"));
    // A spreadsheet program sees a text cell, not a formula.
    const QStringList cells = qmtest::openpyxlCells(path);
    EXPECT_TRUE(cells.contains(QStringLiteral("2|8|str|=1+1|@"))) << cells.join("\n").left(2000).toStdString();
}

TEST(StudentWorkbookTest, AFailedSaveLeavesTheOldFileAndALinkIsReplaced)
{
    QTemporaryDir dir, elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const QString target = dir.filePath(QStringLiteral("学生导入模板.xlsx"));
    const QString victim = elsewhere.filePath(QStringLiteral("victim.xlsx"));
    const struct
    {
        const char* what;
        bool readOnly;
        bool fullDisk;
        bool link;
        std::optional<qm::ErrorCode> code;
    } cases[] = {
        {"a read-only file", true, false, false, qm::ErrorCode::FileWriteFailed},
        {"a full disk", false, true, false, qm::ErrorCode::WorkbookFailed},
        {"a full disk, a link", false, true, true, qm::ErrorCode::WorkbookFailed},
        {"a link", false, false, true, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(target);
        qmtest::writeFile(victim, "victim");
        if (c.link) {
            ASSERT_TRUE(QFile::link(victim, target));
        } else {
            qmtest::writeFile(target, "old");
        }
        if (c.readOnly) {
            ASSERT_TRUE(QFile::setPermissions(target, QFileDevice::ReadOwner));
        }
        if (c.code) {
            std::optional<qmtest::FileSizeLimit> limit;
            if (c.fullDisk)
                limit.emplace(1024);
            EXPECT_QM_ERROR(writeTemplate(target), *c.code);
        } else {
            writeTemplate(target);
        }
        EXPECT_EQ(qmtest::readFile(victim), "victim");
        if (!c.code) {
            EXPECT_FALSE(QFileInfo(target).isSymLink());
            EXPECT_EQ(qmtest::openpyxlCells(target).size(), 17);
        } else if (c.link) {
            EXPECT_EQ(QFileInfo(target).symLinkTarget(), victim);
        } else {
            EXPECT_EQ(qmtest::readFile(target), "old");
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("学生导入模板.xlsx")});
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

} // namespace
