#pragma once

class QTextStream;

namespace qm::setup {

struct Invocation;

// quillmere-db upgrade: brings a prepared database of an older schema version to the
// current one in one transaction; the current version is left alone (0), a newer one
// or an unprepared database is refused (1) with nothing changed.
int runUpgrade(QTextStream& out);

// quillmere-db changelog --prune-before yyyy-mm-dd: removes the change log's entries
// made before that local day, logged as one entry of its own.
int runChangelog(const Invocation& inv, QTextStream& out);

} // namespace qm::setup
