// 学生登记表 written as PDF and read back with the tools a reader has: the text
// layer (pdftotext), the embedded fonts (pdffonts) and the images (pdfimages).

#include "reports/RegistrationForm.h"
#include "support/College.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TestProgress.h"
#include "support/WindowTest.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using qmtest::Db;

namespace {

// Writes registration forms with writeRegistrationPdf into a temporary folder and judges them from
// outside, by what the poppler command line tools print about the file and by what is left in the
// folder. The fixture adds a photo and records for student sA, pdf() writes a form and returns its
// path, and run() hands back a tool's standard output for the expectations to search. A tool that
// cannot be started yields an empty string, not an error. Each test runs once per database
// backend.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // The output is complete only once the process has ended, so this blocks for it, up to 60
    // seconds.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The layout's columns and the thin spaces of the footer come back as runs of blanks or none.
QString spaceless(QString s)
{
    // s is this function's own copy, so removing in place leaves the caller's text as it was.
    return s.remove(QRegularExpression("\\s"));
}

bool toolsPresent()
{
    return QFileInfo::exists("/usr/bin/pdftotext") && QFileInfo::exists("/usr/bin/pdffonts") &&
           QFileInfo::exists("/usr/bin/pdfimages");
}

class RegistrationFormTest : public qmtest::CollegeSessionTest
{
protected:
    void SetUp() override
    {
        CollegeSessionTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!toolsPresent())
            GTEST_SKIP() << "poppler-utils is not installed";
    }

    // Gives sA something in each section of the form, so one page can show them all.
    void fill(qmtest::College& college) override
    {
        QImage photo(300, 400, QImage::Format_RGB32);
        photo.fill(Qt::darkCyan);
        // The Photo column takes encoded bytes, so the picture is saved as a JPEG into memory; the
        // buffer must be open for writing before save().
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG");
        // An UPDATE changes only a row that exists, so sA must be in the table before this runs.
        qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sA'", {jpeg});
        college.insert("Family", {{"ID", "fa1"},
                                  {"StuID", "sA"},
                                  {"Name", "王父"},
                                  {"Sex", "男"},
                                  {"Relationship", "父亲"},
                                  {"WorkingOrg", "成都某厂"},
                                  {"Phone", "13900000000"}});
        for (const char* table : {"Prize", "Punish"})
            for (int i = 1; i <= 2; ++i)
                college.insert(table, {{"ID", QString("%1-sA-%2").arg(table).arg(i)},
                                       {"StuID", "sA"},
                                       {"PDate", QString("2024-0%1-15").arg(i)},
                                       {"PReason", QString("%1原因%2").arg(table).arg(i)},
                                       {"PDetail", "说明"}});
        college.insert("Grade", {{"ID", "g-sA-1"}, {"StuID", "sA"}, {"GDate", "2024-06-01"}, {"GName", "CET-4"}});
        college.insert("Grade", {{"ID", "g-sA-2"}, {"StuID", "sA"}, {"GDate", "2024-12-01"}, {"GName", "计算机二级"}});
        // The stored total agrees with the weighted marks: 85 × 20% + 90 × 70% + 78 × 10% = 17 +
        // 63 + 7.8 = 87.8.
        for (const char* term : {"一", "二"})
            college.insert("Score", {{"ID", QString("s-sA-") + QString::fromUtf8(term)},
                                     {"StuID", "sA"},
                                     {"SYear1", "2024"},
                                     {"SYear2", "2025"},
                                     {"STerm", QString::fromUtf8(term)},
                                     {"SMoral", 85.0},
                                     {"SMoralPer", 20.0},
                                     {"SMind", 90.0},
                                     {"SMindPer", 70.0},
                                     {"SGmy", 78.0},
                                     {"SGmyPer", 10.0},
                                     {"STotal", 87.8},
                                     {"SOrder", 3}});
    }

    // Each call writes to the same path, so a test must read what it needs from one PDF before
    // asking for the next. The name holds a blank and Chinese characters, which reach the tools
    // intact because arguments go as a list, without a shell.
    QString pdf(const QStringList& students)
    {
        const QString path = m_dir.filePath("登记 表.pdf");
        EXPECT_TRUE(qm::reports::writeRegistrationPdf(path, students));
        return path;
    }
    int pages(const QString& path)
    {
        const QString info = run("/usr/bin/pdfinfo", {path});
        const QRegularExpression re("Pages:\\s+(\\d+)");
        // Without a match the capture is empty and converts to 0 pages.
        return re.match(info).captured(1).toInt();
    }

    // Googletest builds a new fixture for each test, so each starts with an empty folder, which is
    // deleted with the fixture.
    QTemporaryDir m_dir;
};

TEST_P(RegistrationFormTest, TheTextLayerGivesBackWhatIsPrinted)
{
    const QString path = pdf({"sA"});
    const QString text = run("/usr/bin/pdftotext", {"-layout", path, "-"});
    // Searched in the raw text, so the date must come back in one piece, without blanks inside.
    EXPECT_TRUE(text.contains("2005-08-29"));
    for (const char* expected : {"学生登记表",
                                 "Fernhollow",
                                 "计算机系/软件1班",
                                 "学号",
                                 "A01",
                                 "王五",
                                 "出生日期",
                                 "四川省成都市",
                                 "锦江区31号",
                                 "第一行 第二行",
                                 "家庭成员",
                                 "王父",
                                 "成都某厂",
                                 "13900000000",
                                 "奖励记录",
                                 "Prize原因1",
                                 "Prize原因2",
                                 "惩罚记录",
                                 "Punish原因2",
                                 "考工考级记录",
                                 "CET-4",
                                 "计算机二级",
                                 "综合测评",
                                 "2024～2025", // the school year and the total as the windows show them
                                 "87.8",
                                 "第 1 页 共 1 页",
                                 "打印日期"})
        EXPECT_TRUE(spaceless(text).contains(spaceless(QString::fromUtf8(expected)))) << expected;
    // The search for 87.8 above would also be met by 87.8000, so the longer form is ruled out
    // separately.
    EXPECT_FALSE(spaceless(text).contains(QStringLiteral("87.8000"))) << "the total as the cards show it";
    // U+2F63 looks like 生 (U+751F) but is another character, so a reader searching for 学生 would
    // not find it.
    EXPECT_FALSE(text.contains(QChar(0x2F63))) << "生 must not read back as a Kangxi radical";
    // The font is embedded, and the photo is the one image.
    const QString fonts = run("/usr/bin/pdffonts", {path});
    // Also keeps the loop below from passing on empty output, where it would have nothing to
    // check.
    EXPECT_TRUE(fonts.contains("WenQuanYi")) << fonts.toStdString();
    // The first two lines are the column titles and the rule under them.
    for (const QString& l : fonts.split('\n').mid(2)) {
        if (!l.trimmed().isEmpty()) {
            EXPECT_TRUE(l.contains(" yes ")) << "not embedded: " << l.toStdString();
        }
    }
    const QStringList images = run("/usr/bin/pdfimages", {"-list", path}).split('\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(images.size(), 1);
}

TEST_P(RegistrationFormTest, ALongRecordFlowsOnWithItsHeaderAndStudentsNeverSharePages)
{
    qmtest::College college(settings());
    // The day is 1 + i % 28, padded to two digits: i = 27 gives 2023-01-28 and i = 28 starts again
    // at 2023-01-01, so the dates repeat but stay valid.
    for (int i = 0; i < 60; ++i)
        college.insert("Prize", {{"ID", QString("many%1").arg(i)},
                                 {"StuID", "s9"},
                                 {"PDate", QString("2023-01-%1").arg(1 + i % 28, 2, 10, QChar('0'))},
                                 {"PReason", QString("奖项%1").arg(i)},
                                 {"PDetail", "获奖说明"}});
    const QString many = pdf({"s9"});
    const int manyPages = pages(many);
    // With a single page the header check below would prove nothing about page breaks.
    EXPECT_GE(manyPages, 2);
    const QString text = run("/usr/bin/pdftotext", {"-layout", many, "-"});
    EXPECT_EQ(text.count("奖励日期"), manyPages) << "the header on every page the table reaches";
    // arg() replaces both %1 at once, so with 3 pages this looks for 第3页共3页, the footer of the
    // last page.
    EXPECT_TRUE(spaceless(text).contains(QString("第%1页共%1页").arg(manyPages)));
    for (int i = 0; i < 60; ++i)
        EXPECT_TRUE(text.contains(QString("奖项%1").arg(i))) << i;

    // No photo and no records: one page; three students: each on pages of their own.
    EXPECT_EQ(pages(pdf({"sD"})), 1);
    EXPECT_TRUE(run("/usr/bin/pdfimages", {"-list", pdf({"sD"})}).split('\n', Qt::SkipEmptyParts).mid(2).isEmpty());
    const QString three = pdf({"sD", "s9", "sA", "gone"});
    // One page for sD, manyPages for s9 and one for sA; "gone" is expected to add none and not to
    // fail the write. With 3 pages for s9 that makes 5.
    EXPECT_EQ(pages(three), 1 + manyPages + 1);
    // pdftotext ends each page with a form feed, so the parts are the pages in order.
    const QStringList perPage = run("/usr/bin/pdftotext", {"-layout", three, "-"}).split('\f', Qt::SkipEmptyParts);
    ASSERT_EQ(perPage.size(), 2 + manyPages);
    EXPECT_TRUE(perPage.first().contains("D01") && !perPage.first().contains("王五"));
    EXPECT_TRUE(perPage.last().contains("王五") && !perPage.last().contains("奖项"));
}

TEST_P(RegistrationFormTest, ACancelOrAFailureLeavesNoFile)
{
    const QString path = m_dir.filePath("cancel.pdf");
    qmtest::RecordedProgress progress;
    progress.cancelAt(2);
    // A cancel comes back as false, while a write that fails is a qm error with a code, as in the
    // last expectation.
    EXPECT_FALSE(qm::reports::writeRegistrationPdf(path, {"s9", "s10", "sA"}, &progress));
    ASSERT_EQ(progress.begun().size(), 1);
    EXPECT_EQ(progress.begun().at(0).label, QStringLiteral("正在生成学生登记表…"));
    EXPECT_EQ(progress.begun().at(0).total, 3);
    EXPECT_EQ(progress.lastDone(), 2);
    EXPECT_EQ(progress.ended(), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    // Hidden files are counted too, so a leftover temporary file with a dot name would show.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    EXPECT_QM_ERROR(qm::reports::writeRegistrationPdf("/nonexistent-folder/x.pdf", {"sA"}),
                    qm::ErrorCode::FileWriteFailed);
}

// A PDF that cannot be written whole (a full disk) is a failure, never "success"
// with a broken file; a read-only file is not replaced. The old file stays as it was.
TEST_P(RegistrationFormTest, AFailedWriteIsAFailureAndTheOldFileStays)
{
    const QString path = m_dir.filePath("f.pdf");
    const QByteArray old = "%PDF-1.4 the old forms";
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "a read-only file" : "a full disk");
        // Each round starts from a newly written old file, whatever the round before left.
        QFile::remove(path);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        if (readOnly) {
            // On Unix, replacing a file by renaming needs write permission on the folder only, so
            // the file's own mode has to be respected separately.
            ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
            EXPECT_QM_ERROR(qm::reports::writeRegistrationPdf(path, {"sA", "s9"}), qm::ErrorCode::FileWriteFailed);
        } else {
            // 8192 bytes must stay below the size of the two-student PDF for the write to break
            // off midway. The limit object lives only in this block, before the old file is read
            // back.
            qmtest::FileSizeLimit limit(qint64(8) * 1024);
            EXPECT_QM_ERROR(qm::reports::writeRegistrationPdf(path, {"sA", "s9"}), qm::ErrorCode::FileWriteFailed);
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), old);
        // The exact list shows both that the old file is there and that no partial file lies
        // beside it.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.pdf"});
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RegistrationFormTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
