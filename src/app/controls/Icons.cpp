/*
 * Builds icons from drawing code instead of image files. icon() asks painterFor() for the drawing
 * function that belongs to a key and wraps it in a DrawnIconEngine, which QIcon calls whenever it
 * needs the picture. The engine sets up position, scale and the disabled look first, so the draw
 * functions work in fixed 32 x 32 coordinates and need not know the real size.
 */
#include "Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace qm::ui {

namespace {

using Painter = std::function<void(QPainter&)>;

// Paints one picture on a 32 x 32 design grid scaled to whatever size is asked for.
class DrawnIconEngine final : public QIconEngine
{
public:
    explicit DrawnIconEngine(Painter paint) : m_paint(std::move(paint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The draw functions change pen and brush, and the painter belongs to the caller, so its
        // state is put back afterwards.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The offset must come before the scale, or it would be scaled too. For a 16 x 16 rect at
        // (100, 40) the grid's corner (32, 32) lands on (116, 56).
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_paint(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // A new pixmap's content is undefined; what the picture leaves uncovered must be
        // transparent.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // The copy gets its own drawing function, and the caller owns it.
    QIconEngine* clone() const override { return new DrawnIconEngine(m_paint); }

private:
    // Must not be empty, since calling an empty std::function throws; icon() checks this before it
    // builds an engine.
    Painter m_paint;
};

QPen outline(const QColor& c, qreal w = 1.5)
{
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The back is painted first and the front over it. The open front leans right to x = 31, which
// with half the pen width (0.75) still fits the grid.
void drawFolder(QPainter& p, bool open)
{
    const QColor edge(150, 105, 20);
    p.setPen(outline(edge));
    p.setBrush(QColor(236, 190, 80));
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(15, 11);
    back.lineTo(29, 11);
    back.lineTo(29, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.drawPath(back);
    if (open) {
        p.setBrush(QColor(250, 214, 120));
        QPainterPath front;
        front.moveTo(3, 26);
        front.lineTo(8, 15);
        front.lineTo(31, 15);
        front.lineTo(26, 26);
        front.closeSubpath();
        p.drawPath(front);
    } else {
        p.setBrush(QColor(248, 206, 104));
        p.drawRect(QRectF(3, 13, 26, 13));
    }
}

void drawFile(QPainter& p, bool selected)
{
    const QColor edge = selected ? QColor(30, 80, 170) : QColor(110, 110, 110);
    p.setPen(outline(edge));
    p.setBrush(selected ? QColor(214, 230, 255) : QColor(250, 250, 250));
    QPainterPath page;
    page.moveTo(7, 3);
    page.lineTo(20, 3);
    page.lineTo(26, 9);
    page.lineTo(26, 29);
    page.lineTo(7, 29);
    page.closeSubpath();
    p.drawPath(page);
    p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
    p.setPen(outline(edge, 1.2));
    // Text lines at y = 14, 19 and 24.
    for (int y = 14; y <= 24; y += 5)
        p.drawLine(QPointF(11, y), QPointF(22, y));
}

void drawGlobe(QPainter& p)
{
    drawFolder(p, false);
    const QColor blue(30, 100, 190);
    p.setPen(outline(blue, 1.3));
    p.setBrush(QColor(120, 190, 250));
    const QRectF g(14, 12, 16, 16);
    p.drawEllipse(g);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(18.5, 12, 7, 16));
    p.drawLine(QPointF(14, 20), QPointF(30, 20));
    p.drawLine(QPointF(22, 12), QPointF(22, 28));
}

void drawPerson(QPainter& p, const QColor& body)
{
    // The outline follows the body colour: darker(150) divides its brightness by 1.5.
    p.setPen(outline(body.darker(150)));
    p.setBrush(QColor(250, 220, 190));
    p.drawEllipse(QRectF(11, 4, 10, 11));
    p.setBrush(body);
    QPainterPath s;
    s.moveTo(5, 29);
    s.cubicTo(5, 19, 10, 16, 16, 16);
    s.cubicTo(22, 16, 27, 19, 27, 29);
    s.closeSubpath();
    p.drawPath(s);
}

void drawClassTree(QPainter& p)
{
    const QColor edge(40, 90, 150);
    p.setPen(outline(edge, 1.6));
    // Connectors go first, so that the boxes cover their ends.
    p.drawLine(QPointF(16, 11), QPointF(16, 16));
    p.drawLine(QPointF(7, 16), QPointF(25, 16));
    p.drawLine(QPointF(7, 16), QPointF(7, 20));
    p.drawLine(QPointF(25, 16), QPointF(25, 20));
    p.setBrush(QColor(90, 150, 220));
    p.drawRoundedRect(QRectF(9, 3, 14, 8), 2, 2);
    p.setBrush(QColor(250, 200, 90));
    p.drawRoundedRect(QRectF(2, 20, 11, 9), 2, 2);
    p.drawRoundedRect(QRectF(19, 20, 11, 9), 2, 2);
}

void drawRecords(QPainter& p)
{
    p.setPen(outline(QColor(120, 80, 40)));
    p.setBrush(QColor(230, 200, 150));
    p.drawRoundedRect(QRectF(5, 5, 22, 25), 2, 2);
    p.setBrush(QColor(250, 250, 245));
    p.drawRect(QRectF(8, 9, 16, 18));
    p.setBrush(QColor(160, 160, 160));
    p.drawRoundedRect(QRectF(11, 2, 10, 6), 1.5, 1.5);
    // a star for prizes
    p.setPen(outline(QColor(200, 120, 0), 1.0));
    p.setBrush(QColor(255, 190, 30));
    QPolygonF star;
    // Ten corners 36 degrees apart alternate between the outer and inner radius. Starting at -90
    // degrees puts the first one at the top, (16, 12), because y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const double r = (i % 2 == 0) ? 6.5 : 2.8;
        const double a = -M_PI / 2 + i * M_PI / 5;
        star << QPointF(16 + r * std::cos(a), 18.5 + r * std::sin(a));
    }
    p.drawPolygon(star);
}

void drawMagnifier(QPainter& p)
{
    p.setPen(outline(QColor(60, 60, 70), 2.2));
    p.setBrush(QColor(190, 225, 250, 200));
    p.drawEllipse(QRectF(4, 4, 17, 17));
    p.setPen(outline(QColor(90, 60, 30), 4.5));
    // Starts just outside the lens rim, which the thick round cap overlaps, so the two join
    // without a gap.
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void drawExit(QPainter& p)
{
    p.setPen(outline(QColor(90, 60, 40)));
    p.setBrush(QColor(170, 120, 80));
    p.drawRect(QRectF(4, 3, 15, 26));
    p.setBrush(QColor(255, 220, 120));
    p.drawEllipse(QRectF(14, 15, 2.5, 2.5));
    // Drawn last and begun at x = 17, inside the door's right edge at 19, so the arrow appears to
    // leave through it.
    p.setPen(outline(QColor(200, 40, 40), 2.5));
    p.drawLine(QPointF(17, 16), QPointF(29, 16));
    p.drawLine(QPointF(24, 11), QPointF(29, 16));
    p.drawLine(QPointF(24, 21), QPointF(29, 16));
}

// Keys match exactly, including case; an unknown one gives an empty function, which icon() turns
// into a null icon.
Painter painterFor(const QString& key)
{
    if (key == QLatin1String("imgClass"))
        return drawClassTree;
    if (key == QLatin1String("imgStudent"))
        return [](QPainter& p) { drawPerson(p, QColor(60, 120, 200)); };
    if (key == QLatin1String("imgGeneral"))
        return drawRecords;
    if (key == QLatin1String("imgQuery"))
        return drawMagnifier;
    if (key == QLatin1String("imgExit"))
        return drawExit;
    if (key == QLatin1String("imgGlobalFolder"))
        return drawGlobe;
    if (key == QLatin1String("imgClosedFolder"))
        return [](QPainter& p) { drawFolder(p, false); };
    if (key == QLatin1String("imgOpenedFolder"))
        return [](QPainter& p) { drawFolder(p, true); };
    if (key == QLatin1String("imgDeselectedFile"))
        return [](QPainter& p) { drawFile(p, false); };
    if (key == QLatin1String("imgSelectedFile"))
        return [](QPainter& p) { drawFile(p, true); };
    return {};
}

} // namespace

QIcon icon(const QString& key)
{
    Painter paint = painterFor(key);
    if (!paint)
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new DrawnIconEngine(std::move(paint)));
}

} // namespace qm::ui
