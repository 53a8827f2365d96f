#pragma once

#include <QFrame>
#include <QImage>

class QImageReader;

namespace qm::ui {

// An image box: stretches its picture to its own size, inside a single-line border.
// A picture file larger than the box is decoded at the box's size, so a large
// photo costs one box-sized image, not a full-size copy.
class PhotoBox final : public QFrame
{
    Q_OBJECT

public:
    explicit PhotoBox(QWidget* parent = nullptr);

    // Loads a BMP, JPEG or GIF file (the format is read from the contents, not the
    // name). False, with the box emptied, when the file is not a picture.
    bool loadFile(const QString& path);
    // The same for a picture held in memory.
    bool loadData(const QByteArray& bytes);
    // The picture a file holds, decoded as loadFile would show it; a null image
    // when the file is not a picture. The box does not change.
    QImage decodeFile(const QString& path) const;
    void setImage(const QImage& image);
    void clear();

    bool hasPicture() const { return !m_image.isNull(); }
    // The picture as held: at most the box's size in device pixels.
    const QImage& image() const { return m_image; }

signals:
    // A mouse button was pressed on the box, at `pos` in box coordinates.
    void pressed(Qt::MouseButton button, const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage decode(QImageReader& reader) const;
    bool showOrClear(const QImage& image);

    QImage m_image;
};

} // namespace qm::ui
