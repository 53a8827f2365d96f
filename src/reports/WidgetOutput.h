#pragma once

#include <QString>

class QPagedPaintDevice;
class QWidget;

namespace qm::reports {

// A window's content as one page: the title on top and the widget drawn below it,
// scaled to the page's width (and height) and keeping its proportions.
void paintWidgetPage(QPagedPaintDevice& device, QWidget* widget, const QString& title);
// The same page written as a PDF file (through FileReplace). Raises qm::Error.
void writeWidgetPdf(const QString& path, QWidget* widget, const QString& title);
// The widget as a PNG picture file (through FileReplace). Raises qm::Error.
void writeWidgetPng(const QString& path, QWidget* widget);
// Asks for a printer and prints the page; false when the user cancelled.
bool printWidget(QWidget* parent, QWidget* widget, const QString& title);

} // namespace qm::reports
