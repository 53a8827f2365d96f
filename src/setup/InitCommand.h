#pragma once

class QTextStream;

namespace qm::setup {

struct Invocation;

// quillmere-db init: creates the schema and the user Admin in one transaction.
int runInit(const Invocation& inv, QTextStream& out);

} // namespace qm::setup
