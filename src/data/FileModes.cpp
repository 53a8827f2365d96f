/*
 * Sets Unix permission bits on files and folders by path, and answers what the process may write.
 * Mode changes go through narrow(), which looks at type and owner first, so a path that is absent
 * or another user's is passed over without an error. New folders get their mode at creation
 * instead. Outside Unix the mode changes drop out and the questions go to QFileInfo.
 */
#include "data/FileModes.h"

#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qm::files {

namespace {

#ifdef Q_OS_UNIX
constexpr mode_t kPrivateFile = 0600;
constexpr mode_t kPrivateFolder = 0700;

// Sets the permission bits of `path` to `mode` when it is of `type` and belongs to
// this process's user; leaves it alone otherwise.
void narrow(const QString& path, mode_t type, mode_t mode)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st = {};
    if (::stat(native.constData(), &st) != 0 || (st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 07777) != mode)
        ::chmod(native.constData(), mode);
}

bool accessible(const QString& path, int how)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), how, AT_EACCESS) == 0;
}
#endif

} // namespace

void makePrivate(const QString& file)
{
#ifdef Q_OS_UNIX
    narrow(file, S_IFREG, kPrivateFile);
#else
    Q_UNUSED(file);
#endif
}

bool makePrivateFolder(const QString& folder)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
#ifdef Q_OS_UNIX
    QStringList missing; // deepest first
    // Walks up to the nearest existing folder; the root, being its own parent, ends the walk. With
    // only /a there, /a/b/c gives /a/b/c, /a/b, and the loop below, running backwards, creates
    // /a/b first.
    for (QString f = absolute; !QFileInfo::exists(f) && f != QFileInfo(f).absolutePath();
         f = QFileInfo(f).absolutePath())
        missing.append(f);
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        // Another process may create it at the same moment: what counts is that it is there.
        if (!QDir().mkdir(*it, ownerOnly) && !QFileInfo(*it).isDir())
            return false;
    }
    // Nothing is missing when `folder` already exists as a plain file, so that case is refused
    // here.
    if (!QFileInfo(absolute).isDir())
        return false;
    protectDataFolder(absolute);
    return true;
#else
    return QDir().mkpath(absolute);
#endif
}

void protectDataFolder(const QString& path)
{
#ifdef Q_OS_UNIX
    const QString dataFolder = QFileInfo(defaultDataFolder()).absoluteFilePath();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The added slash keeps a sibling out: for a data folder /x/data, /x/data/f matches but
    // /x/data2/f does not.
    if (absolute == dataFolder || absolute.startsWith(dataFolder + QLatin1Char('/')))
        narrow(dataFolder, S_IFDIR, kPrivateFolder);
#else
    Q_UNUSED(path);
#endif
}

void makeDatabasePrivate(const QString& file)
{
    protectDataFolder(file);
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        makePrivate(file + QLatin1String(suffix));
}

bool canWrite(const QString& path)
{
#ifdef Q_OS_UNIX
    return accessible(path, W_OK);
#else
    return QFileInfo(path).isWritable();
#endif
}

bool canCreateIn(const QString& folder)
{
#ifdef Q_OS_UNIX
    return accessible(folder, W_OK | X_OK);
#else
    return QFileInfo(folder).isWritable();
#endif
}

} // namespace qm::files
