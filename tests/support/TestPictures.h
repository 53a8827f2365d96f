#pragma once

// Picture files for tests of the photo display.

#include <QByteArray>
#include <QSize>
#include <QString>

namespace qmtest {

// The bytes of a one-colour picture of `size` in "bmp" or "jpeg"; for "gif", which
// Qt reads but cannot write, a fixed 1 x 1 picture whatever the size.
QByteArray pictureBytes(const char* format, const QSize& size = {64, 80});

// Writes `bytes` to `path`; false when that fails.
bool writeBytes(const QString& path, const QByteArray& bytes);

} // namespace qmtest
