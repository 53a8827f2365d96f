#pragma once

#include <QString>

#include <optional>

class QWidget;
namespace qm::ui {
class FileDialog;
}

// An archive entry on a card and its attached document, the same in every window
// that shows one.
namespace qm::ui {

class FieldMap;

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

// Downloads the entry's document: the save dialog proposes its name (only the name
// and size are read before a target is chosen), the bytes are written through
// ColumnToFile, and "下载成功！" is said when the file is complete. A missing entry or
// document shows the standard missing-row message.
DownloadResult downloadDocument(QWidget* parent, qm::ui::FileDialog& dialog, const QString& arcId);

} // namespace qm::ui
