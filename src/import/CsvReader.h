#pragma once

#include "import/SourceTable.h"

namespace qm {
class ProgressSink;
}

#include <QByteArray>
#include <QString>

namespace qm::importing {

enum class TextEncoding
{
    Detect, // UTF-8 (with or without BOM) when the bytes are valid UTF-8, otherwise GB18030
    Utf8,
    Gb18030
};

// The encoding a CSV file's bytes are read in: a BOM decides; otherwise valid
// UTF-8 is UTF-8 and anything else GB18030 (what Excel saves for a Chinese locale).
TextEncoding detectEncoding(const QByteArray& bytes);
QString encodingName(TextEncoding encoding);

// Text of the bytes in an encoding (Detect detects); a UTF-8 BOM is dropped. Bytes
// the encoding cannot decode become U+FFFD; `undecodable`, when given, says whether
// there were any.
QString decodeText(const QByteArray& bytes, TextEncoding encoding, bool* undecodable = nullptr);

// The records of CSV text: fields separated by commas (by tabs when the first line
// has tabs and no commas), quoted fields may hold separators, doubled quotes and
// line breaks; lines end in CRLF, LF or CR, mixed. ="…" (the spreadsheet way of
// keeping leading zeros) reads as its inner text. Every field is a text cell;
// blank records are left out.
// `progress` hears of the characters parsed ("正在读取文件…"); a stop through it
// raises qm::Cancelled.
SourceTable parseCsv(const QString& text, qm::ProgressSink* progress = nullptr);

// Reads a CSV file: refuses a binary file and one beyond `limit` bytes; `used`
// receives the encoding it was read in. Raises SourceError, or qm::Error when the
// file cannot be opened.
SourceTable readCsvFile(const QString& path, TextEncoding encoding, TextEncoding* used = nullptr,
                        qm::ProgressSink* progress = nullptr, qint64 limit = 256LL * 1024 * 1024);

} // namespace qm::importing
