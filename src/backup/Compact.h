#pragma once

#include <QtGlobal>

namespace qm {
class Connection;
class ProgressSink;
} // namespace qm

namespace qm::backup {

struct CompactResult
{
    qint64 bytesBefore = 0;
    qint64 bytesAfter = 0;
};

// Rebuilds the SQLite database on `conn` without its free pages (VACUUM) and gives
// the space back to the disk, and turns on incremental vacuum so that the space of
// later large deletes can be given back without a rebuild. Runs beside other
// connections: it takes the write lock like any save (waiting for one in progress),
// readers keep reading their snapshot meanwhile. Progress is the rebuilt size; a
// cancel (qm::Cancelled) leaves the file as it was. SQLite only.
CompactResult compactDatabase(Connection& conn, ProgressSink* progress = nullptr);

// Gives back the free space of the SQLite database on `conn` when it is large (at
// least 16 MiB and a quarter of the file, as after deleting a large document):
// incremental vacuum when the file allows it, otherwise compactDatabase. Returns
// the bytes given back (0 when nothing was worth it).
qint64 reclaimSpace(Connection& conn);

} // namespace qm::backup
