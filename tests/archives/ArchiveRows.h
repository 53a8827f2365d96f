#pragma once

// The archive entries that the store and window suites share, on the small college:
// two entries under the root (no document), one under the department 计算机系, two
// under 软件1班 ("C-1" with a document of 0 bytes, "C-2" with every value filled and
// a document of three bytes), none under 软件2班 and 空系.

#include "support/College.h"

#include <QByteArray>
#include <QVariant>

namespace qmtest {

// An entry with a number and a name only (no document).
inline void putArchiveEntry(College& college, const char* id, const char* classId, const char* no, const char* name)
{
    college.insert("Archives", {{"ID", id},
                                {"ClassID", classId},
                                {"ArcNo", no},
                                {"ArcName", name},
                                {"Doc", QVariant(QMetaType(QMetaType::QByteArray))}});
}

inline void putArchives(College& college)
{
    putArchiveEntry(college, "r2", "0", "R-2", "规定乙");
    putArchiveEntry(college, "r1", "0", "R-1", "规定甲");
    putArchiveEntry(college, "d1a", "d1", "D-1", "系档案");
    college.insert("Archives", {{"ID", "c1b"},
                                {"ClassID", "c1"},
                                {"ArcNo", "C-2"},
                                {"ArcName", "班会记录"},
                                {"Keyword", "班会"},
                                {"ArcDate", "2024-03-05"},
                                {"Content", "第一行\n第二行"},
                                {"Memo", "备注"},
                                {"Doc", QByteArray("abc")},
                                {"DocName", "记录 一.doc"}});
    college.insert("Archives", {{"ID", "c1a"},
                                {"ClassID", "c1"},
                                {"ArcNo", "C-1"},
                                {"ArcName", "学生名单"},
                                {"Doc", QByteArray("")},
                                {"DocName", "空.doc"}});
}

} // namespace qmtest
