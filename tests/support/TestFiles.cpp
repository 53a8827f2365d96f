#include "support/TestFiles.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace qmtest {

QByteArray randomBytes(qint64 n)
{
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator gen(quint32(n) + 11);
    gen.fillRange(reinterpret_cast<quint32*>(bytes.data()), n / 4);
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

} // namespace qmtest
