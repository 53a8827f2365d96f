#include "backup/AutoBackup.h"

#include "backup/BackupStore.h"
#include "backup/Compact.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/FileModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qm::backup {

namespace {

const QString kPrefix = QStringLiteral("Quillmere-自动备份-");

QStringList ownCopies(const QDir& dir)
{
    QStringList names = dir.entryList({kPrefix + QStringLiteral("*.") + fileSuffix()}, QDir::Files, QDir::Name);
    // Only names the program made: the prefix, a date and time of 15 characters, the suffix.
    names.erase(
        std::remove_if(
            names.begin(), names.end(),
            [](const QString& n) {
                return n.size() != kPrefix.size() + 15 + 1 + fileSuffix().size() ||
                       !QDateTime::fromString(n.mid(kPrefix.size(), 15), QStringLiteral("yyyyMMdd-HHmmss")).isValid();
            }),
        names.end());
    return names; // oldest first: the names sort by their time
}

} // namespace

QString autoBackupFolder(const Connection& conn, const BackupSettings& settings)
{
    if (!settings.folder.isEmpty())
        return QDir::cleanPath(settings.folder);
    return QFileInfo(sqliteFilePath(conn.settings())).absoluteDir().filePath(QStringLiteral("backups"));
}

AutoBackupResult runAutoBackup(Connection& conn, const BackupSettings& settings, const QDateTime& now,
                               ProgressSink* progress)
{
    AutoBackupResult result;
    if (conn.backend() != Backend::SQLite || settings.keep <= 0)
        return result;
    const QString folder = autoBackupFolder(conn, settings);
    if (!files::makePrivateFolder(folder))
        throw Error(ErrorCode::FileWriteFailed, QStringLiteral("cannot create %1").arg(folder));
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QDir dir(folder);
    QStringList copies = ownCopies(dir);
    const QString today = kPrefix + now.toString(QStringLiteral("yyyyMMdd"));
    const bool due = copies.isEmpty() || !copies.last().startsWith(today);
    if (due) {
        const QString name = kPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss.")) + fileSuffix();
        result.written = dir.filePath(name);
        writeBackup(conn, result.written, progress);
        files::makePrivate(result.written);
        copies.append(name);
    }
    while (copies.size() > settings.keep) {
        const QString old = dir.filePath(copies.takeFirst());
        if (QFile::remove(old))
            result.removed.append(old);
    }
    // The database gives back the space of large deletes here, without the user
    // knowing the word; a failure of this step costs nothing but the space.
    try {
        result.reclaimed = reclaimSpace(conn);
    } catch (const Error&) {
    }
    return result;
}

} // namespace qm::backup
