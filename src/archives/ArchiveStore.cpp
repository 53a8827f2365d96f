#include "archives/ArchiveStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/RowStatements.h"
#include "data/RowValues.h"
#include "data/Transaction.h"
#include "domain/ArchiveFields.h"

#include <QSqlQuery>
#include <QStringList>

namespace qm {

namespace {

const QString kArchives = QStringLiteral("Archives");
const QString kId = QStringLiteral("ID");
const QString kClassId = QStringLiteral("ClassID");
const QString kArcNo = QStringLiteral("ArcNo");
const QString kDoc = QStringLiteral("Doc");
const QString kRootId = QStringLiteral("0");

// `values` under the columns of kArchiveFields, each of them (a missing one is
// null); another name raises UnknownField.
QVariantMap fieldValues(const QVariantMap& values)
{
    const QStringList columns = columnsOf(kArchiveFields);
    const QVariantMap given = knownValues(kArchives, values, columns);
    QVariantMap out;
    for (const QString& column : columns)
        out.insert(column, given.value(column));
    return out;
}

Error gone(const QString& arcId, const char* what)
{
    return Error(ErrorCode::RowNotFound, QStringLiteral("archive %1: %2").arg(arcId, QLatin1String(what)));
}

} // namespace

QString ArchiveStore::entriesUnderSql() const
{
    QStringList columns;
    for (const Field& f : kArchiveFields)
        columns << QLatin1String(f.column);
    return QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM Archives WHERE ClassID = ? ORDER BY ") + m_conn.orderByText(kArcNo);
}

QList<ArchiveListEntry> ArchiveStore::entriesUnder(const QString& classId)
{
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT ID, ArcNo, ArcName FROM Archives WHERE ClassID = ? ORDER BY ") +
                                   m_conn.orderByText(kArcNo),
                               {classId});
    QList<ArchiveListEntry> entries;
    while (q.next())
        entries.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return entries;
}

std::optional<ArchiveCard> ArchiveStore::card(const QString& arcId)
{
    const QStringList columns = columnsOf(kArchiveFields);
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT %1, CASE WHEN LENGTH(Doc) > 0 THEN 1 ELSE 0 END "
                                              "FROM Archives WHERE ID = ?")
                                   .arg(columns.join(QStringLiteral(", "))),
                               {arcId});
    if (!q.next())
        return std::nullopt;
    return ArchiveCard{rowOf(q, columns), q.value(int(columns.size())).toInt() == 1};
}

QVariantMap ArchiveStore::values(const QString& arcId)
{
    std::optional<QVariantMap> row = readRow(m_conn, kArchives, kId, arcId, columnsOf(kArchiveFields));
    if (!row)
        throw gone(arcId, "gone before its change");
    return *row;
}

std::variant<ArchiveEntry, Taken> ArchiveStore::add(const QString& classId, const QVariantMap& values)
{
    const ArchiveEntry entry{NewRecordID(), classId, fieldValues(values)};
    const QString arcNo = entry.values.value(kArcNo).toString();
    // The check and the write in one transaction, so the number is still free when
    // the row is stored.
    Transaction transaction(m_conn);
    if (takenElsewhere(m_conn, kArchives, kArcNo, arcNo, kId, QVariant()))
        return Taken{kArcNo, arcNo};
    // Nothing is filed under a node another user has deleted: such an entry would
    // never be listed, yet hold its number. The root is no row.
    if (classId != kRootId)
        lockParentOrFail(m_conn, QStringLiteral("Classes"), kClassId, classId);
    QVariantMap row = entry.values;
    row.insert(kId, entry.id);
    row.insert(kClassId, entry.classId);
    insertRow(m_conn, kArchives, row);
    logAdded(m_conn, kArchives, entry.id, row);
    transaction.commit();
    return entry;
}

std::variant<ArchiveEntry, Taken> ArchiveStore::write(const QString& arcId, const QVariantMap& values)
{
    ArchiveEntry entry{arcId, QString(), fieldValues(values)};
    const QString arcNo = entry.values.value(kArcNo).toString();
    // The entry's own row does not count, so a change of letter case alone is saved.
    if (takenElsewhere(m_conn, kArchives, kArcNo, arcNo, kId, arcId))
        return Taken{kArcNo, arcNo};
    const std::optional<QVariantMap> before = lockedRow(m_conn, kArchives, kId, arcId, entry.values.keys());
    if (!before || !updateRow(m_conn, kArchives, kId, arcId, entry.values))
        throw gone(arcId, "gone before its change was stored");
    if (const std::optional<QVariantMap> after = readRow(m_conn, kArchives, kId, arcId, entry.values.keys()))
        logChanged(m_conn, kArchives, arcId, *before, *after);
    if (const std::optional<QVariantMap> row = readRow(m_conn, kArchives, kId, arcId, {kClassId}))
        entry.classId = row->value(kClassId).toString();
    return entry;
}

std::variant<ArchiveEntry, Taken> ArchiveStore::change(const QString& arcId, const QVariantMap& values)
{
    Transaction transaction(m_conn);
    auto outcome = write(arcId, values);
    if (std::holds_alternative<ArchiveEntry>(outcome))
        transaction.commit();
    return outcome;
}

std::variant<ArchiveEntry, Taken, Changed> ArchiveStore::change(const QString& arcId, const QVariantMap& values,
                                                                const QVariantMap& shown)
{
    // The values the editor showed, by the columns values() reads.
    QVariantMap before;
    for (const QString& column : columnsOf(kArchiveFields))
        if (shown.contains(column))
            before.insert(column, shown.value(column));
    fieldValues(values); // an unknown column is refused before anything is read
    Transaction transaction(m_conn);
    switch (rowSince(m_conn, kArchives, kId, arcId, before)) {
    case RowSince::Gone:
        throw gone(arcId, "gone before its change was stored");
    case RowSince::Changed:
        return Changed{};
    case RowSince::Same:
        break;
    }
    auto outcome = write(arcId, values);
    if (const auto* taken = std::get_if<Taken>(&outcome))
        return *taken;
    transaction.commit();
    return std::get<ArchiveEntry>(outcome);
}

void ArchiveStore::remove(const QString& arcId)
{
    Transaction transaction(m_conn);
    // The document as its name and size: its bytes are not read for the log.
    const QStringList columns =
        QStringList{kId, kClassId} + columnsOf(kArchiveFields) + QStringList{QStringLiteral("DocName")};
    const std::optional<QVariantMap> before = lockedRow(m_conn, kArchives, kId, arcId, columns);
    const qint64 size = sCount(
        m_conn, QStringLiteral("SELECT COALESCE(LENGTH(Doc), 0) AS s_count FROM Archives WHERE ID = ?"), {arcId});
    if (m_conn.execute(QStringLiteral("DELETE FROM Archives WHERE ID = ?"), {arcId}) > 0 && before) {
        QVariantMap values = *before;
        values.insert(QStringLiteral("DocSize"), size > 0 ? QVariant(size) : QVariant());
        logDeleted(m_conn, kArchives, arcId, values);
    }
    transaction.commit();
}

TransferResult ArchiveStore::upload(const QString& arcId, const QString& path, const QString& docName,
                                    ProgressSink* progress)
{
    // The copy and its log entry in one transaction: a stopped or failed copy leaves neither.
    // The entry holds the document's name, size and checksum; the old one's name and size.
    Transaction transaction(m_conn);
    m_conn.lockRow(kArchives, kId, arcId, Connection::RowLock::Update);
    QSqlQuery old =
        m_conn.query(QStringLiteral("SELECT DocName, COALESCE(LENGTH(Doc), 0) FROM Archives WHERE ID = ?"), {arcId});
    if (!old.next())
        throw gone(arcId, "gone before its upload");
    const qint64 oldSize = old.value(1).toLongLong();
    // The old document's checksum stands in the entry that stored it.
    const QVariantMap before{{QStringLiteral("DocName"), old.value(0)},
                             {QStringLiteral("DocSize"), oldSize > 0 ? QVariant(oldSize) : QVariant()}};
    old.finish();
    // The name goes into the same row write as the bytes, so they cannot disagree;
    // the bytes go piece by piece into the stored value, never held whole.
    StoredBytes stored;
    const TransferResult result = FileToCell(m_conn, {QStringLiteral("Archives"), kDoc, kId, arcId}, path,
                                             {{QStringLiteral("DocName"), docName}}, progress, &stored);
    if (result == TransferResult::Done) {
        QVariantMap after = digestSummary(kDoc, stored.size, stored.sha256);
        after.insert(QStringLiteral("DocName"), docName);
        writeLog(m_conn, LogEntry{kArchives, arcId, ChangeAction::Change, before, after});
        transaction.commit();
    }
    return result;
}

ArchiveDocumentInfo ArchiveStore::document(const QString& arcId)
{
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT DocName, LENGTH(Doc) FROM Archives WHERE ID = ?"), {arcId});
    if (!q.next())
        throw gone(arcId, "gone before its download");
    const qint64 size = q.value(1).toLongLong();
    if (size < 1)
        throw gone(arcId, "no document to download");
    return {q.value(0).toString(), size};
}

TransferResult ArchiveStore::download(const QString& arcId, const QString& path, ProgressSink* progress)
{
    if (m_conn.backend() == Backend::SQLite) {
        // Read piece by piece from the stored value, never whole.
        const TransferResult result =
            CellToFile(m_conn, {QStringLiteral("Archives"), kDoc, kId, arcId}, path, progress);
        if (result == TransferResult::NoContent)
            throw gone(arcId, "gone or its document removed before the download");
        return result;
    }
    Recordset rs;
    rs.open(m_conn, QStringLiteral("SELECT ID, Doc, DocName FROM Archives WHERE ID = ?"), {arcId});
    if (rs.recordCount() == 0)
        throw gone(arcId, "gone before its download");
    if (rs.actualSize(kDoc) < 1)
        throw gone(arcId, "its document was removed before the download");
    return ColumnToFile(path, rs, kDoc, progress);
}

} // namespace qm
