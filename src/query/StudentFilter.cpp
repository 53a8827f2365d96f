/*
 * Turns the input of the condition frame into SQL conditions on students, each kept with its own
 * bound values. StudentFilter::of adds one for each input that applies; andSql() and values()
 * later walk the same list in the same order, so the nth "?" meets the nth value. This holds only
 * while each condition has as many marks as values.
 */
#include "query/StudentFilter.h"

#include "data/Connection.h"

namespace qm::query {

namespace {

// Classes at any depth below the bound node, with the node itself. UNION drops
// repeats, so a cycle in the data ends the walk.
const QString kClassAndBelow = QStringLiteral(
    "students.ClassID IN (WITH RECURSIVE below(id) AS (SELECT CAST(? AS VARCHAR(20)) UNION "
    "SELECT Classes.ClassID FROM Classes INNER JOIN below ON Classes.UpperID = below.id) SELECT id FROM below)");

// Zero padding keeps text order equal to date order: 5 March 2004 becomes 2004-03-05.
QString isoDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

StudentFilter StudentFilter::of(const FilterInput& input, const qm::Connection& conn)
{
    StudentFilter filter;
    if (!input.classId.isEmpty() && input.classId != QLatin1String("0"))
        filter.add(kClassAndBelow, {input.classId});
    // " 2023 " is bound as "2023%"; a box with only blanks adds nothing.
    const auto beginsWith = [&](const char* column, const QString& typed) {
        const QString text = typed.trimmed();
        if (!text.isEmpty())
            filter.add(conn.likeMatch(QStringLiteral("students.") + QLatin1String(column)), {text + u'%'});
    };
    beginsWith("StuNo", input.stuNo);
    // Tests whether the list is set, not whether it has entries: an empty one still adds its
    // condition and does not fall back to stuName.
    if (input.nameMatches)
        filter.add(conn.inTextList(QStringLiteral("students.StuID")), {qm::Connection::textList(*input.nameMatches)});
    else if (const QString name = input.stuName.trimmed(); !name.isEmpty())
        filter.add(conn.likeMatch(QStringLiteral("students.StuName")), {u'%' + name + u'%'});
    if (const QString sex = input.sex.trimmed(); !sex.isEmpty())
        filter.add(QStringLiteral("students.Sex = ?"), {sex});
    // Birth holds yyyy-mm-dd text, which orders as the dates do.
    if (input.birthFrom && input.birthFrom->isValid())
        filter.add(QStringLiteral("students.Birth >= ?"), {isoDate(*input.birthFrom)});
    if (input.birthUntil && input.birthUntil->isValid())
        filter.add(QStringLiteral("students.Birth <= ?"), {isoDate(*input.birthUntil)});
    beginsWith("DormRoom", input.dormRoom);
    beginsWith("Id_Card", input.idCard);
    return filter;
}

// Conditions are joined without brackets, so one containing OR must bring its own.
QString StudentFilter::andSql() const
{
    QString sql;
    for (const Condition& c : m_conditions)
        sql += QStringLiteral(" AND ") + c.sql;
    return sql;
}

QVariantList StudentFilter::values() const
{
    QVariantList all;
    for (const Condition& c : m_conditions)
        all += c.values;
    return all;
}

} // namespace qm::query
