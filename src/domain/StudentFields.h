#pragma once

#include "domain/Fields.h"

#include <QStringList>

#include <array>
#include <span>

namespace qm {

// The student's columns in the card's order, with the card's value label and the
// student editor's box for each. The last two (the class's parent and the class)
// are read with the student in the combined query and shown on its card only.
inline constexpr std::array<Field, 18> kStudentFields{{
    {"StuNo", "Lbl_StuNo", "txtStuNo"},
    {"StuName", "Lbl_StuName", "txtStuName"},
    {"Sex", "Lbl_Sex", "CboSex"},
    {"Birth", "Lbl_Birth", "DtBirth", FieldKind::Date},
    {"Political_Party", "Lbl_Political_Party", "txtPolitical_Party"},
    {"Family_Place", "Lbl_Family_Place", "txtFamily_Place"},
    {"Nationality", "Lbl_Nationality", "txtNationality"},
    {"Id_Card", "Lbl_Id_Card", "txtId_Card"},
    {"DormRoom", "Lbl_DormRoom", "txtDormRoom"},
    {"DormRoom_phone", "Lbl_DormPhone", "txtDormRoomPhone"},
    {"Mobile", "Lbl_Mobile", "txtMobile"},
    {"Address", "Lbl_Address", "txtAddress"},
    {"PostCard", "Lbl_PostCard", "txtPostCard"},
    {"Family_Phone", "Lbl_Family_Phone", "txtFamilyPhone"},
    {"Duty", "Lbl_Duty", "txtDuty"},
    {"Memo", "Lbl_Memo", "txtMemo"},
    {"Department", "Lbl_Department", nullptr},
    {"ClassName", "Lbl_Class", nullptr},
}};

// The sixteen fields of the student's own row (the card of the student window, the editor).
inline constexpr std::span<const Field> kStudentRowFields{kStudentFields.data(), 16};

// The card's captions of those sixteen fields, in the same order.
inline constexpr std::array<const char*, 16> kStudentRowCaptions{
    "学号",   "姓名",     "性别",     "出生日期", "政治面貌", "籍贯",     "民族",     "身份证号",
    "宿舍号", "宿舍电话", "移动电话", "家庭地址", "邮政编码", "家庭电话", "担任职务", "备注"};

// The choices of every sex box: 男, 女.
inline QStringList sexChoices()
{
    return {QStringLiteral("男"), QStringLiteral("女")};
}

} // namespace qm
