#pragma once

#include "domain/Fields.h"

#include <array>

namespace qm {

// The columns of an evaluation with the browser's card box and the editor's box of
// each. The total follows the six score and weight boxes, so that loading a stored
// evaluation into the editor leaves the stored total on show, not a recomputed one.
inline constexpr std::array<Field, 10> kScoreFields{{
    {"SDate", "txtDate", "DtDate", FieldKind::Date},
    {"SMoral", "txtSMoral", "txtSMoral", FieldKind::Number},
    {"SMoralPer", "txtSMoralPer", "txtSMoralPer", FieldKind::Number},
    {"SMind", "txtSMind", "txtSMind", FieldKind::Number},
    {"SMindPer", "txtSMindPer", "txtSMindPer", FieldKind::Number},
    {"SGmy", "txtSGmy", "txtSGmy", FieldKind::Number},
    {"SGmyPer", "txtSGmyPer", "txtSGmyPer", FieldKind::Number},
    {"STotal", "txtSTotal", "txtSTotal", FieldKind::Number},
    {"SOrder", "txtSOrder", "txtSOrder", FieldKind::Whole},
    {"SMemo", "txtMemo", "txtMemo", FieldKind::Text},
}};

} // namespace qm
