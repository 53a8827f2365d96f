#include "app/AboutBox.h"

#include "data/Connection.h"
#include "data/Identity.h"
#include "domain/Session.h"
#include "setup/Target.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::app {

namespace {

// What the program links or loads at run time; none of it is bundled: each comes
// from the system's own packages.
struct Component
{
    const char* name;
    const char* licence;
};

constexpr Component kComponents[] = {
    {"Qt 6", "LGPL-3.0"},       {"SQLite", "公有领域（Public Domain）"},  {"PostgreSQL libpq", "PostgreSQL License"},
    {"libsodium", "ISC"},       {"libxlsxwriter", "BSD-2-Clause"},        {"minizip", "Zlib"},
    {"ICU", "Unicode License"}, {"Noto Sans CJK（字体）", "SIL OFL 1.1"}, {"文泉驿正黑（字体）", "GPL-2.0，附字体例外"},
};

} // namespace

QString aboutText(const qm::Connection& conn)
{
    QString components;
    for (const Component& c : kComponents)
        components += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                          .arg(QString::fromUtf8(c.name).toHtmlEscaped(), QString::fromUtf8(c.licence).toHtmlEscaped());
    // The target names the backend first: "SQLite 数据库文件 …", "PostgreSQL 数据库 …".
    const QString database = conn.isOpen() ? qm::setup::describeTarget(conn.settings()) : QStringLiteral("未连接");
    return QStringLiteral("<h3>Quillmere 学生档案管理系统</h3>"
                          "<p>版本 %1（Qt %2）</p>"
                          "<p>数据库：%3</p>"
                          "<p>本程序使用以下软件，均由系统提供，各依其许可证：</p>"
                          "<table>%4</table>")
        .arg(qm::identity::version().toHtmlEscaped(), QString::fromLatin1(qVersion()), database.toHtmlEscaped(),
             components);
}

void showAbout(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("FrmAbout"));
    dialog.setWindowTitle(QStringLiteral("关于 Quillmere"));
    auto* picture = new QLabel(&dialog);
    picture->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    picture->setAlignment(Qt::AlignTop);
    auto* text = new QLabel(aboutText(qm::session::Conn()), &dialog);
    text->setObjectName(QStringLiteral("lblAbout"));
    text->setTextFormat(Qt::RichText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(picture);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(row);
    layout->addWidget(buttons);
    dialog.exec();
}

void addHelpMenu(QMainWindow& frame)
{
    QMenu* menu = frame.menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    menu->setObjectName(QStringLiteral("mnuHelp"));
    QAction* about = menu->addAction(QStringLiteral("关于 Quillmere"));
    about->setObjectName(QStringLiteral("mnuHelp_1"));
    QObject::connect(about, &QAction::triggered, &frame, [&frame] { showAbout(&frame); });
}

} // namespace qm::app
