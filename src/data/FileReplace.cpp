#include "data/FileReplace.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

// The temporary file's name holds at most this many bytes of the target's name, so
// that it stays a valid name (255 bytes) for every valid target name.
constexpr qsizetype kNameHeadBytes = 200;
constexpr int kCreateAttempts = 100;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The start of `name` whose encoded form fits in `bytes`, cut between characters.
QString nameHead(const QString& name, qsizetype bytes)
{
    QString head;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const qsizetype n = name.at(i).isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString next = head + name.mid(i, n);
        if (QFile::encodeName(next).size() > bytes)
            break;
        head = next;
        i += n - 1;
    }
    return head;
}

QString randomPart()
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters) - 1)]);
    return out;
}

// Closes `fd`, true when the close reported no failure.
bool closeChecked(int fd)
{
    return ::close(fd) == 0 || errno == EINTR;
}

// Removes the temporary files that saves into `folder` left when their process was
// killed. A save holds an exclusive lock on its temporary file from its creation to
// the rename, and the system lets go of it when the process ends however it ends, so
// a file whose lock can be taken has no writer left. It must also be a minute old,
// which covers the moment between a save's creating its file and locking it. Only
// regular files of this process's user named as FileReplace names them are looked at.
void removeLeftovers(const QString& folder, const QString& own)
{
    static const QRegularExpression kName(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}\\.part$"));
    const qint64 old = QDateTime::currentSecsSinceEpoch() - 60;
    const QStringList names = QDir(folder).entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (!kName.match(name).hasMatch() || name == own)
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat st = {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && qint64(st.st_mtime) < old &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.constData());
        ::close(fd);
    }
}

} // namespace

// A file whose failed writes and seeks are remembered: QFileDevice forgets a failed
// write once a later close succeeds, and libraries rarely look at what write returns.
class FileReplace::CheckedFile final : public QFile
{
public:
    explicit CheckedFile(const QString& name) : QFile(name) {}
    CheckedFile() = default;

    bool failed() const { return m_failed; }
    const QString& failure() const { return m_failure; }

    bool seek(qint64 pos) override
    {
        const bool ok = QFile::seek(pos);
        if (!ok)
            remember(0);
        return ok;
    }

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        // A write cut short (the disk filled up part of the way) sets no error; the
        // rest is tried again, so that the failure is the system's, with its reason.
        qint64 written = 0;
        while (written < len) {
            errno = 0;
            const qint64 n = QFile::writeData(data + written, len - written);
            if (n <= 0) {
                remember(errno);
                return written > 0 ? written : n;
            }
            written += n;
        }
        return written;
    }

private:
    // Remembers the first failure, with the system's reason `error` (errno, cleared
    // before the write) when there is one: Qt may report a failed flush of its buffer
    // only as "Unknown error".
    void remember(int error)
    {
        if (m_failed)
            return;
        m_failed = true;
        m_failure = error != 0 ? systemError(error) : errorString();
    }

    bool m_failed = false;
    QString m_failure;
};

FileReplace::FileReplace(const QString& target, ErrorCode refused) : m_target(target), m_refused(refused)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        throw Error(m_refused, QStringLiteral("%1: no file name").arg(target));
    const QByteArray native = QFile::encodeName(target);

    // What is there now decides how the file is written.
    mode_t keepMode = 0;
    bool replacesFile = false;
    struct stat st = {};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw Error(m_refused, QStringLiteral("%1 is a folder").arg(target));
        if (S_ISREG(st.st_mode)) {
            if (!(st.st_mode & S_IWUSR) || ::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0)
                throw Error(m_refused, QStringLiteral("%1 is read-only").arg(target));
            replacesFile = true;
            keepMode = st.st_mode & 0777;
        } else if (!S_ISLNK(st.st_mode)) {
            return; // a device, pipe or socket: written in place
        }
        // A symbolic link is replaced like a missing file: its referent is left alone.
    } else if (errno != ENOENT) {
        throw Error(m_refused, QStringLiteral("%1: %2").arg(target, systemError(errno)));
    }

    // O_EXCL also refuses a link planted at the temporary name.
    const QString folder = info.absolutePath();
    const QString head = QStringLiteral("/.") + nameHead(name, kNameHeadBytes) + QLatin1Char('.');
    int error = 0;
    for (int attempt = 0; attempt < kCreateAttempts && m_fd < 0; ++attempt) {
        const QString temp = folder + head + randomPart() + QStringLiteral(".part");
        m_fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (m_fd >= 0) {
            m_temp = temp;
            // Held until the rename or removal: a running save's file is never a leftover.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
        } else if ((error = errno) != EEXIST && error != EINTR)
            break;
    }
    if (m_fd < 0)
        throw Error(m_refused, QStringLiteral("cannot write in %1: %2").arg(folder, systemError(error)));
    removeLeftovers(folder, QFileInfo(m_temp).fileName());
    if (replacesFile && ::fchmod(m_fd, keepMode) != 0) {
        error = errno;
        cancel();
        throw Error(m_refused, QStringLiteral("%1: %2").arg(m_temp, systemError(error)));
    }
}

FileReplace::~FileReplace()
{
    if (!m_finished)
        cancel();
}

QIODevice& FileReplace::device()
{
    if (m_file)
        return *m_file;
    if (inPlace()) {
        auto file = std::make_unique<CheckedFile>(m_target);
        if (!file->open(QIODevice::WriteOnly))
            throw Error(m_refused, m_target + QStringLiteral(": ") + file->errorString());
        m_file = std::move(file);
    } else {
        auto file = std::make_unique<CheckedFile>();
        if (!file->open(m_fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            throw Error(m_refused, m_temp + QStringLiteral(": ") + file->errorString());
        m_file = std::move(file);
    }
    return *m_file;
}

void FileReplace::fail(const QString& detail)
{
    cancel();
    throw Error(ErrorCode::FileWriteFailed, detail);
}

void FileReplace::writeFailed()
{
    const QString& written = inPlace() ? m_target : m_temp;
    fail(written + QStringLiteral(": ") +
         (m_file && m_file->failed() ? m_file->failure() : QStringLiteral("write failed")));
}

void FileReplace::commit()
{
    if (m_finished)
        throw Error(ErrorCode::FileWriteFailed, QStringLiteral("%1: already completed or dropped").arg(m_target));
    const QString& written = inPlace() ? m_target : m_temp;
    if (m_file) {
        // A failure of the last flush shows in error() (a close cannot take it back).
        if (m_file->isOpen())
            m_file->flush();
        m_file->close(); // the temporary file's handle stays open
        if (m_file->failed() || m_file->error() != QFileDevice::NoError)
            fail(written + QStringLiteral(": ") + (m_file->failed() ? m_file->failure() : m_file->errorString()));
        if (inPlace()) {
            m_file.reset();
            m_finished = true;
            return;
        }
    } else if (inPlace()) {
        m_finished = true; // a library wrote the special file itself and saw its failures
        return;
    }

    if (m_file) {
        if (::fsync(m_fd) != 0)
            fail(QStringLiteral("%1: %2").arg(m_temp, systemError(errno)));
    } else {
        // A library that wrote by name used a handle of its own: what it wrote is
        // made durable through a fresh one.
        const int fd = ::open(QFile::encodeName(m_temp).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            fail(QStringLiteral("%1: %2").arg(m_temp, systemError(errno)));
        const bool synced = ::fsync(fd) == 0;
        const int error = errno;
        ::close(fd);
        if (!synced)
            fail(QStringLiteral("%1: %2").arg(m_temp, systemError(error)));
    }
    m_file.reset();
    const int fd = m_fd;
    m_fd = -1;
    // A copy of the handle keeps the lock to the rename, so that no other save takes
    // the file for a leftover meanwhile.
    const int lock = ::dup(fd);
    if (!closeChecked(fd)) {
        const int error = errno;
        if (lock >= 0)
            ::close(lock);
        fail(QStringLiteral("%1: %2").arg(m_temp, systemError(error)));
    }
    const bool renamed = ::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) == 0;
    const int error = errno;
    if (lock >= 0)
        ::close(lock);
    if (!renamed)
        fail(QStringLiteral("cannot put %1 in place: %2").arg(m_target, systemError(error)));
    m_temp.clear();
    m_finished = true;
    // The rename itself is made durable too; the file is in place either way.
    const int folder =
        ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void FileReplace::cancel() noexcept
{
    m_file.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!inPlace())
        ::unlink(QFile::encodeName(m_temp).constData());
    m_finished = true;
}

} // namespace qm
