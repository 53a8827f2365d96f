/*
 * Looks up a caption by choosing the constant table that describes the database table and scanning
 * it for the column. Students pair two parallel arrays by index, family, score and archive columns
 * carry the caption in their own Field rows, and prizes, punishments and grades are searched
 * through their grids. A match passes through shown(), and a miss gives an empty string.
 */
#include "domain/FieldCaptions.h"

#include "domain/ArchiveFields.h"
#include "domain/FamilyFields.h"
#include "domain/RecordKind.h"
#include "domain/ScoreFields.h"
#include "domain/StudentFields.h"

#include <span>

namespace qm {

// Compares lengths only: the two arrays are paired by index, so their order must be kept in step
// by hand.
static_assert(kStudentRowCaptions.size() == kStudentRowFields.size(), "a caption for each of the student's fields");

namespace {

bool same(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

QString shown(const char* caption)
{
    QString text = QString::fromUtf8(caption);
    // "关 键 字" becomes "关键字"; the ideographic space U+3000 goes too.
    text.remove(u' ');
    text.remove(u'\u3000');
    return text;
}

QString captionIn(std::span<const Field> fields, QStringView column)
{
    for (const Field& f : fields)
        if (f.caption && same(column, f.column))
            return shown(f.caption);
    return {};
}

} // namespace

QString fieldCaption(QStringView table, QStringView column)
{
    if (same(table, "students")) {
        for (std::size_t i = 0; i < kStudentRowCaptions.size(); ++i)
            if (same(column, kStudentRowFields[i].column))
                return shown(kStudentRowCaptions[i]);
        return {};
    }
    if (same(table, "Family"))
        return captionIn(kFamilyFields, column);
    if (same(table, "Score"))
        return captionIn(kScoreFields, column);
    if (same(table, "Archives"))
        return captionIn(kArchiveFields, column);
    for (const records::RecordKind* kind : {&records::kPrizeKind, &records::kPunishKind, &records::kGradeKind}) {
        if (!same(table, kind->table))
            continue;
        for (const records::RecordKind::Column& c : kind->grid)
            if (same(column, c.field))
                return shown(c.caption);
        return {};
    }
    return {};
}

} // namespace qm
