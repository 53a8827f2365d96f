#pragma once

#include "domain/Fields.h"

#include <array>

namespace qm {

// The columns of a family member a user edits, with the editor's box and the caption
// of each (the student window's family grid shows them under the same captions).
inline constexpr std::array<Field, 6> kFamilyFields{{
    {"Name", nullptr, "txtName", FieldKind::Text, "姓名"},
    {"Sex", nullptr, "CboSex", FieldKind::Text, "性别"},
    {"Relationship", nullptr, "txtRelation", FieldKind::Text, "与本人关系"},
    {"Phone", nullptr, "txtPhone", FieldKind::Text, "联系电话"},
    {"WorkingOrg", nullptr, "txtWorkingOrg", FieldKind::Text, "工作单位"},
    {"Memo", nullptr, "txtMemo", FieldKind::Text, "备注"},
}};

} // namespace qm
