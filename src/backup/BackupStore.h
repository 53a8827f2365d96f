#pragma once

// Backups of the records: one format for both backends, a SQLite database file
// holding the tables of the SQLite schema and a table QuillmereBackup that says
// what the file is (format and program versions, schema version, the backend it
// came from, when it was taken, the rows of every table and a checksum of every
// binary column).
//
// A backup is a consistent snapshot taken while others keep working: on SQLite the
// online backup API inside one read transaction, on PostgreSQL one REPEATABLE READ, READ
// ONLY transaction read table by table through a cursor, with large binary values
// in pieces, so that memory stays flat however large the data. The file is written
// beside its target and renamed over it only when complete (qm::FileReplace).
//
// A restore writes a backup into a database in one transaction and, before the
// commit, reads what it wrote back and compares the rows of every table and the
// checksum of every binary column with the backup; on any failure, refusal or
// cancel the target stays as it was.

#include "data/Connection.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <exception>
#include <utility>

namespace qm {
class ProgressSink;
}

namespace qm::backup {

// The format this program writes; a restore refuses a file of a newer one.
inline constexpr int kFormatVersion = 1;
// "QmB1" in the database header's application id: a backup is told from another
// program's SQLite file without reading its tables.
inline constexpr int kApplicationId = 0x516D4231;
// The suffix of backup files (without the dot).
QString fileSuffix();
// A proposed file name for a backup taken at `when`: Quillmere-备份-yyyyMMdd-HHmm.qmbak.
QString proposedFileName(const QDateTime& when);

// A backup refused or found wanting, with the reason for the user (in Chinese):
// not a backup, a newer format, a cut-short or damaged file, a target that holds
// records, counts or checksums that disagree. Nothing was changed.
class Refused final : public std::exception
{
public:
    explicit Refused(QString message, bool targetHoldsRecords = false)
        : m_message(std::move(message)), m_targetHoldsRecords(targetHoldsRecords)
    {
    }
    const QString& message() const { return m_message; }
    // The target holds records and replacing them was not asked for.
    bool targetHoldsRecords() const { return m_targetHoldsRecords; }
    const char* what() const noexcept override { return "backup refused"; }

private:
    QString m_message;
    bool m_targetHoldsRecords;
};

struct TableInfo
{
    QString table;
    qint64 rows = 0;
    QList<std::pair<QString, QString>> checksums; // binary column, checksum (hex)
    // Names are matched without regard to case (PostgreSQL's catalogue folds them).
    bool operator==(const TableInfo& other) const;
};

struct BackupInfo
{
    int formatVersion = 0;
    QString programVersion;
    int schemaVersion = 0;
    QString sourceBackend; // "SQLite" or "PostgreSQL"
    QDateTime created;     // UTC
    QList<TableInfo> tables;

    qint64 totalRows() const;
    int binaryColumns() const;
};

// Writes a backup of the database on `conn` (open, not inside a transaction) to
// `file`. Raises Refused for a target that cannot hold a backup (a folder, a
// device), qm::Error for a failed read or write (the target then stays as it was),
// qm::Cancelled when the user stops it through `progress`.
BackupInfo writeBackup(Connection& conn, const QString& file, ProgressSink* progress = nullptr);

// Reads what a backup file says of itself, after checking that it is one (not cut
// short, of this program, of a format this program reads). Raises Refused.
BackupInfo readBackupInfo(const QString& file);

struct RestoreOptions
{
    // Replace whatever the target holds (in the same transaction); otherwise a
    // target that holds any row is refused.
    bool replace = false;
};

// Writes the backup in `file` into the database on `conn` (opened with
// openForSetup: a database without tables gets the schema in the same
// transaction). Returns what the backup said of itself, which the written rows were
// checked against before the commit. Raises Refused, qm::Error or qm::Cancelled;
// the target is then as it was.
BackupInfo restoreBackup(Connection& conn, const QString& file, const RestoreOptions& options,
                         ProgressSink* progress = nullptr);

// The rows and binary checksums of the tables of the database on `conn` as a
// backup would record them (for checks and tests).
QList<TableInfo> describeDatabase(Connection& conn);

} // namespace qm::backup
