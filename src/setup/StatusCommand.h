#pragma once

class QTextStream;

namespace qm::setup {

// quillmere-db status: 0 "已准备", 3 "数据库未准备" (missing file, no tables),
// Failure with 2 on any other connection failure or an incomplete set of tables.
int runStatus(QTextStream& out);

} // namespace qm::setup
