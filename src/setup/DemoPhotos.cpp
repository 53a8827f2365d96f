/*
 * Draws a small head-and-shoulders portrait from a set of colours and turns a picture into the
 * bytes of a BMP, JPEG or GIF file. The drawing places its shapes as fractions of a fixed canvas
 * and paints from back to front, so the order of the steps decides what stays visible. The
 * encoding takes a finished image, keeps no state between calls and reports failure by throwing
 * instead of returning empty bytes.
 */
#include "setup/DemoPhotos.h"

#include "data/Error.h"
#include "setup/GifWriter.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace qm::setup {

QImage drawPortrait(const PortraitLook& look)
{
    const qreal w = kPhotoWidth;
    const qreal h = kPhotoHeight;
    QImage image(kPhotoWidth, kPhotoHeight, QImage::Format_RGB32);
    image.fill(look.background);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, look.smooth);
    p.setPen(Qt::NoPen);

    // On the 96 by 128 canvas this box starts at about (29.8, 21.8) and is 36.5 wide and 48.6
    // high. The hairline, eyes and mouth take their height from it.
    const QRectF head(w * 0.31, h * 0.17, w * 0.38, h * 0.38);
    if (look.longHair) {
        // Hair falling behind the head down to the shoulders.
        QPainterPath back;
        back.addRoundedRect(QRectF(w * 0.25, h * 0.14, w * 0.50, h * 0.60), w * 0.22, w * 0.22);
        p.setBrush(look.hair);
        p.drawPath(back);
    }

    // Shoulders and body.
    QPainterPath body;
    body.moveTo(0, h);
    body.lineTo(0, h * 0.86);
    body.cubicTo(w * 0.05, h * 0.70, w * 0.25, h * 0.66, w * 0.40, h * 0.64);
    body.lineTo(w * 0.60, h * 0.64);
    body.cubicTo(w * 0.75, h * 0.66, w * 0.95, h * 0.70, w, h * 0.86);
    body.lineTo(w, h);
    body.closeSubpath();
    p.setBrush(look.clothes);
    p.drawPath(body);

    // Neck and an open collar.
    p.setBrush(look.skin.darker(108));
    // Runs from 0.48 to 0.66 of the height, overlapping the head's lower end at 0.55 and the
    // body's top at 0.64, so no background shows between them.
    p.drawRect(QRectF(w * 0.43, h * 0.48, w * 0.14, h * 0.18));
    QPainterPath collar;
    collar.moveTo(w * 0.40, h * 0.64);
    collar.lineTo(w * 0.50, h * 0.78);
    collar.lineTo(w * 0.60, h * 0.64);
    collar.closeSubpath();
    p.setBrush(QColor(245, 245, 245));
    p.drawPath(collar);
    QPainterPath throat;
    throat.moveTo(w * 0.44, h * 0.64);
    throat.lineTo(w * 0.50, h * 0.72);
    throat.lineTo(w * 0.56, h * 0.64);
    throat.closeSubpath();
    p.setBrush(look.skin.darker(108));
    p.drawPath(throat);

    // Ears, head, hair on top.
    p.setBrush(look.skin.darker(104));
    // Drawn before the head, which then covers the inner part of each ear.
    p.drawEllipse(QRectF(w * 0.28, h * 0.32, w * 0.07, h * 0.09));
    p.drawEllipse(QRectF(w * 0.65, h * 0.32, w * 0.07, h * 0.09));
    p.setBrush(look.skin);
    p.drawEllipse(head);
    // Hair: the top of a slightly larger oval, its lower edge curving down at the temples.
    QPainterPath crown;
    crown.addEllipse(head.adjusted(-w * 0.02, -h * 0.025, w * 0.02, 0));
    QPainterPath forehead;
    forehead.addEllipse(
        QRectF(head.left() + w * 0.03, head.top() + head.height() * 0.22, head.width() - w * 0.06, head.height()));
    QPainterPath top;
    // Cuts the hair at 42% of the head's height. The forehead oval is narrower than the crown, so
    // without this cut thin strips of hair would run on down the cheeks.
    top.addRect(QRectF(0, 0, w, head.top() + head.height() * 0.42));
    const QPainterPath hair = crown.subtracted(forehead).intersected(top);
    p.setBrush(look.hair);
    p.drawPath(hair);

    // A calm face: eyes, brows and mouth.
    const QColor features = look.hair.darker(130);
    p.setBrush(features);
    const qreal eyeY = head.top() + head.height() * 0.50;
    p.drawEllipse(QPointF(w * 0.43, eyeY), w * 0.022, h * 0.012);
    p.drawEllipse(QPointF(w * 0.57, eyeY), w * 0.022, h * 0.012);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(features, 1.2));
    p.drawLine(QPointF(w * 0.39, eyeY - h * 0.035), QPointF(w * 0.47, eyeY - h * 0.038));
    p.drawLine(QPointF(w * 0.53, eyeY - h * 0.038), QPointF(w * 0.61, eyeY - h * 0.035));
    p.setPen(QPen(look.skin.darker(140), 1.2));
    // Angles count in sixteenths of a degree, anticlockwise from three o'clock: 200 to 340 degrees
    // is the lower part of the oval.
    p.drawArc(QRectF(w * 0.45, head.top() + head.height() * 0.68, w * 0.10, h * 0.04), 200 * 16, 140 * 16);
    p.end();
    return image;
}

QByteArray encodePhoto(const QImage& image, PhotoFormat format)
{
    QByteArray bytes;
    const char* name = "BMP";
    if (format == PhotoFormat::Gif) {
        bytes = encodeGif(image);
        // encodeGif returns no bytes for an image it cannot take, and those read back as a null
        // picture, so that case ends in the same error. Only the size is compared, not the pixels.
        const QImage back = QImage::fromData(bytes, "GIF");
        if (back.isNull() || back.size() != image.size())
            throw Error(ErrorCode::PictureLoadFailed, QStringLiteral("written GIF does not read back"));
        return bytes;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool ok = false;
    if (format == PhotoFormat::Jpeg) {
        name = "JPEG";
        ok = image.save(&buffer, "JPEG", 88);
    } else {
        ok = image.save(&buffer, "BMP");
    }
    if (!ok || bytes.isEmpty())
        throw Error(ErrorCode::FileWriteFailed, QStringLiteral("Qt could not write a %1 picture").arg(name));
    return bytes;
}

} // namespace qm::setup
