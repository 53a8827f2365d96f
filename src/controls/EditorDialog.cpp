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
    const QSize size = dialog->sizeHint().expandedTo(QSize(twips(widthTwips), twips(heightTwips)));
    dialog->setFixedSize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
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
