// The program's identity: --version and --help, the 关于 box, and what the first
// start says when the database is not prepared yet.
#include "data/Identity.h"
#include "app/AboutBox.h"
#include "app/FrmMain.h"
#include "app/Startup.h"
#include "data/Schema.h"
#include "domain/Session.h"
#include "support/TestDb.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

using qmtest::Db;

namespace {

// Checks what the program says about itself on the command line, in the about text, in the menu
// bar and icon, and in the hint for a database that is not ready. The functions behind these take
// their input as arguments and return or write text, so most tests call them without a window.
// Tests that need real tables run on a prepared database of each backend and may drop its tables;
// the rest build their own settings.
TEST(Identity, TheVersionIsTheProjectsAndNamesTheProgram)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)?$")).match(qm::identity::version()).hasMatch())
        << qm::identity::version().toStdString();
    EXPECT_EQ(qm::identity::versionLine(QStringLiteral("quillmere")),
              QStringLiteral("quillmere ") + qm::identity::version());
    // The desktop entry's file name and StartupWMClass follow these two.
    EXPECT_EQ(qm::identity::applicationName(), QStringLiteral("Quillmere"));
    EXPECT_EQ(qm::identity::desktopId(), QStringLiteral("org.quillmere.Quillmere"));
}

TEST(Identity, TheCommandLineAnswersVersionAndHelpAndLeavesTheRestToQt)
{
    // A code means the command line was answered and is the exit code; no value means that the
    // program should go on and start. Options meant for Qt may stand before --version without
    // hiding it.
    const struct
    {
        QStringList arguments;
        std::optional<int> code;
        const char* says; // a part of the output; empty: no output
    } cases[] = {
        {{"quillmere", "--version"}, 0, "quillmere "},
        {{"quillmere", "-platform", "offscreen", "--version"}, 0, "quillmere "},
        {{"quillmere", "--help"}, 0, "quillmere-db init"},
        {{"quillmere", "-h"}, 0, "用法：quillmere"},
        {{"quillmere"}, std::nullopt, ""},
        {{"quillmere", "-platform", "offscreen"}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        QString text;
        QTextStream out(&text);
        EXPECT_EQ(qm::app::answerCommandLine(c.arguments, out), c.code);
        // QTextStream buffers its output, so the string may still be empty until the flush.
        out.flush();
        // Needs its own branch, since every text contains the empty string and the check below
        // would pass on any output.
        if (*c.says == '\0') {
            EXPECT_TRUE(text.isEmpty());
        } else {
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        }
    }
    // The table checks only a part of the output; here the whole of it is compared, one line with
    // its line feed.
    QString text;
    QTextStream out(&text);
    qm::app::answerCommandLine({QStringLiteral("quillmere"), QStringLiteral("--version")}, out);
    out.flush();
    EXPECT_EQ(text, qm::identity::versionLine(QStringLiteral("quillmere")) + QLatin1Char('\n'));
}

using IdentityDbTest = qmtest::PreparedDatabaseTest;

TEST_P(IdentityDbTest, AboutSaysTheVersionAndTheDatabaseButNeverItsPassword)
{
    const QString text = qm::app::aboutText(conn());
    EXPECT_TRUE(text.contains(QStringLiteral("版本 ") + qm::identity::version())) << text.toStdString();
    EXPECT_TRUE(text.contains(GetParam() == Db::SQLite ? QStringLiteral("数据库：SQLite")
                                                       : QStringLiteral("数据库：PostgreSQL")))
        << text.toStdString();
    // The about text is HTML, so a name has to be looked for in escaped form: an & in it appears
    // as &amp;.
    EXPECT_TRUE(text.contains(settings().initialCatalog.toHtmlEscaped())) << text.toStdString();
    for (const char* library : {"Qt 6", "SQLite", "libpq", "libsodium", "libxlsxwriter", "ICU"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(library))) << library;
    // An unset password cannot be read, and an empty one would count as contained in any text and
    // fail the check.
    if (settings().password && !settings().password->isEmpty()) {
        EXPECT_FALSE(text.contains(*settings().password));
    }
}

// Goes through three states in order: all tables present, one missing, none left. Only the last
// gives a hint, because a database with some of its tables has been in use and advice to set it up
// anew would mislead.
TEST_P(IdentityDbTest, TheHintTellsHowToPrepareOnlyAnUnpreparedDatabase)
{
    EXPECT_EQ(qm::app::preparationHint(settings()), QString()) << "prepared";

    qmtest::execute(settings(), QStringLiteral("DROP TABLE students"));
    EXPECT_EQ(qm::app::preparationHint(settings()), QString()) << "some tables: not a first start";

    // The students table is already gone, and dropping it twice would be an SQL error. The
    // comparison ignores case so that the spelling in the list does not matter.
    for (const QString& table : qm::tableNames())
        if (table.compare(QLatin1String("students"), Qt::CaseInsensitive) != 0)
            qmtest::execute(settings(), QStringLiteral("DROP TABLE %1").arg(table));
    const QString hint = qm::app::preparationHint(settings());
    EXPECT_TRUE(hint.contains(QStringLiteral("没有数据表"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("quillmere-db init"))) << hint.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, IdentityDbTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

TEST(Identity, TheHintNamesTheMissingFileAndTheHintIsEmptyWhenNothingCanBeReached)
{
    QTemporaryDir empty;
    qm::ConnectionSettings missing;
    // Only the folder is set. The other settings keep their defaults, which supply the file name
    // expected in the hint.
    missing.dataSource = empty.path();
    const QString hint = qm::app::preparationHint(missing);
    EXPECT_TRUE(hint.contains(empty.path() + QStringLiteral("/Quillmere.db"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("不存在"))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QStringLiteral("quillmere-db init"))) << hint.toStdString();
    // SQLite by default creates a missing file when it opens one, so looking for the database must
    // not leave one behind.
    EXPECT_TRUE(QDir(empty.path()).isEmpty()) << "the hint creates nothing";

    qm::ConnectionSettings refused;
    refused.provider = QStringLiteral("PostgreSQL");
    // Port 1 on the local machine normally has no listener, so the connection fails at once
    // instead of waiting for a timeout.
    refused.dataSource = QStringLiteral("127.0.0.1:1");
    qm::ConnectionSettings unknown;
    unknown.provider = QStringLiteral("SQLOLEDB.1");
    qm::ConnectionSettings notADatabase;
    notADatabase.dataSource = empty.path();
    // Leads to junk.db in the same folder. That file exists, so the hint for a missing file does
    // not apply.
    notADatabase.initialCatalog = QStringLiteral("junk");
    QFile junk(empty.filePath(QStringLiteral("junk.db")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // SQLite files begin with a fixed header. This one lacks it, so the file is there but cannot
    // be read as a database.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // Each of these fails for a reason that preparing a database would not cure, so the hint stays
    // empty.
    for (const auto& s : {refused, unknown, notADatabase}) {
        SCOPED_TRACE(s.provider.toStdString());
        EXPECT_EQ(qm::app::preparationHint(s), QString());
    }
}

TEST(Identity, TheFrameEndsItsMenuBarWithHelpAndAbout)
{
    // The session is global and may hold values from an earlier test in the same process.
    qm::session::resetSession();
    FrmMain frame;
    const QList<QAction*> bar = frame.menuBar()->actions();
    ASSERT_FALSE(bar.isEmpty());
    QMenu* help = bar.last()->menu();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->objectName(), QStringLiteral("mnuHelp"));
    EXPECT_EQ(help->title(), QStringLiteral("帮助(&H)"));
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_EQ(help->actions().first()->objectName(), QStringLiteral("mnuHelp_1"));
    EXPECT_EQ(help->actions().first()->text(), QStringLiteral("关于 Quillmere"));
    // The entry is enabled although no window was registered with this frame.
    EXPECT_TRUE(help->actions().first()->isEnabled());
}

TEST(Identity, TheWindowIconIsTheProgramsOwnAtTheThemeSizes)
{
    const QIcon icon = qm::app::programIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : {16, 32, 48, 256})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    // A listed size does not prove that there is a picture behind it, so one is rendered.
    EXPECT_FALSE(icon.pixmap(48, 48).toImage().isNull());
}

} // namespace
