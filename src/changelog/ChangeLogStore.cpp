/*
 * Builds and runs the SQL behind the change log window: pages of entries, the export, the user
 * list and pruning. page() and openExport() share condition(), which writes the WHERE terms and
 * appends their values to one parameter list, so placeholders and values have to be added in the
 * same order. Times are compared as text, which works because changeLogTime() writes fixed-width
 * UTC with the largest unit first.
 */
#include "changelog/ChangeLogStore.h"

#include "data/ChangeLog.h"
#include "data/Connection.h"
#include "data/Recordset.h"
#include "data/Transaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>
#include <QTimeZone>

namespace qm {

namespace {

// page() reads these by position, 0 to 7, so the order must match its value() indexes and the
// member order of ChangeLogRow.
const QString kColumns =
    QStringLiteral("LogID, ChangedAt, UserNo, TableName, RowID, Action, BeforeValues, AfterValues");

// The start of a local day, as the log's UTC text.
QString dayStart(const QDate& day)
{
    // In a zone eight hours ahead of UTC, a local day starts at 16:00 UTC of the day before, and
    // that is the text returned.
    return changeLogTime(day.startOfDay());
}

// `text` as it stands inside a JSON string: the values are searched as the log holds
// them, so a quote or a backslash is found as escaped there.
QString jsonEscaped(const QString& text)
{
    // Wrapping the text in an array lets Qt do the escaping. For a"b the array is ["a\"b"], 8
    // bytes; dropping two at either end leaves the 4 bytes a\"b.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // ["…"]: the text between the quotes.
    return QString::fromUtf8(array.mid(2, array.size() - 4));
}

} // namespace

QString changeLogTime(const QDateTime& moment)
{
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QString ChangeLogStore::condition(const ChangeLogFilter& filter, QVariantList& params) const
{
    QStringList terms;
    if (filter.from) {
        terms << QStringLiteral("ChangedAt >= ?");
        params << dayStart(*filter.from);
    }
    if (filter.to) {
        terms << QStringLiteral("ChangedAt < ?");
        // The last day is included by comparing with the start of the next one, exclusively, so
        // its final millisecond still matches.
        params << dayStart(filter.to->addDays(1));
    }
    if (!filter.userNo.isEmpty()) {
        terms << m_conn.caseInsensitiveMatch(QStringLiteral("UserNo"));
        params << filter.userNo;
    }
    if (!filter.table.isEmpty()) {
        terms << m_conn.caseInsensitiveMatch(QStringLiteral("TableName"));
        params << filter.table;
    }
    if (!filter.text.isEmpty()) {
        const QString pattern = QLatin1Char('%') + jsonEscaped(filter.text) + QLatin1Char('%');
        terms << QStringLiteral("(%1 OR %2)")
                     .arg(m_conn.likeMatch(QStringLiteral("BeforeValues")),
                          m_conn.likeMatch(QStringLiteral("AfterValues")));
        // The pattern goes in twice, once for each side of the OR.
        params << pattern << pattern;
    }
    // The constant term keeps the clause valid without a filter and lets page() append its own
    // AND.
    return terms.isEmpty() ? QStringLiteral("1 = 1") : terms.join(QStringLiteral(" AND "));
}

QList<ChangeLogRow> ChangeLogStore::page(const ChangeLogFilter& filter, std::optional<qint64> olderThan, int limit)
{
    QVariantList params;
    QString where = condition(filter, params);
    if (olderThan) {
        where += QStringLiteral(" AND LogID < ?");
        // Must follow the filter's values and precede the limit, as the placeholders do in the
        // statement.
        params << *olderThan;
    }
    params << limit;
    QSqlQuery q = m_conn.query(
        QStringLiteral("SELECT %1 FROM ChangeLog WHERE %2 ORDER BY LogID DESC LIMIT ?").arg(kColumns, where), params);
    QList<ChangeLogRow> rows;
    while (q.next()) {
        QDateTime at = QDateTime::fromString(q.value(1).toString(), Qt::ISODateWithMs);
        rows.append({q.value(0).toLongLong(), at.toUTC(), q.value(2).toString(), q.value(3).toString(),
                     q.value(4).toString(), q.value(5).toString(), q.value(6).toString(), q.value(7).toString()});
    }
    return rows;
}

void ChangeLogStore::openExport(Recordset& rs, const ChangeLogFilter& filter)
{
    QVariantList params;
    const QString where = condition(filter, params);
    // The aliases become the column headings of the export. ChangedAt is passed on as the stored
    // UTC text, unlike in the grid, which shows local time.
    rs.open(m_conn,
            QStringLiteral("SELECT ChangedAt AS \"时间（UTC）\", UserNo AS \"用户\", TableName AS \"数据表\", "
                           "RowID AS \"记录\", Action AS \"操作\", BeforeValues AS \"修改前\", "
                           "AfterValues AS \"修改后\" FROM ChangeLog WHERE %1 ORDER BY LogID DESC")
                .arg(where),
            params);
}

QStringList ChangeLogStore::userNumbers()
{
    QSqlQuery q = m_conn.query(QStringLiteral("SELECT UserNo FROM Users ORDER BY UserNo"));
    QStringList numbers;
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

qint64 ChangeLogStore::pruneBefore(const QDate& day)
{
    Transaction transaction(m_conn);
    const QString limit = dayStart(day);
    // Deletes before logging: the entry needs the count, and it cannot fall under its own deletion
    // even when the day lies in the future.
    const qint64 removed = m_conn.execute(QStringLiteral("DELETE FROM ChangeLog WHERE ChangedAt < ?"), {limit});
    writeLog(m_conn,
             LogEntry{QStringLiteral("ChangeLog"),
                      QString(),
                      ChangeAction::Prune,
                      {{QStringLiteral("before"), day.toString(Qt::ISODate)}, {QStringLiteral("entries"), removed}},
                      {}});
    transaction.commit();
    return removed;
}

} // namespace qm
