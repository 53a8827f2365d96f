#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace qm {
class ProgressSink;
}

// 学生登记表: a student's whole record on A4 pages — the card with the photo, the
// family members, the prizes, punishments and certifications, and the evaluations —
// for printing and for PDF. Each student starts on a page of their own; a record
// that does not fit flows onto following pages with the table's header repeated.
// Pages are numbered per student ("第 1 页 共 2 页") and carry the date printed.
namespace qm::reports {

// Called after each student with the number done so far; false cancels.
using FormProgress = std::function<bool(int done)>;

// Paints the forms of the students (by StuID, in this order) onto `device`, which
// must be set to A4 portrait and not yet painted on. Students that no longer exist
// are left out. Photos are drawn with at most `photoDpi` pixels per inch of their
// box. False when cancelled. Raises qm::Error.
bool paintRegistrationForms(QPagedPaintDevice& device, const QStringList& students, const FormProgress& progress = {},
                            int photoDpi = 300);

// Writes the forms as a PDF file through a qm::FileReplace: a failure or a cancel
// leaves no partial file and an existing file as it was; a file the PDF writer
// could not write whole (a full disk) is a failure, never a broken PDF in place of
// the old one. `progress` hears of the students done. False when cancelled. Raises
// qm::Error (FileWriteFailed: a path that cannot take the file, a read-only file,
// a failed write).
bool writeRegistrationPdf(const QString& path, const QStringList& students, qm::ProgressSink* progress = nullptr);

// The print preview of the forms, with printing and 导出PDF…; the progress dialog
// with 取消 for more than a few students. Errors are shown as the standard message.
void previewRegistrationForms(QWidget* parent, const QStringList& students);

// The font the forms are printed in: a TrueType CJK font, whose text a PDF reader
// gives back exactly (the screen's OpenType CJK font does not survive in a PDF's
// text layer).
QString registrationFontFamily();

} // namespace qm::reports
