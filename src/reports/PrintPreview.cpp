/*
 * Runs a modal preview whose pages and PDF both come from the caller's functions, each under the
 * guard and with a fresh progress dialog. The lambdas refer to the caller's PreviewPages, which is
 * sound because the dialog's event loop ends before the function returns.
 */
#include "reports/PrintPreview.h"

#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "session/Guard.h"

#include <QAction>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QToolBar>

namespace qm::reports {

void showPrintPreview(QWidget* parent, QPrinter& printer, const PreviewPages& pages)
{
    QPrintPreviewDialog dialog(&printer, parent);
    if (!pages.objectName.isEmpty())
        dialog.setObjectName(pages.objectName);
    dialog.setWindowTitle(pages.title);
    // Called for each repaint the preview asks for, so the paint function must be able to run more
    // than once.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) {
        qm::ui::ProgressDialog progress(&dialog);
        qm::ui::guard(&dialog, [&] { pages.paint(*p, progress); });
    });
    // Qt gives no accessor for this tool bar, so it is looked up among the children; without one
    // the preview opens without the PDF action.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        QAction* exportPdf = bar->addAction(QStringLiteral("导出PDF…"));
        exportPdf->setObjectName(QStringLiteral("actExportPdf"));
        QObject::connect(exportPdf, &QAction::triggered, &dialog, [&] {
            qm::ui::FileDialog files;
            files.setDialogTitle(QStringLiteral("导出PDF"));
            files.setFilter(QStringLiteral("PDF文件(*.pdf)|*.pdf"));
            files.setDefaultExt(QStringLiteral("pdf"));
            files.setFileName(pages.pdfName);
            if (!files.showSave(&dialog))
                return;
            qm::ui::ProgressDialog progress(&dialog);
            qm::ui::guard(&dialog, [&] {
                if (pages.writePdf(files.fileName(), progress))
                    qm::ui::information(&dialog, QStringLiteral("导出成功！"));
            });
        });
    }
    dialog.exec();
}

} // namespace qm::reports
