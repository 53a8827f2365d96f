/*
 * Draws the icons in code whenever Qt asks for them, instead of loading images. icon() looks a key
 * up first among the tree pictures, laid out on 16 units, then among the toolbar ones, laid out on
 * 32, and wraps the drawing function it finds in a DrawnIconEngine owned by the returned QIcon.
 * The engine maps the design grid onto the requested rectangle, so the drawing functions work in
 * grid units and know nothing of pixels or icon mode. Within a picture the order of the calls is
 * the stacking order: later shapes cover earlier ones.
 */
#include "controls/Icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace qm::ui {

namespace {

using Painter = std::function<void(QPainter&)>;

// Paints one picture on a square design grid (32 units for the toolbar, 16 for the
// tree pictures) scaled to whatever size is asked for. The tree pictures put their
// one-unit lines on half units, so they stay sharp at 16 pixels and at 32.
class DrawnIconEngine final : public QIconEngine
{
public:
    // The grid must match the units the function draws in: a 16-unit picture on a grid of 32 would
    // fill just the top left quarter, and a 32-unit one on a grid of 16 would spill over the
    // rectangle.
    explicit DrawnIconEngine(Painter paint, int grid = 32) : m_paint(std::move(paint)), m_grid(grid) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // The painter belongs to the caller, so the transformation, opacity, pens and brushes set
        // from here on are undone by the restore() at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Moving before scaling keeps the offset in the caller's units. For a 24 by 24 rectangle
        // and a grid of 16 the scale is 1.5, so grid point 8 lands 12 units from the rectangle's
        // edge.
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / double(m_grid), rect.height() / double(m_grid));
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_paint(*painter);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Size 16 by 16 at scale 2 gives 32 by 32 real pixels, and the picture is drawn at that
        // resolution rather than enlarged afterwards.
        QPixmap pm(size * scale);
        // A new pixmap has undefined contents, and the pictures leave parts of the square
        // unpainted.
        pm.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and returned.
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), pm.size()), mode, state);
        }
        // Set after painting: with the ratio already in place the painter would count in logical
        // units, and a rectangle of pm.size() would be too large by that factor.
        pm.setDevicePixelRatio(scale);
        return pm;
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(m_paint, m_grid); }

private:
    // Must hold a function, since calling an empty one throws; icon() checks this before it builds
    // an engine.
    Painter m_paint;
    int m_grid;
};

// The width is in grid units and scales with the picture: 1.5 on the 32-unit grid is 0.75 pixels
// in a 16-pixel icon.
QPen outline(const QColor& c, qreal w = 1.5)
{
    QPen pen(c, w);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// The five tree pictures, on the 16-unit grid.

QPen line(const QColor& c)
{
    // One unit wide and centred on its coordinates, so a line at 1.5 covers 1 to 2, a whole pixel
    // at size 16. The square caps add half a unit at both ends.
    QPen pen(c, 1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::SquareCap);
    return pen;
}

const QColor kFolderEdge(146, 102, 22);

// The back of a folder with its tab, the part that shows behind an open cover.
void drawFolderBack(QPainter& p)
{
    p.setPen(line(kFolderEdge));
    p.setBrush(QColor(222, 170, 60));
    p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(1.5, 2.5), QPointF(5.5, 2.5), QPointF(7.5, 4.5),
                             QPointF(14.5, 4.5), QPointF(14.5, 13.5)}));
}

void drawClosedFolder(QPainter& p)
{
    drawFolderBack(p);
    p.setPen(line(kFolderEdge));
    p.setBrush(QColor(250, 206, 96));
    // Shares its sides and bottom edge with the folder back and starts at 6.5, so the tab and a
    // strip of the back stay visible above it.
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
    // a highlight along the top of the cover
    p.setPen(line(QColor(255, 236, 170)));
    // With its caps this covers 2 to 14 across, exactly the space between the side outlines, just
    // below the top one.
    p.drawLine(QPointF(2.5, 7.5), QPointF(13.5, 7.5));
}

void drawOpenedFolder(QPainter& p)
{
    drawFolderBack(p);
    // a sheet inside
    p.setPen(line(QColor(150, 150, 150)));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 5.5, 9, 5));
    // the cover, tipped forward
    p.setPen(line(kFolderEdge));
    p.setBrush(QColor(252, 218, 120));
    // Drawn last and opaque, so it hides the lower part of the sheet, which then seems to stand
    // inside the folder.
    p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(3.5, 8.5), QPointF(15.5, 8.5), QPointF(13.5, 13.5)}));
}

// The institution: a closed folder with a globe in front of it.
void drawGlobalFolder(QPainter& p)
{
    drawClosedFolder(p);
    const QRectF globe(6.5, 5.5, 9, 9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(86, 158, 232));
    p.drawEllipse(globe);
    // land
    p.setBrush(QColor(70, 160, 80));
    QPainterPath land;
    land.moveTo(8.5, 7.2);
    land.cubicTo(10, 6.8, 11, 8.5, 10.5, 10);
    land.cubicTo(10, 11.5, 8.5, 11, 8, 12.2);
    land.cubicTo(7.2, 10.5, 7.4, 8.4, 8.5, 7.2);
    p.drawPath(land);
    QPainterPath land2;
    land2.moveTo(12.5, 8.8);
    land2.cubicTo(14, 9.3, 14.6, 11, 13.6, 12.6);
    land2.cubicTo(12.6, 12, 12, 10.5, 12.5, 8.8);
    p.drawPath(land2);
    // meridian and equator, then the rim
    p.setBrush(Qt::NoBrush);
    // Partly transparent, so the land shows through the grid lines. The rim follows in full colour
    // to cover the edges of the fill.
    p.setPen(line(QColor(24, 84, 160, 150)));
    p.drawEllipse(QRectF(9, 5.5, 4, 9));
    p.drawLine(QPointF(6.5, 10), QPointF(15.5, 10));
    p.setPen(line(QColor(24, 84, 160)));
    p.drawEllipse(globe);
}

void drawFile(QPainter& p, bool selected)
{
    const QColor edge = selected ? QColor(28, 86, 178) : QColor(118, 118, 118);
    p.setPen(line(edge));
    p.setBrush(selected ? QColor(206, 226, 255) : QColor(252, 252, 252));
    // The outline cuts the top right corner from (9.5, 1.5) to (13.5, 5.5); the triangle drawn
    // next has that cut as its long side.
    p.drawPolygon(
        QPolygonF({QPointF(2.5, 1.5), QPointF(9.5, 1.5), QPointF(13.5, 5.5), QPointF(13.5, 14.5), QPointF(2.5, 14.5)}));
    // the folded corner
    p.setBrush(selected ? QColor(150, 190, 245) : QColor(220, 220, 220));
    p.drawPolygon(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 5.5), QPointF(13.5, 5.5)}));
    // lines of text
    p.setPen(line(selected ? QColor(60, 120, 210) : QColor(170, 170, 170)));
    for (const double y : {7.5, 9.5, 11.5})
        p.drawLine(QPointF(4.5, y), QPointF(11.5, y));
}

void drawPerson(QPainter& p, const QColor& body)
{
    // The outline is derived from the body colour, so the one argument recolours the figure.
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
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart alternate between the outer and the inner radius. The start
        // angle points up because y grows downwards: the first point is (16, 18.5 - 6.5), that is
        // (16, 12).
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
    p.drawLine(QPointF(19, 19), QPointF(28, 28));
}

void drawExit(QPainter& p)
{
    p.setPen(outline(QColor(90, 60, 40)));
    p.setBrush(QColor(170, 120, 80));
    p.drawRect(QRectF(4, 3, 15, 26));
    p.setBrush(QColor(255, 220, 120));
    p.drawEllipse(QRectF(14, 15, 2.5, 2.5));
    p.setPen(outline(QColor(200, 40, 40), 2.5));
    p.drawLine(QPointF(17, 16), QPointF(29, 16));
    p.drawLine(QPointF(24, 11), QPointF(29, 16));
    p.drawLine(QPointF(24, 21), QPointF(29, 16));
}

// The tree pictures, drawn on the 16-unit grid.
Painter treePainterFor(const QString& key)
{
    if (key == QLatin1String("imgGlobalFolder"))
        return drawGlobalFolder;
    if (key == QLatin1String("imgClosedFolder"))
        return drawClosedFolder;
    if (key == QLatin1String("imgOpenedFolder"))
        return drawOpenedFolder;
    if (key == QLatin1String("imgDeselectedFile"))
        return [](QPainter& p) { drawFile(p, false); };
    if (key == QLatin1String("imgSelectedFile"))
        return [](QPainter& p) { drawFile(p, true); };
    // An empty function tests false, which tells icon() to try the toolbar pictures next.
    return {};
}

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
    return {};
}

} // namespace

QIcon icon(const QString& key)
{
    if (Painter tree = treePainterFor(key))
        return QIcon(new DrawnIconEngine(std::move(tree), 16));
    Painter paint = painterFor(key);
    // An unknown key ends here with a null icon, before an engine without a drawing function could
    // be made.
    if (!paint)
        return {};
    return QIcon(new DrawnIconEngine(std::move(paint)));
}

} // namespace qm::ui
