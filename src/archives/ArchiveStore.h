#pragma once

#include "data/BinaryTransfer.h"
#include "data/Error.h"
#include "data/RowChange.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <variant>

namespace qm {

class Connection;
class ProgressSink;

// An entry of an archive list.
struct ArchiveListEntry
{
    QString id;
    QString arcNo;
    QString arcName;

    friend bool operator==(const ArchiveListEntry&, const ArchiveListEntry&) = default;
};

// An entry as its card shows it: the values of kArchiveFields by column, and
// whether it holds a document (one byte at least: a document of no bytes would
// give nothing to download).
struct ArchiveCard
{
    QVariantMap values;
    bool hasDocument = false;
};

// An entry as it was stored: its identifier, the node it is filed under and the
// values of kArchiveFields by column.
struct ArchiveEntry
{
    QString id;
    QString classId;
    QVariantMap values;
};

// The name and size of an entry's document, read before it is downloaded.
struct ArchiveDocumentInfo
{
    QString name;
    qint64 size = 0;
};

// The class archives: entries filed under a node of the class tree, each with an
// attached document kept whole in the table. The archive number (档案编号) is unique
// over the whole table without regard to letter case, whatever node an entry is
// filed under. Every failure is raised as qm::Error; an entry or node another user
// has deleted is qm::Error(RowNotFound).
class ArchiveStore final
{
public:
    explicit ArchiveStore(Connection& conn) : m_conn(conn) {}

    // The entries filed under exactly `classId` ("0" for the root), in the pinyin
    // order of their numbers.
    QList<ArchiveListEntry> entriesUnder(const QString& classId);
    // The statement of the same entries with the six fields of kArchiveFields, in the
    // same order, the class identifier its parameter: for printing and exporting the list.
    QString entriesUnderSql() const;

    // The entry's card; none when another user has deleted it.
    std::optional<ArchiveCard> card(const QString& arcId);
    // The values of kArchiveFields by column, for the editor; RowNotFound when gone.
    QVariantMap values(const QString& arcId);

    // Files a new entry under `classId` ("0" for the root) with `values` (the
    // columns of kArchiveFields, texts as typed; a missing one is null, another
    // column raises UnknownField and nothing is stored). A number held by another entry
    // refuses it; a node another user has deleted raises RowNotFound, and the node
    // stays until the entry is stored. The entry has no document.
    std::variant<ArchiveEntry, Taken> add(const QString& classId, const QVariantMap& values);
    // Changes the entry's values; a number held by another entry refuses it (its own
    // in other letters is saved). Its node and document stay.
    std::variant<ArchiveEntry, Taken> change(const QString& arcId, const QVariantMap& values);
    // The same, provided the entry still holds `shown` (its values as values() handed
    // them to the editor): Changed when another user changed one of them since, and
    // nothing is written; the two-argument change() then writes all the same.
    std::variant<ArchiveEntry, Taken, Changed> change(const QString& arcId, const QVariantMap& values,
                                                      const QVariantMap& shown);
    // Deletes the entry with its document (nothing when it is gone already).
    void remove(const QString& arcId);

    // Stores the file at `path` as the entry's document under the name `docName`, in
    // one row write; the old document is not read. NoContent (a missing or empty
    // file) and Cancelled change nothing. RowNotFound when the entry is gone.
    TransferResult upload(const QString& arcId, const QString& path, const QString& docName,
                          ProgressSink* progress = nullptr);
    // The document's name and size; RowNotFound when the entry is gone or holds no
    // document of one byte at least.
    ArchiveDocumentInfo document(const QString& arcId);
    // Writes the document into the file at `path` (which keeps what it held unless
    // the copy completes): Done or Cancelled. RowNotFound when the entry or its
    // document is gone.
    TransferResult download(const QString& arcId, const QString& path, ProgressSink* progress = nullptr);

private:
    // The write of change(), inside its transaction.
    std::variant<ArchiveEntry, Taken> write(const QString& arcId, const QVariantMap& values);

    Connection& m_conn;
};

} // namespace qm
