#pragma once

#include "domain/Fields.h"

#include <array>

namespace qm {

// The columns of an archive entry with the browser's detail box and the editor's
// box of each. The document (Doc, DocName) is handled by the browser alone.
inline constexpr std::array<Field, 6> kArchiveFields{{
    {"ArcNo", "txtArcNo", "txtArcNo", FieldKind::Text},
    {"ArcName", "txtArcName", "txtArcName", FieldKind::Text},
    {"Keyword", "txtKeyword", "txtKeyword", FieldKind::Text},
    {"ArcDate", "txtDate", "DtDate", FieldKind::Date},
    {"Content", "txtContent", "txtContent", FieldKind::Text},
    {"Memo", "txtMemo", "txtMemo", FieldKind::Text},
}};

} // namespace qm
