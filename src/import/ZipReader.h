#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qm::importing {

// The entries of a zip archive (an .xlsx workbook), read whole with minizip.
// Refuses what is no zip, a cut-off or damaged archive and an entry that expands
// beyond `entryLimit` bytes (a zip bomb): each raises SourceError with the reason.
class ZipReader final
{
public:
    static constexpr qint64 kDefaultEntryLimit = 256LL * 1024 * 1024;
    static constexpr qint64 kDefaultTotalLimit = 512LL * 1024 * 1024;

    explicit ZipReader(const QString& path, qint64 entryLimit = kDefaultEntryLimit,
                       qint64 totalLimit = kDefaultTotalLimit);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    QStringList names() const { return m_names; }
    bool contains(const QString& name) const { return m_names.contains(name); }
    // The entry's bytes; raises SourceError when it is missing and `required`, or
    // damaged; an optional missing entry reads empty.
    QByteArray read(const QString& name, bool required = true);

private:
    void* m_zip = nullptr;
    QStringList m_names;
    qint64 m_entryLimit;
    qint64 m_totalLimit;
    qint64 m_readSoFar = 0;
};

} // namespace qm::importing
