#include "archives/ArchiveStore.h"

#include "data/Connection.h"
#include "data/RecordId.h"
#include "data/Recordset.h"
#include "data/RowChecks.h"
#include "data/Transaction.h"
#include "domain/ArchiveFields.h"

#include <QSqlQuery>
#include <QStringList>

namespace qm {

namespace {

const QString kArchives = QStringLiteral("Archives");
const QString kId = QStringLiteral("ID");
const QString kArcNo = QStringLiteral("ArcNo");
const QString kDoc = QStringLiteral("Doc");
const QString kRootId = QStringLiteral("0");

// The columns of kArchiveFields, in their order.
QStringList fieldColumns()
{
    QStringList columns;
    for (const Field& f : kArchiveFields)
        columns << QString::fromLatin1(f.column);
    return columns;
}

// `values` limited to the columns of kArchiveFields (a missing one is null), and
// the same as parameters in the order of those columns.
QVariantMap fieldValues(const QVariantMap& values)
{
    QVariantMap out;
    for (const QString& column : fieldColumns())
        out.insert(column, values.value(column));
    return out;
}
QVariantList parameters(const QVariantMap& values)
{
    QVariantList out;
    for (const QString& column : fieldColumns())
        out << values.value(column);
    return out;
}

Error gone(const QString& arcId, const char* what)
{
    return Error(ErrorCode::RowNotFound, QStringLiteral("archive %1: %2").arg(arcId, QLatin1String(what)));
}

} // namespace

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
    const QStringList columns = fieldColumns();
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT %1, CASE WHEN LENGTH(Doc) > 0 THEN 1 ELSE 0 END "
                                              "FROM Archives WHERE ID = ?")
                                   .arg(columns.join(QStringLiteral(", "))),
                               {arcId});
    if (!q.next())
        return std::nullopt;
    ArchiveCard card;
    for (int i = 0; i < columns.size(); ++i) {
        const QVariant value = q.value(i);
        card.values.insert(columns.at(i), value.isNull() ? QVariant() : value);
    }
    card.hasDocument = q.value(int(columns.size())).toInt() == 1;
    return card;
}

QVariantMap ArchiveStore::values(const QString& arcId)
{
    std::optional<ArchiveCard> shown = card(arcId);
    if (!shown)
        throw gone(arcId, "gone before its change");
    return shown->values;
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
        lockParentOrFail(m_conn, QStringLiteral("Classes"), QStringLiteral("ClassID"), classId);
    const QStringList columns = QStringList{QStringLiteral("ID"), QStringLiteral("ClassID")} + fieldColumns();
    const QStringList marks(columns.size(), QStringLiteral("?"));
    m_conn.execute(QStringLiteral("INSERT INTO Archives (%1) VALUES (%2)")
                       .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                   QVariantList{entry.id, entry.classId} + parameters(entry.values));
    transaction.commit();
    return entry;
}

std::variant<ArchiveEntry, Taken> ArchiveStore::change(const QString& arcId, const QVariantMap& values)
{
    ArchiveEntry entry{arcId, QString(), fieldValues(values)};
    const QString arcNo = entry.values.value(kArcNo).toString();
    Transaction transaction(m_conn);
    // The entry's own row does not count, so a change of letter case alone is saved.
    if (takenElsewhere(m_conn, kArchives, kArcNo, arcNo, kId, arcId))
        return Taken{kArcNo, arcNo};
    QStringList sets;
    for (const QString& column : fieldColumns())
        sets << column + QStringLiteral(" = ?");
    if (m_conn.execute(QStringLiteral("UPDATE Archives SET %1 WHERE ID = ?").arg(sets.join(QStringLiteral(", "))),
                       parameters(entry.values) << arcId) == 0)
        throw gone(arcId, "gone before its change was stored");
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT ClassID FROM Archives WHERE ID = ?"), {arcId});
    if (q.next())
        entry.classId = q.value(0).toString();
    transaction.commit();
    return entry;
}

void ArchiveStore::remove(const QString& arcId)
{
    m_conn.execute(QStringLiteral("DELETE FROM Archives WHERE ID = ?"), {arcId});
}

TransferResult ArchiveStore::upload(const QString& arcId, const QString& path, const QString& docName,
                                    ProgressSink* progress)
{
    // The row holds only whether there is a document (no bytes, or null), so the old
    // document is not read into memory beside the new one.
    Recordset rs;
    rs.open(m_conn, QStringLiteral("SELECT ID, SUBSTR(Doc, 1, 0) AS Doc, DocName FROM Archives WHERE ID = ?"), {arcId},
            LockMode::Optimistic);
    if (rs.recordCount() == 0)
        throw gone(arcId, "gone before its upload");
    // The name goes into the same row write as the bytes: one statement stores both,
    // so they cannot disagree, and the document is written once.
    rs.setValue(QStringLiteral("DocName"), docName);
    return FileToColumn(path, rs, kDoc, progress);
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
    Recordset rs;
    rs.open(m_conn, QStringLiteral("SELECT ID, Doc, DocName FROM Archives WHERE ID = ?"), {arcId});
    if (rs.recordCount() == 0)
        throw gone(arcId, "gone before its download");
    if (rs.actualSize(kDoc) < 1)
        throw gone(arcId, "its document was removed before the download");
    return ColumnToFile(path, rs, kDoc, progress);
}

} // namespace qm
