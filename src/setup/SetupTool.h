#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class QTextStream;

namespace qm::setup {

enum class Command
{
    Help,
    Init,
    Demo,
    Status,
    Version,
    Upgrade,
    Changelog,
    Backup,
    Restore,
    Copy,
    Compact
};

inline constexpr int kDefaultDemoStudents = 300;
inline constexpr int kMaxDemoStudents = 10000;
inline constexpr quint32 kDefaultDemoSeed = 20230901;

// One parsed command line.
struct Invocation
{
    Command command = Command::Help;
    std::optional<QString> passwordFile; // init
    int students = kDefaultDemoStudents; // demo
    quint32 seed = kDefaultDemoSeed;     // demo
    std::optional<QDate> pruneBefore;    // changelog
    QString file;                        // backup, restore: the backup; copy: the target's settings
    bool replace = false;                // restore, copy
};

// Parses the arguments after the program name; raises Failure with ExitUsage on
// an unknown command or option, a missing or malformed value, or a repeated option.
Invocation parseArguments(const QStringList& arguments);

// The text of --help, in Chinese.
QString helpText();

// Runs one command line (without the program name) and returns the exit code.
// Every failure ends here as a message on `err`; the detail goes to the log.
int run(const QStringList& arguments, QTextStream& out, QTextStream& err);

} // namespace qm::setup
