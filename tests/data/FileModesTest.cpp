// The database, its -wal and -shm files, the log and the data folder are for the
// user alone (0600 files, 0700 folders), whatever the umask, and are narrowed again
// on every start.

#include "data/Log.h"
#include "data/Schema.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

using qmtest::octalMode;
using qmtest::ScopedEnv;
using qmtest::ScopedUmask;

namespace {

bool setMode(const QString& path, QFileDevice::Permissions permissions)
{
    return QFile::setPermissions(path, permissions);
}

constexpr QFileDevice::Permissions kReadableByAll =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
constexpr QFileDevice::Permissions kOpenFolder =
    kReadableByAll | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;

qm::ConnectionSettings sqliteAt(const QString& folder, const QString& name)
{
    qm::ConnectionSettings s;
    s.provider = QStringLiteral("SQLite");
    s.dataSource = folder;
    s.initialCatalog = name;
    return s;
}

// A database in `settings`' place holding the tables, and a connection kept open on
// it so that its -wal and -shm files are there.
void prepare(const qm::ConnectionSettings& settings, qm::Connection& conn)
{
    QFile file(qm::sqliteFilePath(settings));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    conn.setSettings(settings);
    conn.openForSetup();
    qm::createSchema(conn);
    conn.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('1', 'A', '0')"));
}

TEST(FileModes, EveryStartNarrowsTheDatabaseItsCompanionsAndTheDataFolder)
{
    const ScopedUmask umask(022);
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ASSERT_TRUE(QDir().mkpath(qm::defaultDataFolder()));
    const struct
    {
        const char* what;
        qm::ConnectionSettings settings;
        const char* folderAfter; // the folder that holds the file
    } cases[] = {
        {"the user's data folder", sqliteAt(QStringLiteral("."), QStringLiteral("Quillmere")), "0700"},
        // A folder an administrator named may be shared: only the files are narrowed.
        {"a folder named in the settings", sqliteAt(shared.path(), QStringLiteral("records")), "0755"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString db = qm::sqliteFilePath(c.settings);
        const QString folder = QFileInfo(db).absolutePath();
        {
            // Files an older run left readable by every local user, and still open.
            qm::Connection older;
            prepare(c.settings, older);
            for (const QString& f : {db, db + "-wal", db + "-shm"})
                ASSERT_TRUE(setMode(f, kReadableByAll)) << f.toStdString();
            ASSERT_TRUE(setMode(folder, kOpenFolder));

            qm::Connection start;
            start.setSettings(c.settings);
            start.open();
            for (const QString& f : {db, db + "-wal", db + "-shm"})
                EXPECT_EQ(octalMode(f), QStringLiteral("0600")) << f.toStdString();
            EXPECT_EQ(octalMode(folder), QString::fromLatin1(c.folderAfter));
        }
        // The last connection removed the -wal and -shm files; the next start makes
        // them anew, with the database file's mode.
        ASSERT_EQ(octalMode(db + "-wal"), QStringLiteral("missing"));
        ASSERT_TRUE(setMode(db, kReadableByAll));
        qm::Connection start;
        start.setSettings(c.settings);
        start.open();
        start.execute(QStringLiteral("UPDATE Classes SET ClassName = 'B'"));
        for (const QString& f : {db, db + "-wal", db + "-shm"})
            EXPECT_EQ(octalMode(f), QStringLiteral("0600")) << f.toStdString();
    }
}

TEST(FileModes, LookingOnlyLeavesTheModesAsTheyAre)
{
    const ScopedUmask umask(022);
    ASSERT_TRUE(QDir().mkpath(qm::defaultDataFolder()));
    const qm::ConnectionSettings settings = sqliteAt(QStringLiteral("."), QStringLiteral("Quillmere"));
    const QString db = qm::sqliteFilePath(settings);
    {
        qm::Connection setup;
        prepare(settings, setup);
    }
    ASSERT_TRUE(setMode(db, kReadableByAll));
    ASSERT_TRUE(setMode(qm::defaultDataFolder(), kOpenFolder));
    qm::Connection look;
    look.setSettings(settings);
    look.openReadOnly();
    EXPECT_EQ(octalMode(db), QStringLiteral("0644"));
    EXPECT_EQ(octalMode(qm::defaultDataFolder()), QStringLiteral("0755"));
}

TEST(FileModes, TheLogIsForTheUserAlone)
{
    const ScopedUmask umask(022);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dataLog = QDir(qm::defaultDataFolder()).filePath(QStringLiteral("quillmere.log"));
    const struct
    {
        const char* what;
        std::optional<QString> logSetting; // QUILLMERE_LOG; unset: the log in the data folder
        std::function<void(const QString& log)> before;
        QStringList privateFolders;
    } cases[] = {
        {"new file in new folders",
         dir.filePath("logs/quillmere/run.log"),
         [](const QString&) {},
         {dir.filePath("logs"), dir.filePath("logs/quillmere")}},
        {"file an older run left readable",
         dir.filePath("old.log"),
         [](const QString& log) {
             QFile file(log);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("older line\n");
             file.close();
             ASSERT_TRUE(setMode(log, kReadableByAll));
         },
         {}},
        {"the data folder's log, the folder open to all",
         std::nullopt,
         [](const QString& log) {
             const QString folder = QFileInfo(log).absolutePath();
             ASSERT_TRUE(QDir().mkpath(folder));
             ASSERT_TRUE(setMode(folder, kOpenFolder));
         },
         {qm::defaultDataFolder()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv env("QUILLMERE_LOG",
                            c.logSetting ? std::optional(QFile::encodeName(*c.logSetting)) : std::nullopt);
        const QString log = qm::log::filePath();
        ASSERT_EQ(log, c.logSetting.value_or(dataLog));
        c.before(log);
        qm::log::write(qm::log::Level::Info, QStringLiteral("a line"));
        EXPECT_EQ(octalMode(log), QStringLiteral("0600"));
        for (const QString& folder : c.privateFolders)
            EXPECT_EQ(octalMode(folder), QStringLiteral("0700")) << folder.toStdString();
    }
}

} // namespace
