#pragma once

// Files and bytes for the tests of binary columns and file transfers.

#include <QByteArray>
#include <QString>

namespace qmtest {

// `n` bytes of noise, the same for the same `n` (noise does not compress, so sizes
// stay what they say).
QByteArray randomBytes(qint64 n);
// Writes `bytes` to `path`, failing the test when it cannot.
void writeFile(const QString& path, const QByteArray& bytes);
// The whole file, or empty when it cannot be read.
QByteArray readFile(const QString& path);

// While it lives, no file this process writes may grow beyond `bytes`: a write
// beyond fails (EFBIG) as on a full disk, for root too. SIGXFSZ is ignored
// meanwhile. Every file of the process is bound, the log included.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_old;
    void (*m_oldSignal)(int);
};

} // namespace qmtest
