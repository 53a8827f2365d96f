/*
 * Feeds a table view with change log entries that arrive in pages through a function handed to
 * reset(). reset() empties the list and calls fetchMore(), which the view calls again as it
 * scrolls, asking for entries older than the last one held. m_complete stops the paging, and
 * entry() is the bounds-checked way from a row number to its data, for data() and for callers
 * outside. The free functions turn stored table, column and action names into captions and fall
 * back to the name itself.
 */
#include "changelog/ChangeLogModel.h"

#include "domain/FieldCaptions.h"
#include "domain/RecordKind.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The order must match the captions in headerData(), and ColumnCount must stay last, as it is the
// bound there and the result of columnCount().
enum Column
{
    Time,
    User,
    Table,
    Row,
    Action,
    Fields,
    ColumnCount
};

// The fields an entry holds values of, before or after, as fieldCaptionOrName gives them.
QString fieldNames(const qm::ChangeLogRow& e)
{
    // Empty text parses to an empty object, so an entry with one side only gives that side's keys.
    // With a and b before, b and c after, the list is a, b, c.
    QStringList keys;
    for (const QString& json : {e.before, e.after})
        for (const QString& key : QJsonDocument::fromJson(json.toUtf8()).object().keys())
            if (!keys.contains(key))
                keys << key;
    QStringList names;
    names.reserve(keys.size());
    for (const QString& key : keys)
        names << fieldCaptionOrName(e.table, key);
    return names.join(QStringLiteral(", "));
}

} // namespace

QString tableCaption(const QString& table)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("classes"), QStringLiteral("班级")},
        {QStringLiteral("students"), QStringLiteral("学生")},
        {QStringLiteral("family"), QStringLiteral("家庭成员")},
        // The three kinds of record under what their windows call one record.
        {QStringLiteral("prize"), QString::fromUtf8(qm::records::kPrizeKind.recordName)},
        {QStringLiteral("punish"), QString::fromUtf8(qm::records::kPunishKind.recordName)},
        {QStringLiteral("grade"), QString::fromUtf8(qm::records::kGradeKind.recordName)},
        {QStringLiteral("score"), QStringLiteral("综合测评")},
        {QStringLiteral("archives"), QStringLiteral("档案")},
        {QStringLiteral("users"), QStringLiteral("用户")},
        {QStringLiteral("changelog"), QStringLiteral("操作日志")},
    };
    // Lower-cased because the keys above are: ChangeLog and changelog find the same caption.
    const QString caption = captions.value(table.toLower());
    return caption.isEmpty() ? table : caption;
}

QString fieldCaptionOrName(const QString& table, const QString& column)
{
    const QString caption = qm::fieldCaption(table, column);
    return caption.isEmpty() ? column : caption;
}

QString actionCaption(const QString& action)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("add"), QStringLiteral("添加")},    {QStringLiteral("change"), QStringLiteral("修改")},
        {QStringLiteral("delete"), QStringLiteral("删除")}, {QStringLiteral("import"), QStringLiteral("导入")},
        {QStringLiteral("prune"), QStringLiteral("清理")},
    };
    return captions.value(action, action);
}

ChangeLogModel::ChangeLogModel(QObject* parent) : QAbstractTableModel(parent) {}

void ChangeLogModel::reset(Fetch fetch)
{
    beginResetModel();
    m_fetch = std::move(fetch);
    m_rows.clear();
    m_complete = false;
    endResetModel();
    // Runs after endResetModel() so that the row insertion does not nest in the reset. The read is
    // synchronous, so rowCount() can be asked as soon as reset() returns.
    fetchMore({});
}

// The pointer leads into m_rows and holds only until the next reset() or fetchMore(), which may
// move or drop the rows.
const qm::ChangeLogRow* ChangeLogModel::entry(int row) const
{
    return row >= 0 && row < m_rows.size() ? &m_rows.at(row) : nullptr;
}

int ChangeLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ChangeLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ChangeLogModel::data(const QModelIndex& index, int role) const
{
    const qm::ChangeLogRow* e = entry(index.row());
    if (!e || role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time:
        return e->at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case User:
        return e->userNo;
    case Table:
        return tableCaption(e->table);
    case Row:
        return e->rowId;
    case Action:
        return actionCaption(e->action);
    case Fields:
        return fieldNames(*e);
    default:
        return {};
    }
}

QVariant ChangeLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const captions[] = {"时间", "用户", "数据表", "记录", "操作", "字段"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(captions[section]) : QVariant();
}

bool ChangeLogModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !m_complete && m_fetch;
}

void ChangeLogModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const std::optional<qint64> olderThan = m_rows.isEmpty() ? std::nullopt : std::optional(m_rows.last().id);
    // A failed read ends the list where it is; the caller's guard shows why.
    m_complete = true;
    const QList<qm::ChangeLogRow> page = m_fetch(olderThan, kPageSize);
    // A short page is the last: 450 entries come as 200, 200 and 50. With exactly 400 the second
    // page is full, so a third read is needed, and its empty result ends the list.
    m_complete = page.size() < kPageSize;
    if (page.isEmpty())
        return;
    // Both ends are inclusive: 50 rows joining 200 are announced as 200 to 249. An empty page
    // would give a last row before the first, hence the return above.
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size() + page.size() - 1));
    m_rows += page;
    endInsertRows();
}
