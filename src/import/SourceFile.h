#pragma once

#include "import/CsvReader.h"
#include "import/SourceTable.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace qm::importing {

class XlsxReader;

// A file chosen for import, told apart by its contents rather than its name: a
// zip archive is read as a workbook, an old binary workbook is refused with the
// advice to save it as .xlsx, a file named .xlsx that is no zip is refused, and
// anything else is read as CSV text.
class SourceFile final
{
public:
    // Raises SourceError, or qm::Error when the file cannot be opened.
    explicit SourceFile(const QString& path);
    ~SourceFile();

    bool isWorkbook() const { return bool(m_workbook); }
    // The workbook's sheets (empty for CSV).
    QStringList sheetNames() const;
    // The rows of a workbook's sheet, or of the CSV file in `encoding`; `used` gets
    // the encoding the CSV file was read in; `progress` hears how far the read is,
    // and a stop through it raises qm::Cancelled.
    SourceTable read(int sheet, TextEncoding encoding, TextEncoding* used = nullptr,
                     qm::ProgressSink* progress = nullptr);

private:
    QString m_path;
    std::unique_ptr<XlsxReader> m_workbook;
};

} // namespace qm::importing
