/*
 * Describes prizes, punishments and grades as constant data, so that one set of windows can serve
 * all three. The initialisers are positional and must follow the member order of RecordKind. Grid
 * slot 1 has to stay the date and slots 2 and 3 the texts.
 */
#include "domain/RecordKind.h"

namespace qm::records {

const RecordKind kPrizeKind{
    "FrmPrize",
    "学生奖励管理",
    "奖励",
    "Prize",
    "rsPrize",
    {{{"学生姓名", "StuName", 960},
      {"奖励日期", "PDate", 1050},
      {"奖励原因", "PReason", 1560},
      {"详细说明", "PDetail", 2820}}},
    "FrmPrizeUpdate",
    "编辑奖励信息",
    8430,
    5250,
    {{{"txtReason", true}, {"txtDetail", true}}},
};

const RecordKind kPunishKind{
    "FrmPunish",
    "学生惩罚管理",
    "惩罚",
    "Punish",
    "rsPunish",
    {{{"学生姓名", "StuName", 960},
      {"惩罚日期", "PDate", 1050},
      {"惩罚原因", "PReason", 1560},
      {"详细说明", "PDetail", 2820}}},
    "FrmPunishUpdate",
    "编辑惩罚信息",
    8430,
    5250,
    {{{"txtReason", true}, {"txtDetail", true}}},
};

// textColumn(0) gives "GName" here and textColumn(1) "GMemo", matching the order of the text
// boxes.
const RecordKind kGradeKind{
    "FrmGrade",
    "学生考级管理",
    "考工考级",
    "Grade",
    "rsGrade",
    {{{"学生姓名", "StuName", 960},
      {"通过日期", "GDate", 1050},
      {"考工考级名称", "GName", 2715},
      {"备注", "GMemo", 1635}}},
    "FrmGradeUpdate",
    "编辑考级信息",
    8430,
    4230,
    {{{"txtName", false}, {"txtMemo", true}}},
};

} // namespace qm::records
