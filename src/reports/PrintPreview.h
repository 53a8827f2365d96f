#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace qm::ui {
class ProgressDialog;
} // namespace qm::ui

namespace qm::reports {

// What a print preview shows and how it is saved as a PDF.
struct PreviewPages
{
    QString title;      // the dialog's title
    QString objectName; // the dialog's object name (may be empty)
    QString pdfName;    // the file name the PDF's save dialog offers
    // Draws the pages on the preview's printer, with the one progress dialog at hand.
    std::function<void(QPrinter&, qm::ui::ProgressDialog&)> paint;
    // Writes the PDF at a chosen path; true when it was written.
    std::function<bool(const QString& path, qm::ui::ProgressDialog&)> writePdf;
};

// Shows the pages in a modal print preview on `printer`, whose tool bar also has
// 导出PDF…: it asks for a file and writes it, saying 导出成功！ when done. Failures
// are shown by the guard; the preview stays open.
void showPrintPreview(QWidget* parent, QPrinter& printer, const PreviewPages& pages);

} // namespace qm::reports
