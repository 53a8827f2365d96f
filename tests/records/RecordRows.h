#pragma once

// The records that the store and window suites share, on the small college, for
// each kind: three for s9 (January with a second text, one undated, May), one for
// s10 (September) and one whose student is gone ("nobody").

#include "domain/RecordKind.h"
#include "support/College.h"

#include <QString>
#include <QVariant>

namespace qmtest {

// The records of `kind`, each ID `idPrefix` followed by s9a, s9b, s9c, s10a, ghost.
inline void putRecords(College& college, const qm::records::RecordKind& kind, const QString& idPrefix = {})
{
    const auto record = [&](const char* id, const char* stu, const QVariant& date, const char* text,
                            const QVariant& second = {}) {
        college.insert(kind.table, {{"ID", idPrefix + id},
                                    {"StuID", stu},
                                    {kind.dateColumn(), date},
                                    {kind.textColumn(0), text},
                                    {kind.textColumn(1), second}});
    };
    record("s9a", "s9", "2024-01-01", "一月", "甲");
    record("s9b", "s9", QVariant(), "无日期");
    record("s9c", "s9", "2024-05-01", "五月");
    record("s10a", "s10", "2023-09-01", "九月");
    record("ghost", "nobody", "2024-02-02", "无主");
}

} // namespace qmtest
