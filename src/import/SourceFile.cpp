/*
 * Decides from a file's first bytes how it is to be read and hides the difference behind read().
 * m_workbook records the decision: set for a workbook, null for CSV.
 */
#include "import/SourceFile.h"

#include "data/Error.h"
#include "import/XlsxReader.h"

#include <QFile>
#include <QFileInfo>

namespace qm::importing {

SourceFile::SourceFile(const QString& path) : m_path(path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
    const QByteArray head = file.read(8);
    file.close();
    if (head.isEmpty())
        throw SourceError(QStringLiteral("文件是空的"));
    // The reader opens the path itself, so the handle above is already closed.
    if (head.startsWith("PK")) {
        m_workbook = std::make_unique<XlsxReader>(path);
        return;
    }
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        throw SourceError(QStringLiteral("这是旧格式的 Excel 工作簿（.xls），请在 Excel 中另存为 .xlsx 后再导入"));
    // Reached when no signature matched; the name now serves only to refuse.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        throw SourceError(
            QStringLiteral("这个文件不是 Excel 工作簿（.xlsx）：它的内容不是工作簿，可能是改了扩展名的其他文件"));
}

// Defined here, where XlsxReader is a complete type for unique_ptr to delete.
SourceFile::~SourceFile() = default;

QStringList SourceFile::sheetNames() const
{
    return m_workbook ? m_workbook->sheetNames() : QStringList();
}

SourceTable SourceFile::read(int sheet, TextEncoding encoding, TextEncoding* used, qm::ProgressSink* progress)
{
    // `encoding` and `used` are left untouched for a workbook.
    if (m_workbook)
        return m_workbook->readSheet(sheet, progress);
    return readCsvFile(m_path, encoding, used, progress);
}

} // namespace qm::importing
