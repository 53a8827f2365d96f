#pragma once

#include "data/Settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qm {
class Connection;
class ProgressSink;
} // namespace qm

namespace qm::backup {

// The copies the program keeps of the embedded database at a normal close: at most
// one a day, in the folder [Backup] Folder= names (by default "backups" beside the
// database file; 0700, the copies 0600), keeping the last [Backup] Keep= of them
// (7; 0 turns the copies off). Only the program's own copies
// (Quillmere-自动备份-yyyyMMdd-HHmmss.qmbak) are counted and removed.
struct AutoBackupResult
{
    QString written;      // the new copy; empty when none was due
    QStringList removed;  // older copies let go
    qint64 reclaimed = 0; // bytes the database file gave back afterwards
};

// The folder of the automatic copies for the database on `conn`.
QString autoBackupFolder(const Connection& conn, const BackupSettings& settings);

// Writes the day's copy when due and lets the oldest go, then gives back the free
// space of the database when it is large (after big deletes). Nothing on
// PostgreSQL. Raises qm::Error or Refused when the copy cannot be written, and
// qm::Cancelled when the user stops it through `progress` (the earlier copies stay).
AutoBackupResult runAutoBackup(Connection& conn, const BackupSettings& settings,
                               const QDateTime& now = QDateTime::currentDateTime(), ProgressSink* progress = nullptr);

} // namespace qm::backup
