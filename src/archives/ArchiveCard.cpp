#include "archives/ArchiveCard.h"

#include "archives/ArchiveStore.h"
#include "controls/BusyCursor.h"
#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"

#include <optional>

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

} // namespace

std::optional<bool> showArchiveCard(const FieldMap& card, const QString& arcId)
{
    const std::optional<qm::ArchiveCard> shown = qm::ArchiveStore(qm::session::Conn()).card(arcId);
    if (!shown)
        return std::nullopt;
    card.load(shown->values);
    return shown->hasDocument;
}

DownloadResult downloadDocument(QWidget* parent, qm::ui::FileDialog& dialog, const QString& arcId)
{
    const auto proposed = guarded(parent, [&] { return qm::ArchiveStore(qm::session::Conn()).document(arcId).name; });
    if (!proposed)
        return DownloadResult::Failed;
    dialog.setFileName(*proposed);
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
    qm::ui::information(parent, QStringLiteral("下载成功！"));
    return DownloadResult::Written;
}

} // namespace qm::ui
