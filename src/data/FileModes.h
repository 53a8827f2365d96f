#pragma once

#include <QString>

// Files of ours that hold records or their traces (the SQLite database with its
// -wal and -shm files, the log) are for the user alone: 0600, in folders of 0700.
// Each is created so and narrowed again on every start, for files that an older
// copy of the program, a restore or a hand-made copy left readable by others.
// Files the user saves (exports, downloaded documents) keep the user's umask: the
// process umask is left alone. Nothing happens on systems without Unix permissions.
namespace qm::files {

// Limits an existing file to the user's reading and writing (0600); nothing when it
// does not exist or belongs to another user.
void makePrivate(const QString& file);

// Creates `folder` with its missing parents, each created one for the user alone
// (0700), and narrows the user's data folder when `folder` lies in it (see
// protectDataFolder). False when the folder cannot be created.
bool makePrivateFolder(const QString& folder);

// Limits the user's data folder (Data Source ".") to the user (0700) when `path` is
// that folder or lies in it. Other existing folders, such as a shared one that an
// administrator named, keep their modes.
void protectDataFolder(const QString& path);

// The SQLite database `file`: the file and those of its -wal, -shm and -journal
// files that exist are limited to the user (SQLite creates the others with the
// database file's mode), and the data folder when the file lies in it.
void makeDatabasePrivate(const QString& file);

// Whether this process may write the file `path` (its effective user and groups).
// Also false on a read-only file system and for an immutable file, which bind root too.
bool canWrite(const QString& path);

// Whether this process may create and remove files in `folder`.
bool canCreateIn(const QString& folder);

} // namespace qm::files
