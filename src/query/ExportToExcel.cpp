/*
 * Writes a record set to a one-sheet workbook: field names in row 0, records below, each cell as
 * number, date or text by its column's kind. The workbook is built in a temporary file beside the
 * target and moved over it only after it closed without error, so a failed or stopped export
 * leaves an existing target's contents as they were. Workbook owns the library's objects and turns
 * error codes into exceptions; rows are handed to it from top to bottom, which its memory-saving
 * mode requires.
 */
#include "query/ExportToExcel.h"

#include "data/Error.h"
#include "data/Recordset.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>

namespace qm {

namespace {

constexpr int kCellTextLimit = 32767;
constexpr int kProgressBatch = 1000;

[[noreturn]] void fail(qm::ErrorCode code, const QString& detail)
{
    throw qm::Error(code, detail);
}

void check(lxw_error result, const char* what)
{
    if (result != LXW_NO_ERROR)
        fail(qm::ErrorCode::WorkbookFailed,
             QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(lxw_strerror(result))));
}

// The path must take a file: an existing entry must be a file its owner may write.
void requireWritableTarget(const QFileInfo& target)
{
    const QFileInfo folder(target.absolutePath());
    if (!folder.isDir())
        fail(qm::ErrorCode::FileWriteFailed, QStringLiteral("no folder %1").arg(folder.filePath()));
    if (!target.exists())
        return;
    if (!target.isFile())
        fail(qm::ErrorCode::FileWriteFailed, QStringLiteral("%1 is not a file").arg(target.filePath()));
    // Checked here because the final rename can replace a read-only file where only the folder's
    // rights count. isWritable alone can be true for a privileged user, so the owner's write bit
    // is asked for as well.
    if (!target.isWritable() || !(target.permissions() & QFileDevice::WriteOwner))
        fail(qm::ErrorCode::FileWriteFailed, QStringLiteral("%1 is read-only").arg(target.filePath()));
}

// The workbook and its formats; closing writes the file.
class Workbook final
{
public:
    explicit Workbook(const QString& path) : m_path(path.toLocal8Bit())
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE; // rows go to disk as they are written
        options.use_zip64 = LXW_TRUE;       // a million rows outgrow plain zip
        m_book = workbook_new_opt(m_path.constData(), &options);
        if (!m_book)
            fail(qm::ErrorCode::WorkbookFailed, QStringLiteral("cannot start a workbook at %1").arg(path));
        m_sheet = workbook_add_worksheet(m_book, "Sheet1");
        m_header = workbook_add_format(m_book);
        format_set_font_name(m_header, "黑体");
        format_set_bold(m_header);
        format_set_align(m_header, LXW_ALIGN_CENTER);
        format_set_align(m_header, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(m_header, LXW_BORDER_THIN);
        m_plain = workbook_add_format(m_book);
        format_set_border(m_plain, LXW_BORDER_THIN);
        m_date = workbook_add_format(m_book);
        format_set_border(m_date, LXW_BORDER_THIN);
        format_set_num_format(m_date, "yyyy-mm-dd");
    }
    ~Workbook()
    {
        if (m_book)
            lxw_workbook_free(m_book); // a failed or stopped export: the caller drops the file
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    void header(int column, const QString& text)
    {
        check(worksheet_write_string(m_sheet, 0, lxw_col_t(column), utf8(workbookText(text)), m_header), "header");
    }
    void blank(int row, int column)
    {
        // Written even without a value, so that the cell gets its border.
        check(worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(column), m_plain), "blank cell");
    }
    void text(int row, int column, const QString& text)
    {
        if (text.isEmpty())
            return blank(row, column);
        check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8(workbookText(text)), m_plain),
              "text cell");
    }
    void number(int row, int column, double value)
    {
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, m_plain), "number cell");
    }
    void date(int row, int column, const QDate& d)
    {
        lxw_datetime when{d.year(), d.month(), d.day(), 0, 0, 0.0};
        check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(column), &when, m_date), "date cell");
    }
    void close()
    {
        lxw_workbook* book = m_book;
        // workbook_close frees the workbook even when it fails, so the pointer is cleared first;
        // otherwise the destructor would free it again while the error is raised.
        m_book = nullptr;
        const lxw_error result = workbook_close(book);
        if (result != LXW_NO_ERROR)
            fail(qm::ErrorCode::WorkbookFailed,
                 QStringLiteral("saving the workbook: %1").arg(QString::fromUtf8(lxw_strerror(result))));
    }

private:
    // The pointer leads into m_buffer and holds only until the next call, so one library call can
    // take one string from here.
    const char* utf8(const QString& text)
    {
        m_buffer = text.toUtf8();
        return m_buffer.constData();
    }

    QByteArray m_path;
    QByteArray m_buffer;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_header = nullptr;
    lxw_format* m_plain = nullptr;
    lxw_format* m_date = nullptr;
};

// Values typed as date or date-time are taken without the time of day. Text must have the exact
// form: "2024-05-01" passes, "2024-5-1" fails the pattern, and "2023-02-30" passes the pattern but
// is no valid date.
std::optional<QDate> dateOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate();
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime().date();
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QString text = value.toString();
    if (!iso.match(text).hasMatch())
        return std::nullopt;
    const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // A workbook's dates start in 1900.
    if (!d.isValid() || d.year() < 1900)
        return std::nullopt;
    return d;
}

std::optional<double> numberOf(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        break;
    }
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// A value that does not fit its column's kind is written as text, so "N/A" in a number column is
// kept as it stands. Null gives an empty cell, not 0.
void writeCell(Workbook& book, int row, int column, const QVariant& value, CellKind kind)
{
    if (value.isNull() || !value.isValid())
        return book.blank(row, column);
    switch (kind) {
    case CellKind::Number:
        if (const auto n = numberOf(value))
            return book.number(row, column, *n);
        break;
    case CellKind::Date:
        if (const auto d = dateOf(value))
            return book.date(row, column, *d);
        break;
    case CellKind::Text:
        break;
    }
    book.text(row, column, value.toString());
}

} // namespace

QString workbookText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // XML 1.0 allows only tab, line feed and carriage return below 0x20, and neither 0xFFFE
        // nor 0xFFFF, so the others are escaped: character 1 becomes "_x0001_".
        const bool control = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF;
        if (control) {
            out += QStringLiteral("_x") + QString::number(uint(u), 16).toUpper().rightJustified(4, u'0') + u'_';
            continue;
        }
        // "_x" followed by four hex digits and "_" would be read as an escaped character.
        static const QRegularExpression escapeLike(QStringLiteral("^_x[0-9A-Fa-f]{4}_"));
        // Escaping the underscore keeps such text literal: "_x0041_" is stored as "_x005F_x0041_"
        // and reads back unchanged, where the bare form would read back as "A".
        if (u == u'_' && escapeLike.match(QStringView(text).mid(i, 7)).hasMatch()) {
            out += QStringLiteral("_x005F_");
            continue;
        }
        out += c;
    }
    // Measured after escaping, since an escape makes seven characters out of one. If the last unit
    // kept would be the first half of a surrogate pair, the cut moves to 32766.
    if (out.size() > kCellTextLimit) {
        qsizetype cut = kCellTextLimit;
        if (out.at(cut - 1).isHighSurrogate())
            --cut;
        out.truncate(cut);
    }
    return out;
}

bool ExportToExcel(const qm::Recordset& rs, const QString& path, const QList<CellKind>& kinds,
                   const ExportProgress& progress)
{
    const int rows = rs.recordCount();
    const int columns = rs.fieldCount();
    if (rows > kMaxExportRows)
        fail(qm::ErrorCode::WorkbookFailed, QStringLiteral("%1 rows are more than a sheet holds").arg(rows));
    const QFileInfo target(path);
    requireWritableTarget(target);

    // Placed in the target's own folder so that the rename stays within one file system. Until the
    // move succeeds, leaving the function removes the file.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        fail(qm::ErrorCode::FileWriteFailed,
             QStringLiteral("cannot write in %1: %2").arg(target.absolutePath(), temp.errorString()));
    const QString tempPath = temp.fileName();
    temp.close();

    {
        // The inner scope ends the workbook before the file is moved or removed, so the library
        // has let go of it by then.
        Workbook book(tempPath);
        for (int c = 0; c < columns; ++c)
            book.header(c, rs.fieldName(c));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c)
                writeCell(book, r + 1, c, rs.valueAt(r, c), c < kinds.size() ? kinds.at(c) : CellKind::Text);
            // With 2500 rows progress is called at 1000, 2000 and 2500; with no rows, not at all.
            if (progress && ((r + 1) % kProgressBatch == 0 || r + 1 == rows) && !progress(r + 1, rows))
                return false; // the temporary file goes with `temp`
        }
        // Needed on success: the destructor frees the workbook without writing it.
        book.close();
    }

    // A new file gets the usual mode; a replaced one keeps its own.
    const QFileDevice::Permissions mode =
        target.exists()
            ? QFile::permissions(path)
            : (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // QTemporaryFile creates its file for the owner alone, and the rename carries the mode along,
    // so it is set before the move.
    QFile::setPermissions(tempPath, mode);
    std::error_code ec;
    // Replaces an existing target, which QFile::rename would refuse.
    std::filesystem::rename(std::filesystem::path(tempPath.toStdU16String()),
                            std::filesystem::path(path.toStdU16String()), ec);
    if (ec)
        fail(qm::ErrorCode::FileWriteFailed,
             QStringLiteral("cannot put the workbook at %1: %2").arg(path, QString::fromStdString(ec.message())));
    // Comes after the move, so that until then a failure still removes the temporary file.
    temp.setAutoRemove(false);
    return true;
}

} // namespace qm
