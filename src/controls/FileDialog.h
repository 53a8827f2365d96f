#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "controls/Seam.h"

#include <optional>

class QWidget;

namespace qm::ui {

enum class FileDialogMode
{
    Open,
    Save
};

// What a file dialog is asked to show.
struct FileDialogRequest
{
    FileDialogMode mode = FileDialogMode::Open;
    QString title;
    QString fileName; // the name set before showing
    QString filter;   // "description|pattern|description|pattern..."
    QString defaultExt;
    QString folder; // the folder it opens in (the last one chosen for the same purpose)
};

// Shows file dialogs. The real one opens QFileDialog; a test installs its own
// through FileDialogSeam to feed file names or cancels without a human.
class FileDialogPresenter
{
public:
    virtual ~FileDialogPresenter() = default;
    // The chosen file's path, or std::nullopt when the user cancelled.
    virtual std::optional<QString> present(QWidget* parent, const FileDialogRequest& request) = 0;
};

using FileDialogSeam = Seam<FileDialogPresenter>;

// A file open or save dialog whose state outlives one showing: the file
// name is set before showing and read after, cancelling leaves it as it was. The
// filter is text of description|pattern pairs joined by "|", a pattern may list
// several globs separated by ';'. The default extension (without the dot) is added
// to a saved name that has none.
class FileDialog final
{
public:
    void setFileName(const QString& name) { m_fileName = name; }
    QString fileName() const { return m_fileName; }
    // The file name without its folder.
    QString fileTitle() const;
    void setFilter(const QString& filter) { m_filter = filter; }
    QString filter() const { return m_filter; }
    void setDefaultExt(const QString& ext) { m_defaultExt = ext; }
    QString defaultExt() const { return m_defaultExt; }
    void setDialogTitle(const QString& title) { m_title = title; }

    // True when a file was chosen (fileName() then names it).
    bool showOpen(QWidget* parent);
    bool showSave(QWidget* parent);

    // The folder a dialog opens in: the one of the last file chosen for the same
    // purpose (open or save, and the first pattern of the filter: photos, documents,
    // workbooks, PDF files…), at first the user's documents folder (the home folder when
    // there is none). Remembered in the desktop settings.
    QString startFolder(FileDialogMode mode) const;

    // The Qt name filters ("description (*.a *.b)") of a "desc|pattern" filter text.
    static QStringList nameFilters(const QString& filter);

private:
    bool show(QWidget* parent, FileDialogMode mode);
    QString purposeKey(FileDialogMode mode) const;

    QString m_fileName;
    QString m_filter;
    QString m_defaultExt;
    QString m_title;
};

} // namespace qm::ui
