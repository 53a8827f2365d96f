#pragma once

#include "data/Error.h"

#include <QString>

#include <memory>

class QIODevice;

namespace qm {

// A file the program saves (a workbook, a PDF, a downloaded document), written so
// that the target is either what it was or the whole new file, never a part of it.
//
// The bytes go to a temporary file in the target's folder (".<name>.XXXXXX.part",
// at most 213 bytes long whatever the target's name). commit() checks every write,
// the flush, fsync and the close, and only then renames the temporary file over
// the target in one atomic step; the old target is never removed first. A failure,
// a cancel() or destruction without commit() removes the temporary file and leaves
// the target exactly as it was. A save holds a lock on its temporary file until the
// rename and removes the ones in its folder that a killed save left (unlocked and a
// minute old).
//
// The target:
// - a missing file is created with the user's usual mode (0666 less the umask);
// - a regular file is replaced and its permission bits kept; one that this process
//   may not write, or whose owner may not (0444), is refused rather than replaced
//   behind the user's back;
// - a symbolic link is replaced by the new file; what it points to is never written.
//   A link planted where the user chose to save would otherwise steer the bytes
//   into any file the user may write (and a rename cannot follow a link anyway);
// - a device, pipe or other special file cannot be replaced and is written in place,
//   as it is (nothing can be taken back there);
// - a folder, a missing or unwritable folder, or a name that is no file's is refused.
// A refused target raises qm::Error(`refused`) from the constructor.
class FileReplace final
{
public:
    explicit FileReplace(const QString& target, ErrorCode refused = ErrorCode::FileWriteFailed);
    // Without commit(): the temporary file goes, the target stays as it was.
    ~FileReplace();
    FileReplace(const FileReplace&) = delete;
    FileReplace& operator=(const FileReplace&) = delete;

    // The target as given.
    const QString& target() const { return m_target; }
    // True when the target is a special file written in place.
    bool inPlace() const { return m_temp.isEmpty(); }

    // The file to write, open for writing. A write that fails returns -1 as usual and
    // is remembered, so that commit() fails even when the caller (a library) did not
    // look. Raises qm::Error(`refused`) when a special target cannot be opened.
    QIODevice& device();
    // The file for a library that opens and writes a file by its name (libxlsxwriter):
    // the temporary file, or the target when it is written in place. Use either this
    // or device(), not both.
    QString path() const { return inPlace() ? m_target : m_temp; }

    // Checks what was written, makes it durable and puts it in place. Raises
    // qm::Error(FileWriteFailed) when anything failed; the target is then as it was.
    void commit();
    // For a caller that saw a write to device() fail: drops what was written and raises
    // qm::Error(FileWriteFailed) with the system's reason for the failure (the
    // device's own error text may be only "Unknown error").
    [[noreturn]] void writeFailed();
    // Drops what was written; the target stays as it was (the destructor does the same).
    void cancel() noexcept;

private:
    class CheckedFile;
    [[noreturn]] void fail(const QString& detail);

    QString m_target;
    QString m_temp; // empty when written in place
    ErrorCode m_refused;
    int m_fd = -1; // the temporary file, open from its creation to the commit
    std::unique_ptr<CheckedFile> m_file;
    bool m_finished = false;
};

} // namespace qm
