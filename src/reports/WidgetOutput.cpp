/*
 * Puts a widget's picture on paper, into a PDF or into a PNG file. paintWidgetPage() draws the
 * titled page on whichever paged device it gets, so the PDF and the printout share one layout; the
 * PNG is the bare picture without a title. Both file writers fill a FileReplace and commit it as
 * their last step.
 */
#include "reports/WidgetOutput.h"

#include "data/Error.h"
#include "data/FileReplace.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace qm::reports {

void paintWidgetPage(QPagedPaintDevice& device, QWidget* widget, const QString& title)
{
    QPainter p(&device);
    const QRect page = p.viewport();
    QFont font = p.font();
    font.setPointSize(14);
    font.setBold(true);
    p.setFont(font);
    // Measured against the device, since the same 14 points cover more dots on a printer than on a
    // 150 dpi PDF.
    const int titleHeight = QFontMetrics(font, &device).height() * 2;
    p.drawText(QRect(page.left(), page.top(), page.width(), titleHeight), Qt::AlignCenter, title);
    const QPixmap picture = widget->grab();
    if (picture.isNull() || picture.width() == 0)
        return;
    const QRect room(page.left(), page.top() + titleHeight, page.width(), page.height() - titleHeight);
    // The tighter side decides the scale: an 800x600 picture in a room of 1600x900 grows by 1.5 to
    // 1200x900, and the 400 dots left over put it 200 from the left edge.
    const QSize size = picture.size().scaled(room.size(), Qt::KeepAspectRatio);
    p.drawPixmap(QRect(room.left() + (room.width() - size.width()) / 2, room.top(), size.width(), size.height()),
                 picture);
}

void writeWidgetPdf(const QString& path, QWidget* widget, const QString& title)
{
    qm::FileReplace out(path);
    QIODevice& file = out.device();
    {
        // The block ends the PDF writer before the position is checked and the file committed.
        QPdfWriter pdf(&file);
        pdf.setResolution(150);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("Quillmere"));
        pdf.setPageOrientation(QPageLayout::Landscape);
        paintWidgetPage(pdf, widget, title);
    }
    if (file.pos() == 0)
        throw qm::Error(qm::ErrorCode::FileWriteFailed, QStringLiteral("nothing was written to %1").arg(path));
    out.commit();
}

void writeWidgetPng(const QString& path, QWidget* widget)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first, so a picture that cannot be encoded raises before the target path
    // is involved.
    if (!widget->grab().save(&buffer, "PNG"))
        throw qm::Error(qm::ErrorCode::FileWriteFailed, QStringLiteral("cannot encode the picture for %1").arg(path));
    qm::FileReplace out(path);
    if (out.device().write(bytes) != bytes.size())
        out.writeFailed();
    out.commit();
}

bool printWidget(QWidget* parent, QWidget* widget, const QString& title)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The dialog works on this same printer object, so the choices made in it apply to the page
    // painted below.
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("打印"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    paintWidgetPage(printer, widget, title);
    return true;
}

} // namespace qm::reports
