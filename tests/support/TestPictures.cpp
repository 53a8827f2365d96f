/*
 * Builds small pictures in memory for the tests and writes bytes to disk.
 */
#include "support/TestPictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>

namespace qmtest {

QByteArray pictureBytes(const char* format, const QSize& size)
{
    if (qstrcmp(format, "gif") == 0) {
        static const char gif[] =
            "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
            "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;";
        // The length comes from the array because the data contains zero bytes; the 1 leaves out
        // the terminator.
        return QByteArray(gif, sizeof gif - 1);
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as failure, and flush() brings out errors that buffering would hide
    // until closing.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

} // namespace qmtest
