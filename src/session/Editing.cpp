#include "Editing.h"

#include "Connection.h"
#include "Error.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "TextOrder.h"

#include <QWidget>

namespace Const {

bool requireText(QWidget* box, const QString& text, const QString& notice)
{
    if (!text.trimmed().isEmpty())
        return true;
    qm::ui::notice(box ? box->window() : nullptr, notice);
    if (box)
        box->setFocus();
    return false;
}

bool takenElsewhere(const QString& table, const QString& column, const QString& value, const QString& keyColumn,
                    const QVariant& ownKey, const QString& scopeColumn, const QVariant& scopeValue)
{
    qm::Connection& conn = Conn();
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4")
                      .arg(keyColumn, column, table, conn.caseInsensitiveMatch(column));
    QVariantList params{value};
    if (!scopeColumn.isEmpty()) {
        sql += QStringLiteral(" AND %1 = ?").arg(scopeColumn);
        params << scopeValue;
    }
    QSqlQuery q = conn.query(sql, params);
    const QString folded = qm::foldCase(value);
    while (q.next()) {
        if (!ownKey.isNull() && q.value(0).toString() == ownKey.toString())
            continue;
        if (qm::foldCase(q.value(1).toString()) == folded)
            return true;
    }
    return false;
}

void openRowOrFail(qm::Recordset& rs, const QString& table, const QString& keyColumn, const QVariant& key,
                   qm::LockMode mode)
{
    rs.open(Conn(), QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(table, keyColumn), {key}, mode);
    if (rs.recordCount() == 0) {
        rs.close();
        throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table, key.toString()));
    }
}

void requireRow(const QString& table, const QString& keyColumn, const QVariant& key)
{
    if (qm::sCount(Conn(), QStringLiteral("SELECT COUNT(*) AS s_count FROM %1 WHERE %2 = ?").arg(table, keyColumn),
                   {key}) == 0)
        throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("%1 %2 is gone").arg(table, key.toString()));
}

void lockParentOrFail(const QString& table, const QString& keyColumn, const QVariant& key)
{
    if (!Conn().lockRow(table, keyColumn, key, qm::Connection::RowLock::Share))
        throw qm::Error(qm::ErrorCode::RowNotFound,
                        QStringLiteral("parent %1 %2 is gone").arg(table, key.toString()));
}

} // namespace Const
