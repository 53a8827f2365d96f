#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class FrmMain;
class QIcon;
class QLockFile;
class QTextStream;

namespace qm {
struct ConnectionSettings;
}

namespace qm::app {

// Makes Chinese (China) Qt's default locale, so that Qt's own dialogs show their
// dates and numbers in Chinese as the rest of the interface does. The locale
// environment (LANG, LC_*) is left as the user set it.
void useChineseLocale();

// Applies the look every window shares: Fusion style, Chinese fonts, Qt's own
// texts in Chinese.
void applyLook();

// Registers the child windows and dialogs that the frame's commands open.
void registerCommands(FrmMain& frame);

// Opens the session connection qm::session::Conn() from the settings. Returns empty text
// on success, otherwise what the start-up box says: "数据库连接失败" while the
// connection is not open, the standard message of a later failure.
QString openSessionConnection();

// The program's own icon (the one the desktop's icon theme gets), at every size
// it ships in.
QIcon programIcon();

// Answers --version and --help on `out` (no display needed) and returns the exit
// code; nullopt when the program is to start. Other arguments (Qt's own, such as
// -platform) are left to Qt.
std::optional<int> answerCommandLine(const QStringList& arguments, QTextStream& out);

// When the settings name a database that is not prepared yet (no SQLite file, or
// none of the tables), what the start-up box adds below "数据库连接失败": how to
// prepare it with quillmere-db init. Empty otherwise (the database is prepared, or
// cannot be reached at all).
QString preparationHint(const qm::ConnectionSettings& settings);

// One running copy per user session: a lock file in the user's runtime folder; the
// lock of a crashed run is taken over.
class SingleInstance final
{
public:
    explicit SingleInstance(const QString& lockPath = defaultLockPath());
    ~SingleInstance();
    bool acquire();
    void release();
    static QString defaultLockPath();

private:
    std::unique_ptr<QLockFile> m_lock;
};

// The program's entry: single instance, connection, login. Returns the exit code
// when the run ends before the event loop (second instance, failed connection).
int run(int argc, char** argv);

} // namespace qm::app
