/*
 * Turns the XML parts of a zip archive into sheet names and, on request, the rows of one sheet.
 * Construction finds the workbook part first, because the shared strings and the styles are
 * located through its relationships; both are kept as lists that a sheet's cells point into by
 * index. A sheet is parsed only when asked for, each time from the archive. Every part passes the
 * depth check before its contents are read, and malformed or cut-off XML ends in SourceError, not
 * in partial data.
 */
#include "import/XlsxReader.h"

#include "data/Progress.h"
#include "import/ZipReader.h"

#include <QHash>
#include <QXmlStreamReader>

namespace qm::importing {

namespace {

const QString kNotWorkbook = QStringLiteral("这个文件不是 Excel 工作簿（.xlsx），或者已经损坏");

// The folder of an entry ("xl/workbook.xml" -> "xl/").
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// A relationship target relative to `base` folder, or absolute from the archive's root.
QString resolve(const QString& base, const QString& target)
{
    // Gives a name the archive can be asked for: "xl/" with "../docProps/app.xml" becomes
    // "docProps/app.xml". A ".." with nothing left to remove is dropped, so the result stays below
    // the root.
    QStringList parts;
    const QString joined = target.startsWith(QLatin1Char('/')) ? target.mid(1) : base + target;
    for (const QString& part : joined.split(QLatin1Char('/'))) {
        if (part == QLatin1String(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!part.isEmpty() && part != QLatin1String("."))
            parts << part;
    }
    return parts.join(QLatin1Char('/'));
}

// The rels entry of a part ("xl/workbook.xml" -> "xl/_rels/workbook.xml.rels").
QString relsOf(const QString& part)
{
    return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) + QStringLiteral(".rels");
}

struct Relationship
{
    QString type;
    QString target;
};

// Maps each relationship's Id to its type and resolved target. Empty input gives an empty map: a
// relationship part is optional, and the callers then keep their default paths.
QHash<QString, Relationship> readRelationships(const QByteArray& xml, const QString& base)
{
    QHash<QString, Relationship> out;
    if (xml.isEmpty())
        return out;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship")) {
            const auto a = r.attributes();
            if (a.value(QLatin1String("TargetMode")) != QLatin1String("External"))
                out.insert(a.value(QLatin1String("Id")).toString(),
                           {a.value(QLatin1String("Type")).toString(),
                            resolve(base, a.value(QLatin1String("Target")).toString())});
        }
    }
    if (r.hasError())
        throw SourceError(kNotWorkbook);
    return out;
}

// All text of the <t> elements below the current element (a shared string item or
// an inline string), leaving out phonetic runs (<rPh>); ends on its end element.
QString readStringItem(QXmlStreamReader& r)
{
    QString text;
    // Counts open elements, starting with the one the reader stands on. For an si holding r
    // holding t it goes 1, 2, 3, back to 2 after the text, then to 1 and 0 at the ends of r and
    // si.
    int depth = 1;
    int phonetic = 0;
    while (depth > 0 && !r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (r.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (r.name() == QLatin1String("t") && phonetic == 0) {
                text += r.readElementText();
                // readElementText has consumed the end tag as well, so the end branch below never
                // sees it and the level is taken back here.
                --depth;
            }
        } else if (r.isEndElement()) {
            --depth;
            if (r.name() == QLatin1String("rPh"))
                --phonetic;
        }
    }
    return decodeEscapes(text);
}

// The zero-based column of a cell reference ("C7" -> 2), or -1.
int columnOf(QStringView ref)
{
    // Letters are digits from 1 to 26, not 0 to 25: "AA" is 1 * 26 + 1 = 27, less one gives 26,
    // and "XFD" gives 16383.
    int column = 0;
    int letters = 0;
    for (const QChar c : ref) {
        const char16_t u = c.unicode();
        if (u >= 'A' && u <= 'Z')
            column = column * 26 + (u - 'A' + 1);
        else if (u >= 'a' && u <= 'z')
            column = column * 26 + (u - 'a' + 1);
        else
            break;
        ++letters;
        if (letters > 3)
            return -1;
    }
    return letters == 0 ? -1 : column - 1;
}

constexpr int kMaxColumns = 16384; // the workbook's own limits
constexpr int kMaxRows = 1048576;
constexpr int kRowsPerProgress = 500;
constexpr int kMaxDepth = 100; // far beyond what a workbook's parts nest

// Refuses an XML part nested deeper than kMaxDepth, before it is read for its
// contents (the readers below skip what they do not know, at any depth).
void checkDepth(const QByteArray& xml)
{
    QXmlStreamReader r(xml);
    int depth = 0;
    // Malformed XML ends this loop quietly; the reader that parses the part afterwards reports it.
    // Empty XML, from a missing optional part, passes the same way.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && ++depth > kMaxDepth)
            throw SourceError(
                QStringLiteral("工作簿中的内容嵌套超过 %1 层，不予读取（可能是恶意构造的文件）").arg(kMaxDepth));
        if (r.isEndElement())
            --depth;
    }
}

} // namespace

bool isDateFormat(int numFmtId, const QString& formatCode)
{
    // Built-in formats need no format code in the workbook, so the number alone has to settle
    // them.
    if ((numFmtId >= 14 && numFmtId <= 22) || (numFmtId >= 27 && numFmtId <= 36) ||
        (numFmtId >= 45 && numFmtId <= 47) || (numFmtId >= 50 && numFmtId <= 58))
        return true;
    if (formatCode.isEmpty())
        return false;
    bool quoted = false;
    bool bracket = false;
    // Passes over quoted text and bracketed directives before looking for date letters: [Red]0.00
    // is no date although Red has a d, "day"0 is none either, and yyyy"年" is one at its first y.
    for (qsizetype i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i);
        if (c == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (bracket) {
            bracket = c != QLatin1Char(']');
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('['))
            bracket = true;
        else if (QStringLiteral("dDmMyY年月日").contains(c))
            return true;
    }
    return false;
}

QString decodeEscapes(const QString& text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    // Each escape is decoded once and its result is not looked at again: "_x005F_x000D_" gives an
    // underscore, then the plain letters "x000D_", so the literal text "_x000D_" comes out instead
    // of a carriage return.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x') &&
            text.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const uint code = text.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 6;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

XlsxReader::XlsxReader(const QString& path) : m_zip(std::make_unique<ZipReader>(path))
{
    readWorkbook();
    readSharedStrings();
    readStyles();
}

// Defined here because ZipReader is only declared in the header, and unique_ptr needs the complete
// type to delete it.
XlsxReader::~XlsxReader() = default;

QByteArray XlsxReader::readXml(const QString& name, bool required)
{
    QByteArray xml = m_zip->read(name, required);
    checkDepth(xml);
    return xml;
}

void XlsxReader::readWorkbook()
{
    if (!m_zip->contains(QStringLiteral("[Content_Types].xml")))
        throw SourceError(kNotWorkbook);
    m_workbookPath = QStringLiteral("xl/workbook.xml");
    // The path above stands when the root relationships are missing. Types are URIs whose start
    // differs between the transitional and strict forms of the format, so only the end is
    // compared.
    for (const Relationship& rel : readRelationships(readXml(QStringLiteral("_rels/.rels"), false), {}))
        if (rel.type.endsWith(QLatin1String("/officeDocument")))
            m_workbookPath = rel.target;
    const QHash<QString, Relationship> rels =
        readRelationships(readXml(relsOf(m_workbookPath), false), folderOf(m_workbookPath));

    QXmlStreamReader r(readXml(m_workbookPath));
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("workbookPr")) {
            const QStringView v = r.attributes().value(QLatin1String("date1904"));
            m_date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (r.name() == QLatin1String("sheet")) {
            const auto a = r.attributes();
            QString id;
            // The relationship id is written with a namespace prefix (usually r:id), so it is
            // looked up by its local name; the sheetId attribute does not match.
            for (const QXmlStreamAttribute& attr : a)
                if (attr.name() == QLatin1String("id"))
                    id = attr.value().toString();
            const auto rel = rels.constFind(id);
            QString target = rel != rels.cend() ? rel->target : QString();
            // Without a usable relationship the customary name is tried. The name list has not
            // grown yet, so the first sheet gives sheet1.xml.
            if (target.isEmpty())
                target = QStringLiteral("xl/worksheets/sheet%1.xml").arg(m_sheetNames.size() + 1);
            // Both lists grow together; readSheet relies on a name and its path sharing one index.
            m_sheetNames << a.value(QLatin1String("name")).toString();
            m_sheetPaths << target;
        }
    }
    if (r.hasError() || m_sheetNames.isEmpty())
        throw SourceError(kNotWorkbook);
}

void XlsxReader::readSharedStrings()
{
    QString path = folderOf(m_workbookPath) + QStringLiteral("sharedStrings.xml");
    for (const Relationship& rel : readRelationships(readXml(relsOf(m_workbookPath), false), folderOf(m_workbookPath)))
        if (rel.type.endsWith(QLatin1String("/sharedStrings")))
            path = rel.target;
    const QByteArray xml = readXml(path, false);
    if (xml.isEmpty())
        return;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        r.readNext();
        // Cells refer to an item by its position, so an empty item is added too; leaving it out
        // would shift all later texts.
        if (r.isStartElement() && r.name() == QLatin1String("si"))
            m_shared << readStringItem(r);
    }
    if (r.hasError())
        throw SourceError(kNotWorkbook);
}

void XlsxReader::readStyles()
{
    QString path = folderOf(m_workbookPath) + QStringLiteral("styles.xml");
    for (const Relationship& rel : readRelationships(readXml(relsOf(m_workbookPath), false), folderOf(m_workbookPath)))
        if (rel.type.endsWith(QLatin1String("/styles")))
            path = rel.target;
    const QByteArray xml = readXml(path, false);
    if (xml.isEmpty())
        return;
    // Number formats come before the cell formats in a styles part, so the codes are complete when
    // the first cell format is judged.
    QHash<int, QString> codes;
    QXmlStreamReader r(xml);
    // Elements named xf also stand in cellStyleXfs; only those inside cellXfs are counted by a
    // cell's s attribute, so the others must not enter the list.
    bool inCellXfs = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && r.name() == QLatin1String("cellXfs"))
            inCellXfs = false;
        if (!r.isStartElement())
            continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("numFmt")) {
            codes.insert(a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("formatCode")).toString());
        } else if (r.name() == QLatin1String("cellXfs")) {
            inCellXfs = true;
        } else if (inCellXfs && r.name() == QLatin1String("xf")) {
            const int id = a.value(QLatin1String("numFmtId")).toInt();
            m_dateStyles << isDateFormat(id, codes.value(id));
        }
    }
    if (r.hasError())
        throw SourceError(kNotWorkbook);
}

SourceTable XlsxReader::readSheet(int index, qm::ProgressSink* sink)
{
    SourceTable table;
    table.date1904 = m_date1904;
    const QByteArray xml = readXml(m_sheetPaths.value(index));
    const qint64 memoryLimit = tableMemoryLimit(xml.size());
    qint64 memory = 0;
    QXmlStreamReader r(xml);
    qm::Progress progress(sink, QString::fromUtf8(kReadingLabel), xml.size(), 1);
    int rowNumber = 0;
    SourceRow* row = nullptr;
    SourceRow pending;
    // A row with only blank cells is dropped; the ones kept still carry their sheet row number in
    // line. pending is replaced afterwards because it may have been moved from.
    const auto finishRow = [&] {
        bool any = false;
        for (const SourceCell& c : pending.cells)
            any = any || !c.isBlank();
        if (any)
            table.rows << std::move(pending);
        pending = SourceRow();
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && r.name() == QLatin1String("row")) {
            finishRow();
            row = nullptr;
            if (rowNumber % kRowsPerProgress == 0)
                progress.advanceOrCancel(r.characterOffset());
            continue;
        }
        if (!r.isStartElement())
            continue;
        if (r.name() == QLatin1String("row")) {
            // A row without a number follows the one before; a number beyond the
            // sheet's last row (given, or reached so) means a damaged sheet.
            bool numbered = false;
            // Kept in 64 bits so that an oversized number is compared with the limit before it is
            // narrowed. After row 5, a row without a number, or with 0 or less, becomes 6.
            const qint64 given = r.attributes().value(QLatin1String("r")).toLongLong(&numbered);
            const qint64 next = numbered && given > 0 ? given : qint64(rowNumber) + 1;
            if (next > kMaxRows)
                throw SourceError(QStringLiteral("工作表“%1”的行号超出范围（工作表最多 %2 行），文件可能已损坏")
                                      .arg(m_sheetNames.value(index))
                                      .arg(kMaxRows));
            rowNumber = int(next);
            pending.line = rowNumber;
            row = &pending;
            continue;
        }
        if (r.name() != QLatin1String("c") || !row)
            continue;
        const auto a = r.attributes();
        int column = columnOf(a.value(QLatin1String("r")));
        if (column < 0)
            column = int(row->cells.size());
        const QString type = a.value(QLatin1String("t")).toString();
        const int style = a.value(QLatin1String("s")).toInt();
        SourceCell cell;
        QString value;
        bool hasValue = false;
        // The cell's children: <v> (value or cached result), <f> (formula, skipped), <is> (inline string).
        while (!r.atEnd()) {
            r.readNext();
            if (r.isEndElement() && r.name() == QLatin1String("c"))
                break;
            if (!r.isStartElement())
                continue;
            if (r.name() == QLatin1String("v")) {
                value = r.readElementText();
                hasValue = true;
            } else if (r.name() == QLatin1String("is")) {
                value = readStringItem(r);
                hasValue = true;
            } else {
                // Skipped with everything inside, so nothing nested in a formula can pass for the
                // cell's value.
                r.skipCurrentElement();
            }
        }
        if (!hasValue)
            continue; // a formatted but empty cell
        // The value is an index into the shared strings; one that is no number or out of range
        // gives an empty text, not an error.
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int i = value.toInt(&ok);
            cell.kind = SourceCell::Kind::Text;
            cell.text = ok ? m_shared.value(i) : QString();
        } else if (type == QLatin1String("inlineStr")) {
            cell.kind = SourceCell::Kind::Text;
            // Already decoded by readStringItem; a second pass would turn an escaped "_x000D_"
            // into a carriage return.
            cell.text = value;
        } else if (type == QLatin1String("str")) {
            cell.kind = SourceCell::Kind::Text;
            cell.text = decodeEscapes(value);
        } else if (type == QLatin1String("b")) {
            cell.kind = SourceCell::Kind::Boolean;
            cell.number = value.trimmed() == QLatin1String("1") ? 1 : 0;
        } else if (type == QLatin1String("e")) {
            cell.kind = SourceCell::Kind::Error;
            cell.text = value;
        } else if (type == QLatin1String("d")) {
            cell.kind = SourceCell::Kind::Date;
            cell.text = value.trimmed();
        } else {
            // What does not parse as a number is dropped like an empty cell. The literal is kept
            // beside the double, so its stored digits are not lost to rounding, and an unknown
            // style counts as no date.
            bool ok = false;
            cell.number = value.trimmed().toDouble(&ok);
            if (!ok)
                continue;
            cell.kind = SourceCell::Kind::Number;
            cell.text = value.trimmed();
            cell.dateStyled = m_dateStyles.value(style);
        }
        // Three letters can name columns up to index 18277, beyond the sheet's last at 16383; such
        // cells are left out.
        if (column >= kMaxColumns)
            continue;
        memory += cellMemory(cell.text);
        if (row->cells.size() <= column) {
            // Growing a row also creates the empty cells before the new one: from 2 cells to
            // column index 9 adds 8. The cost is tested before the resize, since one cell at the
            // far right can allocate thousands.
            memory += qint64(column + 1 - row->cells.size()) * qint64(sizeof(SourceCell));
            if (memory > memoryLimit)
                throw SourceError(tableTooLarge(QStringLiteral("工作表“%1”").arg(m_sheetNames.value(index))));
            row->cells.resize(column + 1);
        }
        row->cells[column] = std::move(cell);
    }
    // The loop ends on a parser error too; rows read before the damage are thrown away with the
    // table.
    if (r.hasError())
        throw SourceError(QStringLiteral("工作表“%1”的内容已损坏，无法读取").arg(m_sheetNames.value(index)));
    return table;
}

} // namespace qm::importing
