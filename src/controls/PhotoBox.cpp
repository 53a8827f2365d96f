/*
 * Decodes a picture from a file or from memory and paints it stretched inside the frame. Both load
 * functions pass through decode and showOrClear, so a failed read empties the box rather than
 * leaving the previous picture; decodeFile stops after decoding and changes nothing.
 */
#include "controls/PhotoBox.h"

#include <QBuffer>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>

namespace qm::ui {

PhotoBox::PhotoBox(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
}

bool PhotoBox::loadFile(const QString& path)
{
    return showOrClear(decodeFile(path));
}

bool PhotoBox::loadData(const QByteArray& bytes)
{
    // The reader keeps only a pointer to the buffer, so the buffer is declared first and destroyed
    // last.
    QBuffer buffer;
    buffer.setData(bytes); // shares the bytes, no copy
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return showOrClear(decode(reader));
}

QImage PhotoBox::decodeFile(const QString& path) const
{
    QImageReader reader(path);
    return decode(reader);
}

QImage PhotoBox::decode(QImageReader& reader) const
{
    // Set before size(), which already picks the format handler.
    reader.setDecideFormatFromContent(true);
    // Device pixels keep the picture sharp on scaled screens: a 100x80 interior at ratio 2 gives a
    // 200x160 target. A 4000x3000 photo is then decoded to 200x160, while a 150x100 one keeps its
    // size until painting.
    const QSize target = contentsRect().size() * devicePixelRatio();
    const QSize source = reader.size();
    // The picture is stretched to the box anyway: decode a larger one straight at
    // the box's size (JPEG decodes scaled, the other formats are scaled once).
    if (source.isValid() && !target.isEmpty() && (source.width() > target.width() || source.height() > target.height()))
        reader.setScaledSize(target);
    return reader.read();
}

bool PhotoBox::showOrClear(const QImage& image)
{
    if (image.isNull()) {
        clear();
        return false;
    }
    setImage(image);
    return true;
}

void PhotoBox::setImage(const QImage& image)
{
    m_image = image;
    update();
}

void PhotoBox::clear()
{
    m_image = QImage();
    update();
}

void PhotoBox::paintEvent(QPaintEvent* event)
{
    // The frame is drawn even when there is no picture.
    QFrame::paintEvent(event);
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(contentsRect(), m_image);
}

void PhotoBox::mousePressEvent(QMouseEvent* event)
{
    emit pressed(event->button(), event->position().toPoint());
    QFrame::mousePressEvent(event);
}

} // namespace qm::ui
