/*
 * Turns the raw table of a file into a Preview with the texts to store, the class, the errors and
 * the warnings of each student row. checkRows finds the header row, has matchHeader map columns to
 * cell positions, measures the digit columns over the whole table and then checks row by row. A
 * row carries two sets of texts: `source` is what the file says, `values` what is to be stored.
 * Faults of a row are collected in it so that the user sees them together, while a fault of the
 * whole table is thrown as SourceError. ClassDirectory resolves class names and paths to ids.
 */
#include "import/StudentCheck.h"

#include "data/TextOrder.h"
#include "domain/StoredText.h"
#include "domain/StudentFields.h"

#include <QRegularExpression>

#include <cmath>

namespace qm::importing {

namespace {

const QString kSeparator = QStringLiteral("；");

// How many rows from the top may stand above the header row (titles, notes).
constexpr qsizetype kHeaderSearchRows = 10;

QString quoted(const QString& text)
{
    return QStringLiteral("“") + text + QStringLiteral("”");
}

// A value as the user sees it in the problem text: long ones shortened.
QString shown(const QString& text)
{
    return text.size() > 40 ? text.left(40) + QStringLiteral("…") : text;
}

// With multiLine set, line breaks and tabs pass; DEL and the other characters below U+0020 are
// refused in either case.
bool hasControlCharacters(const QString& text, bool multiLine)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x7F || (u < 0x20 && !(multiLine && (u == '\n' || u == '\r' || u == '\t'))))
            return true;
    }
    return false;
}

// A replacement character (bytes the file's encoding could not decode) or a
// non-character (U+FFFE, U+FFFF, U+FDD0..U+FDEF and their like in every plane).
bool hasUndecodable(const QString& text)
{
    // Compared as whole code points, because a non-character such as U+1FFFE takes two UTF-16
    // units. A lone surrogate is converted to U+FFFD and so is caught as well.
    for (const char32_t u : QStringView(text).toUcs4())
        if (u == 0xFFFD || QChar::isNonCharacter(u))
            return true;
    return false;
}

// A number written in scientific notation ("3.20102E+17"): what a spreadsheet
// makes of a long number it was given as a number.
bool scientific(const QString& text)
{
    // "3.20102E+17" and "3e5" match. A negative exponent or a second digit before the point does
    // not.
    static const QRegularExpression re(QStringLiteral("^[0-9](\\.[0-9]+)?[eE]\\+?[0-9]+$"));
    return re.match(text.trimmed()).hasMatch();
}

// A cell as text: numbers as plain digits, dates (date-formatted numbers, date
// cells) as yyyy-mm-dd, booleans as TRUE/FALSE, error values as they read.
QString cellText(const SourceCell& cell, bool date1904)
{
    switch (cell.kind) {
    case SourceCell::Kind::Empty:
        return {};
    case SourceCell::Kind::Text:
    case SourceCell::Kind::Error:
        return cell.text;
    case SourceCell::Kind::Boolean:
        return cell.number != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case SourceCell::Kind::Date:
        // The first ten characters are the date; a time after it is dropped.
        return cell.text.left(10);
    case SourceCell::Kind::Number:
        // A number outside the range of dates falls through and is shown as a plain number.
        if (cell.dateStyled)
            if (const std::optional<QDate> d = serialDate(cell.number, date1904))
                return d->toString(QStringLiteral("yyyy-MM-dd"));
        return numberText(cell, nullptr);
    }
    return {};
}

// The columns of digit texts that a spreadsheet turns into numbers, dropping
// their leading zeros: 学号, 宿舍电话, 移动电话, 邮政编码, 家庭电话.
constexpr int kDigitColumns[] = {0, 9, 10, 12, 13};
constexpr int kPostCodeColumn = 12;

bool allDigits(const QString& text)
{
    // Without the Unicode option \d means 0 to 9, so full-width digits do not count.
    static const QRegularExpression re(QStringLiteral("^\\d+$"));
    return re.match(text).hasMatch();
}

QString fold(const QString& text)
{
    return qm::foldCase(text);
}

} // namespace

int maxLength(int column)
{
    return column == kNoColumn ? 600 : 32767;
}

QString caption(int column)
{
    if (column == kClassColumn)
        return QStringLiteral("班级");
    return QString::fromUtf8(qm::kStudentRowCaptions.at(std::size_t(column)));
}

// --- classes ---

void ClassDirectory::add(const Node& node)
{
    // Nodes may be added in any order, since a child is filed under its upper id whether or not
    // that node is known yet.
    m_nodes.insert(node.id, node);
    m_children[node.upper] << node.id;
}

QString ClassDirectory::pathOf(const QString& id) const
{
    QStringList parts;
    QString at = id;
    // Climbs until an id is no longer a node, which is how the top is recognised. The limit ends
    // the walk if the upper ids form a loop.
    for (int guard = 0; guard < 1000 && m_nodes.contains(at); ++guard) {
        const Node& n = m_nodes[at];
        parts.prepend(n.name);
        at = n.upper;
    }
    return parts.join(QLatin1Char('/'));
}

bool ClassDirectory::hasChildren(const QString& id) const
{
    return !m_children.value(id).isEmpty();
}

ClassDirectory::Found ClassDirectory::classOrProblem(const QString& id) const
{
    const QString path = pathOf(id);
    // Students go into the lowest level alone. The path is still returned with the problem, but
    // the empty id marks the result as unusable.
    if (hasChildren(id))
        return {{}, path, quoted(path) + QStringLiteral("不是班级（其下还有班级）")};
    return {id, path, {}};
}

ClassDirectory::Found ClassDirectory::byId(const QString& id) const
{
    // An empty id, meaning nothing was chosen in the tree, ends here too.
    if (!m_nodes.contains(id))
        return {{}, {}, QStringLiteral("没有指定班级：请在左侧的班级树中选择一个班级，或在文件中加“班级”列")};
    return classOrProblem(id);
}

ClassDirectory::Found ClassDirectory::find(const QString& text) const
{
    // Accepts the slash, the full-width slash and the backslash. Empty parts are dropped, so
    // "/A//B/" is read as A, then B.
    static const QRegularExpression separators(QStringLiteral("[/／\\\\]"));
    QStringList parts;
    for (const QString& part : text.split(separators))
        if (!part.trimmed().isEmpty())
            parts << part.trimmed();
    if (parts.isEmpty())
        return byId({});
    // A single name is looked up at every level of the tree, ignoring case and surrounding blanks.
    // It must be unique, because a guess could put students into the wrong class.
    if (parts.size() == 1) {
        QStringList matches;
        for (const Node& n : m_nodes)
            if (fold(n.name.trimmed()) == fold(parts.first()))
                matches << n.id;
        if (matches.isEmpty())
            return {{}, {}, QStringLiteral("班级") + quoted(shown(text.trimmed())) + QStringLiteral("不存在")};
        if (matches.size() > 1) {
            QStringList paths;
            for (const QString& id : matches)
                paths << pathOf(id);
            // Sorted so that the message does not depend on the order in which the nodes are
            // stored; at most three paths are named.
            paths.sort();
            return {{},
                    {},
                    QStringLiteral("有多个名为") + quoted(shown(parts.first())) +
                        QStringLiteral("的班级或系，请写出完整路径：") + paths.mid(0, 3).join(QStringLiteral("、"))};
        }
        return classOrProblem(matches.first());
    }
    // A path from the top: each part one of the children of the one before.
    QString at = QStringLiteral("0");
    // Starts at "0", the upper id of the topmost nodes. For "A/B", A is sought among the children
    // of "0" and B among those of A, so a B elsewhere in the tree does not interfere.
    for (const QString& part : parts) {
        QStringList matches;
        for (const QString& child : m_children.value(at))
            if (fold(m_nodes[child].name.trimmed()) == fold(part))
                matches << child;
        if (matches.isEmpty())
            return {{}, {}, QStringLiteral("班级") + quoted(shown(text.trimmed())) + QStringLiteral("不存在")};
        if (matches.size() > 1)
            return {{}, {}, QStringLiteral("班级路径") + quoted(shown(text.trimmed())) + QStringLiteral("不唯一")};
        at = matches.first();
    }
    return classOrProblem(at);
}

// --- single checks ---

std::optional<QDate> serialDate(double serial, bool date1904)
{
    // Also rejects NaN and infinity, which must not reach the conversion to an integer. The last
    // serial accepted is 2958465, which is 9999-12-31 when counting from 1900.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return std::nullopt;
    // The fraction is the time of day: 36526.75 becomes 36526, which is 2000-01-01.
    const qint64 whole = qint64(std::floor(serial));
    // The 1904 system counts from 0, the 1900 system from 1. Since the latter includes a 29
    // February 1900, its base shifts by one day after it: 59 gives 1900-02-28 and 61 gives
    // 1900-03-01.
    QDate d;
    if (date1904)
        d = QDate(1904, 1, 1).addDays(whole);
    else if (whole < 1 || whole == 60) // serial 60 is 1900-02-29, a day that never was
        return std::nullopt;
    else if (whole < 60)
        d = QDate(1899, 12, 31).addDays(whole);
    else
        d = QDate(1899, 12, 30).addDays(whole);
    // Needed for the 1904 system, where serials from 2957004 fall after the year 9999 although
    // they pass the first test.
    if (!d.isValid() || d.year() > 9999)
        return std::nullopt;
    return d;
}

std::optional<QDate> cellDate(const SourceCell& cell, bool date1904)
{
    switch (cell.kind) {
    // The number need not carry a date format: a plain 36526 is taken as 2000-01-01. Digits typed
    // as 20050301 exceed the serial range and give no date.
    case SourceCell::Kind::Number:
        return serialDate(cell.number, date1904);
    case SourceCell::Kind::Date: {
        const QDate d = QDate::fromString(cell.text.left(10), Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    case SourceCell::Kind::Text: {
        // The first separator decides the rest: "2005-3-1", "2005/3/1" and "2005年3月1日" match,
        // while "2005-3/1" or a missing 日 does not. A time may follow and is ignored.
        static const QRegularExpression re(
            QStringLiteral("^(\\d{4})(?:(-)|(/)|(年))(\\d{1,2})(?(2)-|(?(3)/|月))(\\d{1,2})(?(4)日|)"
                           "(?:[ T]\\d{1,2}:\\d{2}(?::\\d{2})?)?$"));
        const QRegularExpressionMatch m = re.match(cell.text.trimmed());
        if (!m.hasMatch())
            return std::nullopt;
        const QDate d(m.captured(1).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // The pattern checks the shape alone; QDate rejects days that do not exist, such as
        // 2005-2-30.
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Returns the first problem found, or an empty text when there is none. An empty number is no
// problem, as the field is optional. The order matters: the arithmetic below needs 17 plain
// digits, which the pattern has established by then.
QString idCardProblem(const QString& number, const std::optional<QDate>& birth, bool* warning)
{
    if (warning)
        *warning = false;
    if (number.isEmpty())
        return {};
    static const QRegularExpression old(QStringLiteral("^\\d{15}$"));
    if (old.match(number).hasMatch()) {
        // A 15-digit number has no check digit, so it is accepted and flagged for the caller to
        // warn about.
        if (warning)
            *warning = true;
        return {};
    }
    static const QRegularExpression modern(QStringLiteral("^\\d{17}[\\dXx]$"));
    if (!modern.match(number).hasMatch())
        return QStringLiteral("身份证号应为 18 位（最后一位可以是 X），或 15 位旧号码：") + shown(number);
    // ISO 7064 MOD 11-2.
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    // For 320102199001011234 the weighted sum is 153, and 153 % 11 is 10, so the last character
    // should be 2 and the number is refused. Remainder 2 stands for X, accepted in either case.
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (number.at(i).unicode() - '0') * kWeights[i];
    const char expected = "10X98765432"[sum % 11];
    if (number.at(17).toUpper() != QLatin1Char(expected))
        return QStringLiteral("身份证号的校验位不对（最后一位应为 %1）").arg(QLatin1Char(expected));
    // Characters 7 to 14 hold the birth date as yyyyMMdd.
    const QDate inside = QDate::fromString(number.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (!inside.isValid())
        return QStringLiteral("身份证号中的出生日期 %1 不是有效日期").arg(number.mid(6, 8));
    // Compared only when the row has a valid birth date of its own.
    if (birth && *birth != inside)
        return QStringLiteral("身份证号中的出生日期 %1 与出生日期 %2 不一致")
            .arg(inside.toString(QStringLiteral("yyyy-MM-dd")), birth->toString(QStringLiteral("yyyy-MM-dd")));
    return {};
}

// Gives a number cell as digits and reports through `lost` when they cannot be trusted to be
// complete. The stored literal is preferred to the double, which cannot hold every 18-digit number
// exactly.
QString numberText(const SourceCell& cell, bool* lost)
{
    if (lost)
        *lost = false;
    static const QRegularExpression integer(QStringLiteral("^-?\\d+$"));
    const QString literal = cell.text.trimmed();
    if (integer.match(literal).hasMatch())
        return literal; // the file holds every digit
    const double v = cell.number;
    if (!std::isfinite(v))
        return literal;
    // A literal such as "1.2E+3" with value 1200 becomes "1200". With "3.2E+17" the value is
    // beyond 1e15, so the digits are written out but marked as lost.
    if (v == std::floor(v)) {
        if (std::fabs(v) < 1e15)
            return QString::number(qint64(v));
        // Beyond 15 significant digits a spreadsheet number keeps no more digits.
        if (lost)
            *lost = true;
        return QString::number(v, 'f', 0);
    }
    return QString::number(v, 'g', 15);
}

// --- rows ---

QString StudentRow::statusText() const
{
    switch (status()) {
    case RowStatus::Ready:
        return QStringLiteral("可导入");
    case RowStatus::Warning:
        return QStringLiteral("可导入（有提示）");
    case RowStatus::Faulty:
        break;
    }
    return QStringLiteral("有错误");
}

QString StudentRow::problemText() const
{
    // Errors come first, so the reason a row is refused leads the text.
    return (errors + warnings).join(kSeparator);
}

int Preview::readyCount() const
{
    int n = 0;
    // Rows with warnings count as ready; faultyCount takes the remainder, so the two add up to the
    // total.
    for (const StudentRow& r : rows)
        n += r.status() != RowStatus::Faulty ? 1 : 0;
    return n;
}

int Preview::faultyCount() const
{
    return int(rows.size()) - readyCount();
}

QString Preview::summary() const
{
    int warned = 0;
    for (const StudentRow& r : rows)
        warned += r.status() == RowStatus::Warning ? 1 : 0;
    QString text =
        QStringLiteral("共 %1 行：可导入 %2 行，有错误 %3 行").arg(rows.size()).arg(readyCount()).arg(faultyCount());
    if (warned > 0)
        text += QStringLiteral("（可导入的行中 %1 行有提示）").arg(warned);
    return text;
}

HeaderMap matchHeader(const SourceRow& header)
{
    HeaderMap map;
    // -1 means the file does not have the column; other values are cell positions within a row.
    map.at.fill(-1);
    map.headerLine = header.line;
    for (int i = 0; i < header.cells.size(); ++i) {
        const QString text = cellText(header.cells[i], false).trimmed();
        if (text.isEmpty())
            continue;
        int column = -1;
        for (int c = 0; c < kColumnCount; ++c)
            if (text == caption(c))
                column = c;
        // Captions must match exactly after trimming. Other headings are remembered for the user
        // and their cells ignored.
        if (column < 0) {
            map.unknown << text;
            continue;
        }
        // Two columns with one caption would leave it open which value to store.
        if (map.at[column] >= 0)
            throw SourceError(QStringLiteral("标题行（第 %1 行）中“%2”列出现了不止一次").arg(header.line).arg(text));
        map.at[column] = i;
    }
    for (int required : {kNoColumn, kNameColumn})
        if (map.at[required] < 0)
            throw SourceError(QStringLiteral("标题行（第 %1 行）没有“%2”列；第一行应为学生卡片上的栏目名称，"
                                             "如 学号、姓名、性别、出生日期")
                                  .arg(header.line)
                                  .arg(caption(required)));
    return map;
}

Preview checkRows(const SourceTable& table, const CheckContext& context)
{
    if (table.rows.isEmpty())
        throw SourceError(QStringLiteral("工作表是空的：没有标题行，也没有学生"));
    // The header row: the first of the first rows that names both 学号 and 姓名, so a
    // title above it (often merged across the columns) is passed over.
    qsizetype headerAt = 0;
    // If no row qualifies, headerAt stays 0 and matchHeader raises the error that names the
    // missing column of the first row.
    for (qsizetype r = 0; r < std::min<qsizetype>(table.rows.size(), kHeaderSearchRows); ++r) {
        bool number = false;
        bool name = false;
        for (const SourceCell& cell : table.rows[r].cells) {
            const QString text = cellText(cell, false).trimmed();
            number = number || text == caption(kNoColumn);
            name = name || text == caption(kNameColumn);
        }
        if (number && name) {
            headerAt = r;
            break;
        }
    }
    const HeaderMap header = matchHeader(table.rows[headerAt]);
    if (table.rows.size() == headerAt + 1)
        throw SourceError(QStringLiteral("只有标题行，没有学生数据"));

    Preview preview;
    preview.unknownColumns = header.unknown;
    preview.hasClassColumn = header.at[kClassColumn] >= 0;
    // Resolved once for the whole file. A problem in it becomes an error only on rows that have no
    // class of their own.
    const ClassDirectory::Found defaultClass = context.classes.byId(context.defaultClassId);
    QHash<QString, int> firstLineOfNumber;
    // How many digits each column of digit texts holds: six for a postcode, else as
    // many as the longest of the column's cells written as text (a number cell
    // cannot hold a leading zero).
    std::array<qsizetype, kValueCount> digits{};
    digits[kPostCodeColumn] = 6;
    // A pass of its own, because a text far down the column sets the length that number cells
    // above it are held to.
    for (qsizetype r = headerAt + 1; r < table.rows.size(); ++r)
        for (int c : kDigitColumns) {
            const int at = header.at[c];
            if (c == kPostCodeColumn || at < 0 || at >= table.rows[r].cells.size())
                continue;
            const SourceCell& cell = table.rows[r].cells[at];
            if (cell.kind == SourceCell::Kind::Text && allDigits(cell.text.trimmed()))
                digits[c] = std::max(digits[c], cell.text.trimmed().size());
        }
    preview.rows.reserve(table.rows.size() - 1);

    for (qsizetype r = headerAt + 1; r < table.rows.size(); ++r) {
        const SourceRow& in = table.rows[r];
        StudentRow row;
        row.line = in.line;
        std::array<const SourceCell*, kColumnCount> cells{};
        static const SourceCell kEmpty;
        for (int c = 0; c < kColumnCount; ++c) {
            const int at = header.at[c];
            // Rows may be shorter than the header, and columns may be absent. Both point at one
            // shared empty cell, so the checks below need no test for null. The other pointers
            // refer into `table`, which does not change here.
            cells[c] = at >= 0 && at < in.cells.size() ? &in.cells[at] : &kEmpty;
            row.source[c] = cellText(*cells[c], table.date1904);
            if (cells[c]->kind == SourceCell::Kind::Error)
                row.errors << caption(c) + QStringLiteral("是错误值 ") + cells[c]->text;
        }
        for (int c = 0; c < kValueCount; ++c)
            row.values[c] = row.source[c];

        // 学号 and 身份证号 given as numbers: their digits, refused when some were lost.
        bool idLost = false;
        // A number cell holding "320102199001011234" keeps its digits, while "3.2E+17" is refused.
        // A text cell is refused if it reads like scientific notation, since the digits were lost
        // before it was saved.
        for (int c : {kNoColumn, kIdCardColumn}) {
            bool lost = false;
            if (cells[c]->kind == SourceCell::Kind::Number) {
                row.values[c] = numberText(*cells[c], &lost);
                // Digits lost are not made up: the row shows and saves the cell's own text.
                row.source[c] = lost ? cells[c]->text.trimmed() : row.values[c];
            } else
                lost = cells[c]->kind == SourceCell::Kind::Text && scientific(row.source[c]);
            if (lost)
                row.errors << caption(c) + QStringLiteral("以数字形式保存，已丢失位数（请把该列设为文本后重新输入）");
            // Remembered so that the identity number is not reported a second time for its format.
            idLost = idLost || (lost && c == kIdCardColumn);
        }

        // Other digit texts given as numbers: refused when they are shorter than the
        // column's texts, having lost their leading zeros.
        for (int c : kDigitColumns) {
            if (cells[c]->kind != SourceCell::Kind::Number || cells[c]->dateStyled)
                continue;
            bool lost = false;
            const QString text = numberText(*cells[c], &lost);
            // If the longest text in the column is "00123", a number cell 45 has 2 of 5 digits and
            // is refused. Without any text cell the length is 0 and nothing is refused, except in
            // the postcode column, which always expects 6.
            if (!lost && allDigits(text) && text.size() < digits[c])
                row.errors << caption(c) + QStringLiteral("以数字形式保存，只有 %1 位（应为 %2 位），开头的 0 "
                                                          "可能已丢失（请把该列设为文本后重新输入）")
                                               .arg(text.size())
                                               .arg(digits[c]);
        }

        const QString& number = row.values[kNoColumn];
        if (number.trimmed().isEmpty())
            row.errors << QStringLiteral("缺少学号");
        if (row.values[kNameColumn].trimmed().isEmpty())
            row.errors << QStringLiteral("缺少姓名");
        else if (qm::hasBlanksAround(row.values[kNameColumn]))
            // Stored as typed, as the editors do once the user says so: the row shows why.
            row.warnings << QStringLiteral("姓名前后有空格，按原样导入");
        for (int c = 0; c < kValueCount; ++c)
            if (hasControlCharacters(row.values[c], c == kMemoColumn))
                row.errors << caption(c) + QStringLiteral("含有控制字符");
        for (int c = 0; c < kValueCount; ++c)
            if (row.values[c].size() > maxLength(c))
                row.errors
                    << caption(c) +
                           QStringLiteral("过长：%1 个字符，最多 %2 个").arg(row.values[c].size()).arg(maxLength(c));
        // Tests `source` rather than `values`, so the class column is covered as well.
        for (int c = 0; c < kColumnCount; ++c)
            if (hasUndecodable(row.source[c]))
                row.errors << caption(c) + QStringLiteral("含有无法识别的字符（文件的编码可能选错了）");

        const QString sex = row.values[kSexColumn].trimmed();
        if (!sex.isEmpty() && sex != QStringLiteral("男") && sex != QStringLiteral("女"))
            row.errors << QStringLiteral("性别应为“男”或“女”：") + shown(sex);
        // Stored trimmed, so " 男 " is accepted and saved as "男".
        row.values[kSexColumn] = sex;

        std::optional<QDate> birth;
        // A blank cell leaves the date empty without an error. An unreadable one is an error and
        // also leaves `birth` unset, which spares the identity number a comparison with it.
        if (!cells[kBirthColumn]->isBlank()) {
            birth = cellDate(*cells[kBirthColumn], table.date1904);
            if (!birth)
                row.errors << QStringLiteral("出生日期不是有效日期：") + shown(row.source[kBirthColumn]);
        }
        // Replaces the file's spelling with one form: "2005/3/1" is stored as "2005-03-01", while
        // `source` keeps the original.
        row.values[kBirthColumn] = birth ? birth->toString(QStringLiteral("yyyy-MM-dd")) : QString();

        row.values[kIdCardColumn] = row.values[kIdCardColumn].trimmed();
        bool oldNumber = false;
        const QString idProblem = idLost ? QString() : idCardProblem(row.values[kIdCardColumn], birth, &oldNumber);
        if (!idProblem.isEmpty())
            row.errors << idProblem;
        if (oldNumber)
            row.warnings << QStringLiteral("15 位旧身份证号，未校验，按原样导入");

        // A blank cell in the class column falls back to the class chosen in the tree, so one file
        // can mix both.
        const ClassDirectory::Found cls = preview.hasClassColumn && !cells[kClassColumn]->isBlank()
                                              ? context.classes.find(row.source[kClassColumn])
                                              : defaultClass;
        row.classId = cls.id;
        row.classPath = cls.path;
        if (cls.id.isEmpty())
            row.errors << cls.problem;

        // Rows without a number are left out, or they would be reported as duplicates of each
        // other.
        if (!number.trimmed().isEmpty()) {
            const QString folded = fold(number);
            const auto first = firstLineOfNumber.constFind(folded);
            if (first != firstLineOfNumber.cend())
                row.errors << QStringLiteral("学号与第 %1 行重复").arg(*first);
            else
                firstLineOfNumber.insert(folded, row.line);
            // takenNumbers is looked up with the folded form, so its entries must be folded in the
            // same way.
            if (context.takenNumbers.contains(folded))
                row.errors << QStringLiteral("学号 ") + number + QStringLiteral(" 已经存在");
        }
        preview.rows << std::move(row);
    }
    return preview;
}

} // namespace qm::importing
