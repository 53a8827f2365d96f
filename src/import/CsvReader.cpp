/*
 * readCsvFile() takes a file's bytes, refuses what is too large or not text, settles the encoding
 * and passes the decoded text to parseCsv(). The parser goes through the text once, character by
 * character, collecting a field, then a row, then the table. Its two lambdas close a field and a
 * record, and closing a record always closes its last field first. UTF-8 is decoded by Qt and
 * GB18030 by ICU, and both report undecodable bytes through a flag instead of failing.
 */
#include "import/CsvReader.h"

#include "data/Error.h"
#include "data/Progress.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <unicode/ucnv.h>

#include <memory>

namespace qm::importing {

namespace {

bool hasUtf8Bom(const QByteArray& bytes)
{
    return bytes.startsWith("\xEF\xBB\xBF");
}

bool validUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder works lazily: converting its result to a QString is what runs it, so hasError()
    // means something only after this line, although the text itself is dropped.
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Counts the bytes the converter could not decode, and lets it substitute them.
void countUndecodable(const void* context, UConverterToUnicodeArgs* args, const char* codeUnits, int32_t length,
                      UConverterCallbackReason reason, UErrorCode* status)
{
    // ICU also calls this for events such as closing the converter. In fromGb18030() that happens
    // after the flag has gone out of scope, so the flag may be written only for these three
    // reasons.
    if (reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR || reason == UCNV_UNASSIGNED)
        *static_cast<bool*>(const_cast<void*>(context)) = true;
    UCNV_TO_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, reason, status);
}

QString fromGb18030(const QByteArray& bytes, bool* undecodable)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open("GB18030", &status), &ucnv_close);
    if (U_FAILURE(status))
        throw qm::Error(qm::ErrorCode::FileReadFailed,
                        QStringLiteral("GB18030 converter: %1").arg(u_errorName(status)));
    bool failed = false;
    ucnv_setToUCallBack(conv.get(), countUndecodable, &failed, nullptr, nullptr, &status);
    QString out;
    // GB18030 text never takes more UTF-16 units than it has bytes; the extra one is for the
    // terminator. The string is cut to the real length below.
    out.resize(bytes.size() + 1);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(conv.get(), reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    bytes.constData(), int32_t(bytes.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING)
        throw qm::Error(qm::ErrorCode::FileReadFailed, QStringLiteral("GB18030 text: %1").arg(u_errorName(status)));
    out.resize(n);
    if (undecodable)
        *undecodable = failed;
    return out;
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

TextEncoding detectEncoding(const QByteArray& bytes)
{
    // Plain ASCII is valid UTF-8 and so counts as UTF-8.
    if (hasUtf8Bom(bytes) || validUtf8(bytes))
        return TextEncoding::Utf8;
    return TextEncoding::Gb18030;
}

QString encodingName(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case TextEncoding::Gb18030:
        return QStringLiteral("GB18030");
    case TextEncoding::Detect:
        break;
    }
    return QStringLiteral("自动检测");
}

QString decodeText(const QByteArray& bytes, TextEncoding encoding, bool* undecodable)
{
    if (encoding == TextEncoding::Detect)
        encoding = detectEncoding(bytes);
    if (encoding == TextEncoding::Gb18030)
        return fromGb18030(bytes, undecodable);
    const QByteArray body = hasUtf8Bom(bytes) ? bytes.mid(3) : bytes;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder(body);
    if (undecodable)
        *undecodable = decoder.hasError();
    return text;
}

SourceTable parseCsv(const QString& text, qm::ProgressSink* sink)
{
    SourceTable table;
    QChar separator = QLatin1Char(',');
    {
        // Only the first line decides the separator, and it then holds for the whole text. Without
        // a line break, the whole text is the first line.
        const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        const QStringView first = QStringView(text).left(end < 0 ? text.size() : end);
        if (!first.contains(QLatin1Char(',')) && first.contains(QLatin1Char('\t')))
            separator = QLatin1Char('\t');
    }
    SourceRow row;
    QString field;
    bool quoted = false;    // inside a quoted part
    bool wasQuoted = false; // the field began with a quote
    int record = 1;
    const qint64 memoryLimit = tableMemoryLimit(qint64(text.size()));
    qint64 memory = 0;
    const auto endField = [&] {
        SourceCell cell;
        QString value = field;
        // ="007" has 6 characters, and the 3 from position 2 are kept: 007. The shortest form,
        // ="", has 3 and becomes a blank cell. A field that began with a quote is left alone.
        if (!wasQuoted && value.size() >= 3 && value.startsWith(QLatin1String("=\"")) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(2, value.size() - 3).replace(QLatin1String("\"\""), QLatin1String("\""));
        if (!value.isEmpty()) {
            cell.kind = SourceCell::Kind::Text;
            cell.text = value;
        }
        // The sum runs over the whole table, so many small cells reach the limit just as a few
        // huge ones do.
        memory += cellMemory(cell.text);
        if (memory > memoryLimit)
            throw SourceError(tableTooLarge(QStringLiteral("这个文件")));
        row.cells << cell;
        field.clear();
        wasQuoted = false;
    };
    const auto endRecord = [&] {
        endField();
        bool any = false;
        for (const SourceCell& c : row.cells)
            any = any || !c.isBlank();
        if (any) {
            // The number counts blank records too, so the rows kept may skip numbers. A line break
            // inside quotes does not advance it.
            row.line = record;
            table.rows << std::move(row);
        }
        row = SourceRow();
        ++record;
    };
    const qsizetype n = text.size();
    qm::Progress progress(sink, QString::fromUtf8(kReadingLabel), n, 1);
    bool atFieldStart = true;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes stand for one and the field goes on: "a""b" reads as a"b. A single
                // quote ends the quoted part.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        // A quote opens a quoted part only at the start of a field; in 5" it is an ordinary
        // character.
        if (c == QLatin1Char('"') && atFieldStart) {
            quoted = true;
            wasQuoted = true;
            atFieldStart = false;
            field.clear(); // blanks before the opening quote are not part of the field
            continue;
        }
        if (c == separator) {
            endField();
            atFieldStart = true;
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // Skips the LF of a CRLF pair, which would otherwise end a second, blank record.
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            endRecord();
            atFieldStart = true;
            // Reports once per 500 records, blank ones included; a cancel leaves by exception and
            // the partial table is dropped.
            if (record % 500 == 0)
                progress.advanceOrCancel(i);
            continue;
        }
        // Leading blanks do not end the field's start, so a quote after them still opens it. They
        // are collected all the same and stay in an unquoted field.
        if (atFieldStart && !isSpace(c))
            atFieldStart = false;
        field += c; // text after a closing quote is kept, as a spreadsheet keeps it
    }
    // Closes a last record that has no line break. The row test catches text ending in a
    // separator, such as "a,", and wasQuoted a lone pair of quotes. After a final line break all
    // three are false and no row is added.
    if (!field.isEmpty() || !row.cells.isEmpty() || wasQuoted)
        endRecord();
    return table;
}

SourceTable readCsvFile(const QString& path, TextEncoding encoding, TextEncoding* used, qm::ProgressSink* progress,
                        qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + file.errorString());
    const auto tooLarge = [limit] {
        return SourceError(QStringLiteral("文件超过 %1 MB，不予读取").arg(limit / (1024LL * 1024)));
    };
    if (file.size() > limit)
        throw tooLarge();
    // Read what the file holds (one byte more tells a file grown meanwhile): asking
    // for `limit` bytes would set aside that much memory for a file of a few lines.
    const QByteArray bytes = file.read(file.size() + 1);
    if (file.error() != QFileDevice::NoError)
        throw qm::Error(qm::ErrorCode::FileReadFailed, path + QStringLiteral(": ") + file.errorString());
    if (bytes.size() > limit)
        throw tooLarge();
    // This must come before the test for zero bytes: UTF-16 text usually holds some and would get
    // the wrong message.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw SourceError(
            QStringLiteral("这是 UTF-16（Unicode 文本）编码的文件，请在 Excel 中另存为“CSV UTF-8”后再导入"));
    if (bytes.contains('\0'))
        throw SourceError(QStringLiteral("这个文件不是文本（CSV）文件，也不是 Excel 工作簿（.xlsx）"));
    // Detection happens here so that the caller learns the actual encoding, never Detect.
    const TextEncoding chosen = encoding == TextEncoding::Detect ? detectEncoding(bytes) : encoding;
    if (used)
        *used = chosen;
    bool undecodable = false;
    // decodeText() finishes before the parsing starts, so the flag is set by the time it is copied
    // to the table.
    SourceTable table = parseCsv(decodeText(bytes, chosen, &undecodable), progress);
    table.undecodable = undecodable;
    return table;
}

} // namespace qm::importing
