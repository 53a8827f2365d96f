#pragma once

#include <QString>

#include <optional>

class QGridLayout;
class QGroupBox;
class QPushButton;
class QWidget;
namespace qm::ui {
class FileDialog;
}

// An archive entry on a card and its attached document, the same in every window
// that shows one.
namespace qm::ui {

class FieldMap;

enum class ArchiveCardUse
{
    // Read-only, as the archives browser shows it: the boxes below the first row
    // reach under the links beside the number, the two tall boxes share what height
    // the window has and their captions sit at their top.
    Browse,
    // As Browse, editable, with the date picker DtDate in place of txtDate, and no
    // room for links.
    Edit,
    // Read-only, as the combined query's archive tab shows it: only the tall boxes
    // reach under the link, they take their natural height and their captions are
    // centred beside them.
    QueryTab,
};

struct BuiltArchiveCard
{
    QGroupBox* frame = nullptr;
    QGridLayout* grid = nullptr; // row 0, column 2 is left free for the caller's links (not when editing)
};

// Builds the card of an archive entry in a group box named `frameName`: the captions
// Label1..Label6 with their boxes as buddies, txtArcNo, txtArcName, txtKeyword,
// txtDate (DtDate when editing), txtContent and txtMemo, in that tab order. The
// boxes' names are those a FieldMap on kArchiveFields binds.
BuiltArchiveCard buildArchiveCard(QWidget* parent, const QString& frameName, ArchiveCardUse use);

// The card's 上  传 and 下  载 links: flat buttons drawn as blue, 12-point bold
// underlined text, which the keyboard reaches like any button (Tab, then Space).
QPushButton* makeCardLink(const QString& name, const QString& text, QWidget* parent);

// Fills `card` (bound to kArchiveFields) with the entry and says whether it holds a
// document; none when another user has deleted the entry. A document of no bytes
// is no document: there would be nothing to download. Raises qm::Error.
std::optional<bool> showArchiveCard(const FieldMap& card, const QString& arcId);

enum class DownloadResult
{
    Written,
    Cancelled,
    Failed // said so; the entry or its document may be gone, so the card wants refreshing
};

// The file name a save dialog offers for a stored document name: its last part with
// no folder, no control characters and no leading dots (possibly empty).
QString offeredDocumentName(const QString& docName);

// Forgets the folder of the last download (the save dialog then offers the bare name).
void forgetDownloadFolder();

// Downloads the entry's document: the save dialog proposes its offered name in the
// folder of this run's last download, while that folder exists (only the name and
// size are read before a target is chosen), the bytes are written through
// ColumnToFile, and "下载成功！" is said when the file is complete. A missing entry or
// document shows the standard missing-row message.
DownloadResult downloadDocument(QWidget* parent, qm::ui::FileDialog& dialog, const QString& arcId);

} // namespace qm::ui
