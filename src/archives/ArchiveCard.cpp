#include "archives/ArchiveCard.h"

#include "archives/ArchiveStore.h"
#include "controls/BusyCursor.h"
#include "controls/DatePick.h"
#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "domain/ArchiveFields.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <optional>
#include <type_traits>

namespace qm::ui {

namespace {

// The wait cursor while the document is read from the database, given way to the
// progress dialog once the file is written.
class BusyUntilProgress final : public qm::ProgressSink
{
public:
    explicit BusyUntilProgress(QWidget* parent) : m_dialog(parent) { m_busy.emplace(); }
    void begin(const QString& label, qint64 total) override
    {
        m_busy.reset();
        m_dialog.begin(label, total);
    }
    bool advance(qint64 done) override { return m_dialog.advance(done); }
    void end() override { m_dialog.end(); }

private:
    ProgressDialog m_dialog;
    std::optional<BusyCursor> m_busy;
};

// The folder of the last completed download, for the next save dialog.
QString& lastDownloadFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString offeredDocumentName(const QString& docName)
{
    // A stored name is only a suggestion: the part after its last folder separator
    // (either kind, as names uploaded elsewhere may hold either), without control
    // characters, and without leading dots so that it names neither a hidden file
    // nor a folder above.
    const qsizetype cut = std::max(docName.lastIndexOf(QLatin1Char('/')), docName.lastIndexOf(QLatin1Char('\\')));
    QString name;
    for (const QChar c : docName.mid(cut + 1)) {
        if (c.category() != QChar::Other_Control)
            name += c;
    }
    qsizetype dots = 0;
    while (dots < name.size() && name.at(dots) == QLatin1Char('.'))
        ++dots;
    return name.mid(dots);
}

void forgetDownloadFolder()
{
    lastDownloadFolder().clear();
}

BuiltArchiveCard buildArchiveCard(QWidget* parent, const QString& frameName, ArchiveCardUse use)
{
    const bool editable = use == ArchiveCardUse::Edit;
    const bool inTab = use == ArchiveCardUse::QueryTab;
    auto* frame = new QGroupBox(parent);
    frame->setObjectName(frameName);
    auto* grid = new QGridLayout(frame);
    grid->setColumnStretch(1, 1);
    const auto line = [&](const char* name) -> QWidget* {
        auto* box = new QLineEdit(frame);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(!editable);
        return box;
    };
    const auto memo = [&](const char* name) -> QWidget* {
        auto* box = new QPlainTextEdit(frame);
        box->setObjectName(QLatin1String(name));
        box->setReadOnly(!editable);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->setTabChangesFocus(true);
        if (!inTab) {
            // The window's own size decides the boxes' height, not their wish for more.
            box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
            box->setMinimumHeight(48);
        }
        return box;
    };
    const auto date = [&]() -> QWidget* {
        if (!editable)
            return line("txtDate");
        auto* pick = new DatePick(frame);
        pick->setObjectName(QStringLiteral("DtDate"));
        return pick;
    };
    // Made in their order on the card, which is thus their tab order.
    QWidget* const boxes[] = {line("txtArcNo"), line("txtArcName"), line("txtKeyword"),
                              date(),           memo("txtContent"), memo("txtMemo")};
    static_assert(kArchiveFields.size() == std::extent_v<decltype(boxes)>, "a box for each field, in its order");
    for (int row = 0; row < 6; ++row) {
        auto* label = new QLabel(QString::fromUtf8(kArchiveFields[std::size_t(row)].caption), frame);
        label->setObjectName(QStringLiteral("Label%1").arg(row + 1));
        label->setBuddy(boxes[row]);
        const bool tall = qobject_cast<QPlainTextEdit*>(boxes[row]) != nullptr;
        grid->addWidget(label, row, 0, tall && !inTab ? Qt::AlignTop : Qt::Alignment());
        // Editing has no links, so its boxes keep to one column.
        const int span = editable || row == 0 || (inTab && !tall) ? 1 : 2;
        grid->addWidget(boxes[row], row, 1, 1, span, editable && row == 3 ? Qt::AlignLeft : Qt::Alignment());
        if (!inTab)
            grid->setRowStretch(row, tall ? 1 : 0);
    }
    return {frame, grid};
}

std::optional<bool> showArchiveCard(const FieldMap& card, const QString& arcId)
{
    const std::optional<qm::ArchiveCard> shown = qm::ArchiveStore(qm::session::Conn()).card(arcId);
    if (!shown)
        return std::nullopt;
    card.load(shown->values);
    return shown->hasDocument;
}

QPushButton* makeCardLink(const QString& name, const QString& text, QWidget* parent)
{
    auto* link = new QPushButton(text, parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setAutoDefault(false);
    link->setCursor(Qt::PointingHandCursor);
    QFont font = link->font(); // the program's own Chinese font
    font.setPointSize(12);
    font.setBold(true);
    font.setUnderline(true);
    link->setFont(font);
    link->setStyleSheet(QStringLiteral("QPushButton { color: blue; border: none; padding: 0 2px; }"));
    return link;
}

DownloadResult downloadDocument(QWidget* parent, qm::ui::FileDialog& dialog, const QString& arcId)
{
    const auto proposed = guarded(parent, [&] { return qm::ArchiveStore(qm::session::Conn()).document(arcId).name; });
    if (!proposed)
        return DownloadResult::Failed;
    const QString offered = offeredDocumentName(*proposed);
    const QString& folder = lastDownloadFolder();
    dialog.setFileName(!folder.isEmpty() && QFileInfo(folder).isDir() ? QDir(folder).filePath(offered) : offered);
    dialog.setFilter(QStringLiteral("所有文件(*.*)|*.*"));
    dialog.setDefaultExt(QString());
    // The dialog says whether a file was chosen: keeping the proposed name is a choice too.
    if (!dialog.showSave(parent) || dialog.fileName().isEmpty())
        return DownloadResult::Cancelled;
    const auto result = guarded(parent, [&] {
        BusyUntilProgress progress(parent);
        return qm::ArchiveStore(qm::session::Conn()).download(arcId, dialog.fileName(), &progress);
    });
    if (!result)
        return DownloadResult::Failed;
    if (*result != qm::TransferResult::Done)
        return DownloadResult::Cancelled;
    lastDownloadFolder() = QFileInfo(dialog.fileName()).absolutePath();
    qm::ui::information(parent, QStringLiteral("下载成功！"));
    return DownloadResult::Written;
}

} // namespace qm::ui
