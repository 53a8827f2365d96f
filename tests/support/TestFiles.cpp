/*
 * Makes repeatable test bytes, moves them to and from files, and caps the size of files the
 * process may write.
 */
#include "support/TestFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace qmtest {

QByteArray randomBytes(qint64 n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator gen(quint32(n) + 11);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), n / 4);
    // fillRange writes whole 32-bit words; with n = 10 it fills 8 bytes and this loop the last 2.
    for (qint64 i = n / 4 * 4; i < n; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_old = limit.rlim_cur;
    // Ignored before the limit drops, since the signal's default action ends the process.
    m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes, so the destructor can raise it again without privileges.
    limit.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_old);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldSignal);
}

} // namespace qmtest
