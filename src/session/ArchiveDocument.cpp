/*
 * Shows an archive's card and saves its stored document to a file the user picks. A download runs
 * in three stages: a guarded query for the proposed name, the save dialog, and a guarded copy that
 * reads the row afresh. The guards turn a raised error into a Failed result, which keeps it apart
 * from a cancel.
 */
#include "session/ArchiveDocument.h"
#include "session/Guard.h"

#include "data/BinaryTransfer.h"
#include "controls/BusyCursor.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "data/Error.h"
#include "session/FieldMap.h"
#include "controls/FileDialog.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Recordset.h"

#include <QSqlQuery>

namespace qm::ui {

namespace {

qm::Error missing(const QString& arcId, const char* what)
{
    return qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("archive %1: %2").arg(arcId, QLatin1String(what)));
}

} // namespace

std::optional<bool> showArchiveCard(const FieldMap& card, const QString& arcId)
{
    // Only a flag for the document is selected, not its bytes, so showing a card stays cheap
    // however large the document is. A null Doc has a null LENGTH, which falls to the ELSE branch
    // and gives 0.
    qm::Recordset rs;
    rs.open(qm::session::Conn(),
            QStringLiteral("SELECT ID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo, "
                           "CASE WHEN LENGTH(Doc) > 0 THEN 1 ELSE 0 END AS HasDoc FROM Archives WHERE ID = ?"),
            {arcId});
    if (rs.recordCount() == 0)
        return std::nullopt;
    card.load(rs);
    return rs.value(QStringLiteral("HasDoc")).toInt() == 1;
}

DownloadResult downloadDocument(QWidget* parent, qm::ui::FileDialog& dialog, const QString& arcId)
{
    const auto proposed = guarded(parent, [&] {
        QSqlQuery q = qm::session::Conn().query(QStringLiteral("SELECT DocName, LENGTH(Doc) FROM Archives WHERE ID = ?"), {arcId});
        if (!q.next())
            throw missing(arcId, "gone before its download");
        // A null length converts to 0, so a null and an empty document are both refused before the
        // dialog opens.
        if (q.value(1).toLongLong() < 1)
            throw missing(arcId, "no document to download");
        return q.value(0).toString();
    });
    if (!proposed)
        return DownloadResult::Failed;
    dialog.setFileName(*proposed);
    dialog.setFilter(QStringLiteral("所有文件(*.*)|*.*"));
    dialog.setDefaultExt(QString());
    // The dialog says whether a file was chosen: keeping the proposed name is a choice too.
    if (!dialog.showSave(parent) || dialog.fileName().isEmpty())
        return DownloadResult::Cancelled;
    bool written = false;
    // The row is read again because it may have been deleted or emptied while the dialog was open;
    // the name proposed earlier says nothing about its present state.
    const bool ran = guard(parent, [&] {
        qm::Recordset rs;
        {
            // The busy cursor covers the read alone and is gone before the progress dialog
            // appears.
            const qm::ui::BusyCursor busy;
            rs.open(qm::session::Conn(), QStringLiteral("SELECT ID, Doc, DocName FROM Archives WHERE ID = ?"), {arcId});
        }
        if (rs.recordCount() == 0)
            throw missing(arcId, "gone before its download");
        if (rs.actualSize(QStringLiteral("Doc")) < 1)
            throw missing(arcId, "its document was removed before the download");
        ProgressDialog progress(parent);
        written = qm::ColumnToFile(dialog.fileName(), rs, QStringLiteral("Doc"), &progress) == qm::TransferResult::Done;
    });
    if (!ran)
        return DownloadResult::Failed;
    // The guard caught nothing, yet the transfer ended with something other than Done; that is
    // reported as a cancel, without the success message.
    if (!written)
        return DownloadResult::Cancelled;
    qm::ui::information(parent, QStringLiteral("下载成功！"));
    return DownloadResult::Written;
}

} // namespace qm::ui
