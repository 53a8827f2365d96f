#pragma once

#include "domain/Fields.h"

#include <array>

namespace qm {

// The columns of an evaluation with the browser's card box, the editor's box and the
// caption of each. The total follows the six score and weight boxes, so that loading a stored
// evaluation into the editor leaves the stored total on show, not a recomputed one.
inline constexpr std::array<Field, 10> kScoreFields{{
    {"SDate", "txtDate", "DtDate", FieldKind::Date, "测评日期"},
    {"SMoral", "txtSMoral", "txtSMoral", FieldKind::Number, "德育分数"},
    {"SMoralPer", "txtSMoralPer", "txtSMoralPer", FieldKind::Number, "德育所占比例"},
    {"SMind", "txtSMind", "txtSMind", FieldKind::Number, "智育分数"},
    {"SMindPer", "txtSMindPer", "txtSMindPer", FieldKind::Number, "智育所占比例"},
    {"SGmy", "txtSGmy", "txtSGmy", FieldKind::Number, "体育分数"},
    {"SGmyPer", "txtSGmyPer", "txtSGmyPer", FieldKind::Number, "体育所占比例"},
    {"STotal", "txtSTotal", "txtSTotal", FieldKind::Number, "合计"},
    {"SOrder", "txtSOrder", "txtSOrder", FieldKind::Whole, "名次"},
    {"SMemo", "txtMemo", "txtMemo", FieldKind::Text, "备注"},
}};

} // namespace qm
