/*
 * Asks the user for a file to open or save and remembers the folder chosen, separately for each
 * mode and file type. showOpen and showSave both go through show, which works out the start
 * folder, hands a request to the presenter and keeps the accepted name in m_fileName. The
 * presenter comes from FileDialogSeam::use, which is given the QFileDialog version. Reading and
 * writing the remembered folder both use purposeKey, so they meet at the same setting.
 */
#include "controls/FileDialog.h"

#include "controls/DesktopSettings.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qm::ui {

namespace {

class RealFileDialogs final : public FileDialogPresenter
{
public:
    std::optional<QString> present(QWidget* parent, const FileDialogRequest& request) override
    {
        const bool open = request.mode == FileDialogMode::Open;
        QString title = request.title;
        if (title.isEmpty())
            title = open ? QStringLiteral("打开") : QStringLiteral("另存为");
        QFileDialog dialog(parent, title);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        const QStringList filters = FileDialog::nameFilters(request.filter);
        if (!filters.isEmpty())
            dialog.setNameFilters(filters);
        if (!request.folder.isEmpty())
            dialog.setDirectory(request.folder);
        if (!request.fileName.isEmpty())
            dialog.selectFile(request.fileName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().first();
    }
};

FileDialogPresenter& presenter()
{
    // Static because a reference is returned, which may be to this object and must stay valid
    // after the call.
    static RealFileDialogs real;
    return FileDialogSeam::use(real);
}

} // namespace

QString FileDialog::fileTitle() const
{
    return QFileInfo(m_fileName).fileName();
}

bool FileDialog::showOpen(QWidget* parent)
{
    return show(parent, FileDialogMode::Open);
}

bool FileDialog::showSave(QWidget* parent)
{
    return show(parent, FileDialogMode::Save);
}

bool FileDialog::show(QWidget* parent, FileDialogMode mode)
{
    const std::optional<QString> chosen =
        presenter().present(parent, {mode, m_title, m_fileName, m_filter, m_defaultExt, startFolder(mode)});
    // A cancelled dialog leaves m_fileName and the remembered folder as they were.
    if (!chosen || chosen->isEmpty())
        return false;
    QString name = *chosen;
    // With the default extension txt, "report" becomes "report.txt", while "report.2004" already
    // has a suffix and stays as it is.
    if (mode == FileDialogMode::Save && !m_defaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + m_defaultExt;
    m_fileName = name;
    desktopSettings()->setValue(purposeKey(mode), QFileInfo(name).absolutePath());
    return true;
}

QString FileDialog::purposeKey(FileDialogMode mode) const
{
    // The first pattern of the first filter names the file type: "Text|*.txt;*.log" gives "txt",
    // and saving uses the key folders/save-txt. "*.*" strips down to nothing and becomes "any".
    // Filters that begin with the same pattern share a folder.
    const QStringList parts = m_filter.split(QLatin1Char('|'));
    QString pattern = parts.size() > 1 ? parts.at(1).section(QLatin1Char(';'), 0, 0).trimmed() : QString();
    pattern.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    if (pattern.isEmpty())
        pattern = QStringLiteral("any");
    return QStringLiteral("folders/%1-%2").arg(mode == FileDialogMode::Open ? "open" : "save", pattern);
}

QString FileDialog::startFolder(FileDialogMode mode) const
{
    // The remembered folder may have been removed or be on a drive that is gone, so it counts only
    // while it exists.
    const QString last = desktopSettings()->value(purposeKey(mode)).toString();
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    // A documents folder that is not there would leave the dialog in the working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).exists() ? documents : QDir::homePath();
}

QStringList FileDialog::nameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts go in pairs, description then patterns; a last part without a partner is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QStringList globs;
        for (const QString& glob : parts.at(i + 1).split(QLatin1Char(';')))
            if (!glob.trimmed().isEmpty())
                globs << glob.trimmed();
        const QString patterns = globs.join(QLatin1Char(' '));
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        // Qt reads the patterns from the parentheses at the end of the description. A
        // description that lists its patterns itself keeps its words and shows them once,
        // in the form Qt reads.
        const QString tail = QLatin1Char('(') + patterns + QLatin1Char(')');
        if (description.endsWith(tail)) {
            out << description;
            continue;
        }
        // Brackets that differ from Qt's form are replaced: "Text (*.txt;*.log)" is cut to "Text"
        // and comes out as "Text (*.txt *.log)". Without this the patterns would show twice.
        QString words = description;
        if (words.endsWith(QLatin1Char(')')) && words.contains(QLatin1Char('(')))
            words = words.left(words.lastIndexOf(QLatin1Char('('))).trimmed();
        out << (words.isEmpty() ? tail : words + QLatin1Char(' ') + tail);
    }
    return out;
}

} // namespace qm::ui
