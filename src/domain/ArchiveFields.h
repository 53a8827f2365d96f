#pragma once

#include "domain/Fields.h"

#include <array>

namespace qm {

// The columns of an archive entry with the browser's detail box, the editor's box and
// the caption of each (spaced out to the card's width). The document (Doc, DocName) is handled by the browser alone.
inline constexpr std::array<Field, 6> kArchiveFields{{
    {"ArcNo", "txtArcNo", "txtArcNo", FieldKind::Text, "档案编号"},
    {"ArcName", "txtArcName", "txtArcName", FieldKind::Text, "档案名称"},
    {"Keyword", "txtKeyword", "txtKeyword", FieldKind::Text, "关 键 字"},
    {"ArcDate", "txtDate", "DtDate", FieldKind::Date, "制定日期"},
    {"Content", "txtContent", "txtContent", FieldKind::Text, "主要内容"},
    {"Memo", "txtMemo", "txtMemo", FieldKind::Text, "备    注"},
}};

} // namespace qm
