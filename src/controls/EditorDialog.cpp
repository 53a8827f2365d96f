#include "controls/EditorDialog.h"

#include "controls/Twips.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace qm::ui {

void prepareEditorDialog(QDialog* dialog, int widthTwips, int heightTwips)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    dialog->setModal(true);
    QSize size = dialog->sizeHint().expandedTo(QSize(twips(widthTwips), twips(heightTwips)));
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Never larger than the screen's work area, never smaller than the layout needs.
    if (screen)
        size = size.boundedTo(screen->availableGeometry().size());
    size = size.expandedTo(dialog->minimumSizeHint());
    dialog->setFixedSize(size);
    if (screen) {
        const QRect area = screen->availableGeometry();
        dialog->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
}

void maskPassword(QLineEdit* box)
{
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

} // namespace qm::ui
