#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

class Connection;
class Recordset;

// Which change log entries the window lists and exports. Dates are local days, both
// included; an empty text matches every entry.
struct ChangeLogFilter
{
    std::optional<QDate> from;
    std::optional<QDate> to;
    QString userNo; // the whole number, without regard to letter case
    QString table;  // the whole name, without regard to letter case
    QString text;   // found anywhere in the values before or after
};

// One entry as the window shows it.
struct ChangeLogRow
{
    qint64 id = 0;
    QDateTime at; // UTC
    QString userNo;
    QString table;
    QString rowId;
    QString action;
    QString before; // JSON object, or empty
    QString after;
};

// The reads of the change log and its pruning.
class ChangeLogStore final
{
public:
    explicit ChangeLogStore(Connection& conn) : m_conn(conn) {}

    // Up to `limit` entries the filter matches, newest first (in the order they were
    // written), all older than the entry `olderThan` when given: one page of a list
    // read as it scrolls, each page found through the index whatever its depth.
    QList<ChangeLogRow> page(const ChangeLogFilter& filter, std::optional<qint64> olderThan, int limit);

    // The entries the filter matches, newest first, for the export: 时间（UTC）, 用户,
    // 数据表, 记录, 操作, 修改前, 修改后.
    void openExport(Recordset& rs, const ChangeLogFilter& filter);

    // The user numbers of the Users table, for the user filter.
    QStringList userNumbers();

    // Removes the entries made before the local day `day` began and logs that as one
    // entry (action "prune"), in one transaction; answers how many were removed.
    qint64 pruneBefore(const QDate& day);

private:
    QString condition(const ChangeLogFilter& filter, QVariantList& params) const;
    Connection& m_conn;
};

// The UTC text ChangeLog.ChangedAt holds for a moment.
QString changeLogTime(const QDateTime& moment);

} // namespace qm
