#pragma once

#include "import/SourceTable.h"

namespace qm {
class ProgressSink;
}

#include <QString>
#include <QStringList>

#include <memory>

namespace qm::importing {

class ZipReader;

// An .xlsx workbook: its sheets by name, and the cells of one sheet. Reads shared
// and inline strings (phonetic runs left out), numbers as their stored literal,
// booleans, error values, date cells, and the cached value of a formula; numbers
// shown with a date format are marked as such. Raises SourceError for what is no
// workbook, for XML nested too deep and for a sheet whose cells would take more
// memory than tableMemoryLimit() allows for its size.
class XlsxReader final
{
public:
    explicit XlsxReader(const QString& path);
    ~XlsxReader();

    // The sheets in the workbook's order (hidden ones included).
    const QStringList& sheetNames() const { return m_sheetNames; }
    bool date1904() const { return m_date1904; }
    // The rows of a sheet (index into sheetNames()); `progress` hears of the sheet's
    // characters read ("正在读取文件…"); a stop through it raises qm::Cancelled.
    SourceTable readSheet(int index, qm::ProgressSink* progress = nullptr);

private:
    // An XML part of the archive, refused when it nests too deep.
    QByteArray readXml(const QString& name, bool required = true);
    void readWorkbook();
    void readSharedStrings();
    void readStyles();

    std::unique_ptr<ZipReader> m_zip;
    QString m_workbookPath;
    QStringList m_sheetNames;
    QStringList m_sheetPaths;
    QStringList m_shared;
    QList<bool> m_dateStyles; // per cell format (the s attribute)
    bool m_date1904 = false;
};

// Whether an Excel number format shows a date (a built-in date format id, or a
// format code with day, month or year parts outside quotes and brackets).
bool isDateFormat(int numFmtId, const QString& formatCode);

// Decodes the _xHHHH_ escapes of workbook text.
QString decodeEscapes(const QString& text);

} // namespace qm::importing
