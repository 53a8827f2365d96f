/*
 * Prints student registration forms on A4 pages, for the preview or a PDF. For each student the
 * stored record is read into a Form, laid out once without a painter to learn its page count, then
 * laid out again with one, so that the foot can name the total. Both passes run the same code and
 * must move the vertical position alike, or the count would be wrong. Page numbers start again at
 * 1 for each student, while all forms share one painter and one document. Forms are read and
 * dropped one at a time, which bounds the memory for long lists.
 */
#include "reports/RegistrationForm.h"
#include "reports/PrintPreview.h"
#include "reports/RegistrationStore.h"

#include "controls/Progress.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/FileReplace.h"
#include "data/Progress.h"
#include "domain/RecordKind.h"
#include "domain/SchoolYear.h"
#include "domain/ScoreNumbers.h"
#include "domain/Session.h"
#include "domain/StudentFields.h"
#include "session/LoadClassTree.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <optional>

namespace qm::reports {

namespace {

// A ruled table: column captions, relative widths and rows of texts.
struct Table
{
    QStringList headers;
    QList<double> widths;
    QList<QStringList> rows;
};

struct Section
{
    QString title;
    Table table;
};

// Everything one form shows, read in one go and dropped after its pages.
struct Form
{
    QStringList values; // the sixteen card values, in the card's order
    QByteArray photo;
    QString classPath;
    QList<Section> sections;
};

// The form of a student as printed: the tables of the stored rows.
std::optional<Form> readForm(qm::Connection& conn, const QString& stuId)
{
    // A student the store does not find has no form. paintRegistrationForms then skips the pages
    // but still counts the student as done.
    const std::optional<RegistrationRecord> stored = RegistrationStore(conn).read(stuId);
    if (!stored)
        return std::nullopt;
    Form form{stored->card, stored->photo, stored->classPath, {}};
    form.sections.append(
        {QStringLiteral("家庭成员"),
         {{"姓名", "性别", "与本人关系", "工作单位", "联系电话", "备注"}, {2, 1, 2, 4, 3, 4}, stored->family}});
    // One section per stored kind of record, in the store's order. The captions come from grid
    // entries 1 to 3, entry 0 being left out, so each row's texts must follow that order.
    for (const RegistrationRecord::Records& r : stored->records) {
        const qm::records::RecordKind& kind = *r.kind;
        form.sections.append({QString::fromUtf8(kind.recordName) + QStringLiteral("记录"),
                              {{QString::fromUtf8(kind.grid[1].caption), QString::fromUtf8(kind.grid[2].caption),
                                QString::fromUtf8(kind.grid[3].caption)},
                               {2, 4, 6},
                               r.rows}});
    }
    Table scores{
        {"学年", "学期", "德育分数", "德育比例", "智育分数", "智育比例", "体育分数", "体育比例", "合计", "名次"},
        {2.2, 1, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.5, 1},
        {}};
    const auto text = [](const QVariant& value) { return value.isNull() ? QString() : value.toString(); };
    // A score row needs at least eleven values: 0 and 1 make the school year, 2 is the term, 3 to
    // 8 are three pairs of score and share, 9 is the total and 10 the rank.
    for (const QVariantList& v : stored->scores) {
        QStringList cells{qm::schoolYearText(text(v.at(0)), text(v.at(1))), text(v.at(2))};
        // Positions 3, 5 and 7 are scores; 4, 6 and 8 are shares and take the percent sign.
        for (int c = 3; c < 9; ++c)
            cells << plainNumber(v.at(c)) + (c % 2 == 0 ? QStringLiteral("%") : QString());
        // The total as the cards show a stored number (the editor's four decimals are
        // for the box being worked out).
        cells << plainNumber(v.at(9));
        cells << plainNumber(v.at(10));
        scores.rows.append(cells);
    }
    form.sections.append({QStringLiteral("综合测评"), scores});
    return form;
}

// Lays one form out on pages; paints when a painter is given, else only counts.
class FormPages
{
public:
    // With a null painter the object only counts; `totalPages` is then never shown and may be 0.
    // `firstOfDocument` holds back the page break, because the device's first page is already open
    // when painting begins.
    FormPages(QPagedPaintDevice& device, QPainter* painter, int totalPages, bool firstOfDocument, int photoDpi)
        : m_device(device), m_painter(painter), m_total(totalPages), m_newPageDue(!firstOfDocument),
          m_photoDpi(photoDpi)
    {
        const double dpi = device.logicalDpiY();
        // Device units per millimetre. At 300 dpi this is about 11.81, so the side margin mm(15)
        // comes to about 177 units.
        m_mm = dpi / 25.4;
        const QRectF page(0, 0, device.width(), device.height());
        // The margins are kept here, because prepareDevice sets the device's own to zero.
        m_area = page.adjusted(mm(15), mm(12), -mm(15), -mm(12));
        m_body = QFont(registrationFontFamily(), 10, QFont::Normal);
        m_bold = QFont(registrationFontFamily(), 10, QFont::Bold);
        m_title = QFont(registrationFontFamily(), 18, QFont::Bold);
        m_small = QFont(registrationFontFamily(), 9, QFont::Normal);
        // Needed before any content is placed: bottom() subtracts it to keep the foot's band free.
        m_footerHeight = QFontMetricsF(m_small, &m_device).height() + mm(3);
        startPage();
    }

    // Complete only once form() has returned.
    int pages() const { return m_page; }

    void form(const Form& f)
    {
        heading(f);
        card(f);
        for (const Section& s : f.sections)
            section(s);
        // nextPage() writes the foot of each page it leaves, so only the last page's is left to do
        // here.
        footer();
    }

private:
    double mm(double v) const { return v * m_mm; }
    double bottom() const { return m_area.bottom() - m_footerHeight; }
    double pad() const { return mm(1.2); }

    void startPage()
    {
        // The counting pass must not touch the device, yet everything after this line happens in
        // both passes.
        if (m_painter && m_newPageDue)
            m_device.newPage();
        m_newPageDue = true;
        m_y = m_area.top();
    }

    void nextPage()
    {
        // The order matters: the foot needs the old page number and has to be drawn before the
        // device moves on.
        footer();
        ++m_page;
        startPage();
    }

    void footer()
    {
        if (!m_painter)
            return;
        m_painter->setFont(m_small);
        const QRectF line(m_area.left(), bottom() + mm(3), m_area.width(), m_footerHeight - mm(3));
        m_painter->drawText(line, Qt::AlignHCenter | Qt::AlignVCenter,
                            QStringLiteral("第 %1 页 共 %2 页").arg(m_page).arg(m_total));
        m_painter->drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                            QStringLiteral("打印日期：") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    }

    // Measures wrapped text with the device's own metrics, in a box too tall to limit it. Empty
    // text still counts as one line, and the width is held at 1 or more so that a narrow cell
    // cannot give an invalid box.
    double textHeight(const QFont& font, const QString& s, double width) const
    {
        const QFontMetricsF fm(font, &m_device);
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, width), 1e9), Qt::TextWordWrap, s);
        return std::max(r.height(), fm.height());
    }

    // Does not look for the end of the page; the caller makes sure there is room.
    void line(const QFont& font, const QString& s, Qt::Alignment align, double after)
    {
        const double h = textHeight(font, s, m_area.width());
        if (m_painter) {
            m_painter->setFont(font);
            m_painter->drawText(QRectF(m_area.left(), m_y, m_area.width(), h), align | Qt::TextWordWrap, s);
        }
        m_y += h + after;
    }

    void heading(const Form& f)
    {
        line(m_title, QStringLiteral("学生登记表"), Qt::AlignHCenter, mm(2));
        line(m_body, QString::fromLatin1(kClassRootText) + QStringLiteral("　") + f.classPath, Qt::AlignHCenter, mm(4));
    }

    // One ruled row of cells at m_y; a row taller than a page is cut at the page's end.
    double rowHeight(const QList<QPair<double, QString>>& cells, const QFont& font) const
    {
        // The tallest cell decides. The padding is taken off the width before measuring, since
        // row() wraps the text inside the same padding.
        double h = 0;
        for (const auto& [w, s] : cells)
            h = std::max(h, textHeight(font, s, w - 2 * pad()) + 2 * pad());
        // Without this limit an overlong row would not fit even on a fresh page and would run
        // through the foot.
        return std::min(h, bottom() - m_area.top());
    }

    // `cells` and `fonts` go together by index and must be equally long. The position moves down
    // by `h` with or without a painter.
    void row(double left, const QList<QPair<double, QString>>& cells, const QList<const QFont*>& fonts, double h,
             bool shaded)
    {
        if (m_painter) {
            double x = left;
            for (int i = 0; i < cells.size(); ++i) {
                const QRectF cell(x, m_y, cells[i].first, h);
                // Caption cells are known by the address of m_bold, so callers must pass pointers
                // to the members, not to copies of the fonts.
                if (shaded && fonts[i] == &m_bold)
                    m_painter->fillRect(cell, QColor(235, 235, 235));
                m_painter->setPen(QPen(Qt::black, mm(0.2)));
                m_painter->drawRect(cell);
                m_painter->setFont(*fonts[i]);
                m_painter->save();
                // Keeps the text of a row that was cut to page height inside its cell. The restore
                // lifts the clip again for the next cell.
                m_painter->setClipRect(cell);
                m_painter->drawText(cell.adjusted(pad(), pad(), -pad(), -pad()),
                                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, cells[i].second);
                m_painter->restore();
                x += cells[i].first;
            }
        }
        m_y += h;
    }

    void card(const Form& f)
    {
        const double photoW = mm(32), photoH = mm(42);
        const double width = m_area.width() - photoW;
        // Two pairs fill the width beside the photo exactly: 2 × (0.18 + 0.32) = 1.
        const double captionW = width * 0.18, valueW = width * 0.32;
        const double top = m_y;
        // Pairs of caption and value, two to a row; an address or a remark takes a row of its own.
        const auto wideField = [](int i) { return i == 11 || i == 15; };
        QList<QList<int>> rows;
        for (int i = 0; i < int(f.values.size()); ++i) {
            // A new row starts for a wide field, after a full pair and after a wide field. Sixteen
            // values give 0-1, 2-3, 4-5, 6-7, 8-9, 10, 11, 12-13, 14 and 15.
            if (wideField(i) || rows.isEmpty() || rows.last().size() == 2 || wideField(rows.last().first()))
                rows.append(QList<int>());
            rows.last().append(i);
        }
        for (const QList<int>& r : rows) {
            QList<QPair<double, QString>> cells;
            QList<const QFont*> fonts;
            const bool wide = wideField(r.first());
            for (int i : r) {
                cells.append({captionW, QString::fromUtf8(kStudentRowCaptions[size_t(i)])});
                fonts.append(&m_bold);
                cells.append({wide ? width - captionW : valueW, f.values.at(i)});
                fonts.append(&m_body);
            }
            // A lone normal field, such as 10 or 14, gets an empty pair beside it so that the
            // ruling reaches the photo.
            if (r.size() == 1 && !wide) {
                cells.append({captionW, QString()});
                fonts.append(&m_bold);
                cells.append({valueW, QString()});
                fonts.append(&m_body);
            }
            const double h = std::max(rowHeight(cells, m_body), mm(7));
            row(m_area.left(), cells, fonts, h, true);
        }
        // The photo at the top right, kept in proportion inside its box.
        const QRectF box(m_area.left() + width, top, photoW, std::max(photoH, 0.0));
        // The photo is decoded only when painting. Its box takes the same space either way, so the
        // count does not depend on it, and a missing or unreadable photo leaves the box empty.
        if (m_painter) {
            m_painter->setPen(QPen(Qt::black, mm(0.2)));
            m_painter->drawRect(box);
            QImage photo;
            if (!f.photo.isEmpty() && photo.loadFromData(f.photo)) {
                // No more pixels than the box holds at the photo resolution: a large
                // photo costs one box-sized image per page, not its full size.
                const QSize most = (QSizeF(photoW, box.height()) * (m_photoDpi / 25.4 / m_mm)).toSize();
                // At 150 dpi the 32 mm width allows 32 × 150 / 25.4, about 189 pixels. Smaller
                // photos keep their pixels and are only stretched when drawn.
                if (photo.width() > most.width() || photo.height() > most.height())
                    photo = photo.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                const QSizeF fit =
                    QSizeF(photo.size()).scaled(box.size() - QSizeF(2 * pad(), 2 * pad()), Qt::KeepAspectRatio);
                const QRectF at(box.center().x() - fit.width() / 2, box.center().y() - fit.height() / 2, fit.width(),
                                fit.height());
                m_painter->drawImage(at, photo);
            }
        }
        // The card ends below the photo or below its last row, whichever is lower.
        m_y = std::max(m_y, box.bottom()) + mm(5);
    }

    // Shares the full width by relative weights: the family table's weights add up to 16, so its
    // first column of 2 gets one eighth. Missing texts become empty cells, which lets a row hold
    // fewer texts than there are headers.
    QList<QPair<double, QString>> cellsOf(const Table& t, const QStringList& texts) const
    {
        double sum = 0;
        for (double w : t.widths)
            sum += w;
        QList<QPair<double, QString>> cells;
        for (int i = 0; i < int(t.headers.size()); ++i)
            cells.append({m_area.width() * t.widths.value(i) / sum, texts.value(i)});
        return cells;
    }

    void section(const Section& s)
    {
        const QList<QPair<double, QString>> header = cellsOf(s.table, s.table.headers);
        const double titleH = textHeight(m_bold, s.title, m_area.width()) + mm(1.5);
        const double headerH = rowHeight(header, m_bold);
        QList<const QFont*> headerFonts(header.size(), &m_bold);
        QList<const QFont*> bodyFonts(header.size(), &m_body);
        // An empty table gets one row with a placeholder in its first cell, so there is always a
        // first row to measure below.
        const QList<QStringList> rows =
            s.table.rows.isEmpty() ? QList<QStringList>{QStringList{QStringLiteral("（无）")}} : s.table.rows;
        const double firstH = rowHeight(cellsOf(s.table, rows.first()), m_body);
        // A title and its header never stand alone at the foot of a page.
        if (m_y + titleH + headerH + firstH > bottom())
            nextPage();
        line(m_bold, s.title, Qt::AlignLeft, mm(1.5));
        row(m_area.left(), header, headerFonts, headerH, true);
        for (const QStringList& texts : rows) {
            const QList<QPair<double, QString>> cells = cellsOf(s.table, texts);
            const double h = rowHeight(cells, m_body);
            // Tested before the row is drawn. The continued page repeats title and header, so its
            // rows can be read without turning back.
            if (m_y + h > bottom()) {
                nextPage();
                line(m_bold, s.title + QStringLiteral("（续）"), Qt::AlignLeft, mm(1.5));
                row(m_area.left(), header, headerFonts, headerH, true);
            }
            row(m_area.left(), cells, bodyFonts, h, false);
        }
        m_y += mm(4);
    }

    QPagedPaintDevice& m_device;
    QPainter* m_painter;
    int m_total;
    // False only until the document's first page has been started.
    bool m_newPageDue;
    int m_photoDpi;
    double m_mm = 1;
    QRectF m_area;
    QFont m_body, m_bold, m_title, m_small;
    double m_footerHeight = 0;
    double m_y = 0;
    int m_page = 1;
};

void prepareDevice(QPagedPaintDevice& device)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(QPageLayout::Portrait);
    device.setPageMargins(QMarginsF(0, 0, 0, 0));
}

} // namespace

QString registrationFontFamily()
{
    // Looked up once and kept for the program's life. The first installed name in the list wins;
    // if none is there, the first name is returned anyway and Qt picks a substitute. Grid tables
    // take their font from here too.
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "SimSun", "SimHei"})
            if (installed.contains(QLatin1String(name)))
                return QString::fromLatin1(name);
        return QStringLiteral("WenQuanYi Zen Hei");
    }();
    return family;
}

bool paintRegistrationForms(QPagedPaintDevice& device, const QStringList& students, const FormProgress& progress,
                            int photoDpi)
{
    qm::Connection& conn = qm::session::Conn();
    QPainter painter;
    bool first = true;
    int done = 0;
    for (const QString& stuId : students) {
        if (const std::optional<Form> form = readForm(conn, stuId)) {
            // The count uses the same device, `first` flag and photo resolution as the painting,
            // so the layout comes out the same.
            FormPages count(device, nullptr, 0, first, photoDpi);
            count.form(*form);
            // The painter starts with the first form found. If no student has one, the device
            // stays unpainted, which writeRegistrationPdf notices by its file position.
            if (!painter.isActive() && !painter.begin(&device))
                throw qm::Error(qm::ErrorCode::FileWriteFailed,
                                QStringLiteral("the printer or PDF cannot be painted on"));
            FormPages pages(device, &painter, count.pages(), first, photoDpi);
            pages.form(*form);
            // Cleared only after a painted form, so missing students at the head of the list do
            // not cause a blank first page.
            first = false;
        }
        // Asked after each student, with or without a form, so the number reaches the list's size.
        // After a stop the finished pages remain on the device, and dropping them is the caller's
        // part.
        if (progress && !progress(++done)) {
            if (painter.isActive())
                painter.end();
            return false;
        }
    }
    if (painter.isActive())
        painter.end();
    return true;
}

bool writeRegistrationPdf(const QString& path, const QStringList& students, qm::ProgressSink* sink)
{
    qm::FileReplace out(path);
    QIODevice& file = out.device();
    {
        qm::Progress progress(sink, QStringLiteral("正在生成学生登记表…"), students.size(), 1);
        QPdfWriter pdf(&file);
        pdf.setResolution(300);
        pdf.setTitle(QStringLiteral("学生登记表"));
        pdf.setCreator(QStringLiteral("Quillmere"));
        prepareDevice(pdf);
        // Returning here skips the commit, so a stopped run does not replace the target.
        if (!paintRegistrationForms(pdf, students, [&](int done) { return progress.advance(done); }))
            return false; // the temporary file goes with `out`
    }
    // The PDF writer does not report its device's failures: a file that took no
    // bytes is refused here, one that lost some is refused by the commit.
    if (file.pos() == 0)
        throw qm::Error(qm::ErrorCode::FileWriteFailed, QStringLiteral("nothing was written to %1").arg(path));
    out.commit();
    return true;
}

namespace {

// The one progress dialog, for more than a few students.
qm::ProgressSink* progressOf(qm::ui::ProgressDialog& dialog, qsizetype students)
{
    // Three students give null, four give the dialog.
    return students > 3 ? &dialog : nullptr;
}

} // namespace

// Unlike the grid's preview, nothing is read beforehand: each repaint and each PDF reads the
// students again, so they show the records as stored at that moment.
void previewRegistrationForms(QWidget* parent, const QStringList& students)
{
    QPrinter printer(QPrinter::HighResolution);
    prepareDevice(printer);
    showPrintPreview(parent, printer,
                     {QStringLiteral("学生登记表"), QString(), QStringLiteral("学生登记表.pdf"),
                      [&](QPrinter& p, qm::ui::ProgressDialog& dialog) {
                          qm::Progress progress(progressOf(dialog, students.size()),
                                                QStringLiteral("正在生成学生登记表…"), students.size(), 1);
                          // The preview keeps every page in memory: photos at screen rather than print
                          // resolution.
                          paintRegistrationForms(
                              p, students, [&](int done) { return progress.advance(done); }, 150);
                      },
                      [&](const QString& path, qm::ui::ProgressDialog& dialog) {
                          // Passes no photo resolution, so the PDF uses the default one, not the
                          // preview's 150.
                          return writeRegistrationPdf(path, students, progressOf(dialog, students.size()));
                      }});
}

} // namespace qm::reports
