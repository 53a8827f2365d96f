#pragma once

#include <QByteArray>

class QImage;

namespace qm::setup {

// Encodes an image as a GIF89a file (Qt reads GIF but cannot write it). The image
// is reduced to a 256-colour palette; the pixel data uses 9-bit LZW codes with a
// clear code before every 254 pixels, so no string table is ever built: the file
// is about 1.2 bytes per pixel, fine for small pictures. Empty on a null image.
QByteArray encodeGif(const QImage& image);

} // namespace qm::setup
