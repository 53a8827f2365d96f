#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

namespace qm::setup {

enum class PhotoFormat
{
    Bmp,
    Jpeg,
    Gif
};

// How one drawn portrait looks.
struct PortraitLook
{
    QColor background;
    QColor skin;
    QColor hair;
    QColor clothes;
    bool longHair = false;
    bool smooth = true; // antialiased; off gives few colours, as a GIF wants
};

inline constexpr int kPhotoWidth = 96;
inline constexpr int kPhotoHeight = 128;

// A head-and-shoulders portrait in the manner of an identity photo.
QImage drawPortrait(const PortraitLook& look);

// The picture as a file of that format; raises qm::Error when Qt cannot write it
// or (GIF) cannot read back what was written.
QByteArray encodePhoto(const QImage& image, PhotoFormat format);

} // namespace qm::setup
