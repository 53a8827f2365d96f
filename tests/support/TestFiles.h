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

} // namespace qmtest
