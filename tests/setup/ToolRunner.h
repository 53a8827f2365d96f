#pragma once

// Runs the real quillmere-db with the settings of a scratch database in its
// environment, and reads what it wrote with tools other than its own.

#include "data/Settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace setuptest {

struct ToolRun
{
    bool finished = false; // exited normally (no crash, no hang)
    int exitCode = -1;
    QString out;
    QString err;
};

// `settings` go into QUILLMERE_PROVIDER and the other overrides; std::nullopt
// leaves them unset. `environment` adds variables (QUILLMERE_CONFIG among them).
// Standard input is `input`, then closed (never a terminal).
ToolRun runTool(const QStringList& arguments, const std::optional<qm::ConnectionSettings>& settings,
                const QByteArray& input = {}, const QList<QPair<QString, QString>>& environment = {});

// runTool as the user `uid` and group `gid` (for a test running as root, to which
// the modes of files do not apply).
ToolRun runToolAs(uid_t uid, gid_t gid, const QStringList& arguments, const qm::ConnectionSettings& settings,
                  const QList<QPair<QString, QString>>& environment = {});

// init with the password taken from a file holding `fileContent`.
ToolRun initWithPasswordFile(const qm::ConnectionSettings& settings, const QByteArray& fileContent);

// Verifies a stored hash with python3-argon2 (what other programs see).
bool argon2Verifies(const QString& hash, const QString& password);

// Which of the nine tables a separate connection can read.
QStringList presentTables(const qm::ConnectionSettings& settings);

} // namespace setuptest
