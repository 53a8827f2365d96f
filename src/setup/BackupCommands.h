#pragma once

class QTextStream;

namespace qm::setup {

struct Invocation;

// quillmere-db backup FILE: a backup of the configured database.
int runBackup(const Invocation& inv, QTextStream& out);
// quillmere-db restore FILE [--replace]: a backup into the configured database.
int runRestore(const Invocation& inv, QTextStream& out);
// quillmere-db copy --to-settings FILE [--replace]: the configured database into
// the one another settings file names.
int runCopy(const Invocation& inv, QTextStream& out);
// quillmere-db compact: gives the free space of the SQLite file back to the disk.
int runCompact(QTextStream& out);

} // namespace qm::setup
