#pragma once

class QTextStream;

namespace qm::setup {

struct Invocation;

// quillmere-db demo: adds the demo data set to a prepared database that holds no data yet.
int runDemo(const Invocation& inv, QTextStream& out);

} // namespace qm::setup
