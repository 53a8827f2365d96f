#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace qm {
class Connection;
}

namespace qm::query {

// One condition on the students of a query: a piece of statement with "?" for each
// of its bound values. The text never holds a typed value.
struct Condition
{
    QString sql;
    QVariantList values;
};

// What the condition frame of the query window holds.
struct FilterInput
{
    QString classId = QStringLiteral("0"); // the selected tree node's class identifier
    QString stuNo;
    QString stuName;
    // Set when 姓名 is matched as the quick find matches it (pinyin and initials
    // too): the students it found, in place of the contains-match on stuName.
    std::optional<QStringList> nameMatches;
    QString sex;
    std::optional<QDate> birthFrom;
    std::optional<QDate> birthUntil;
    QString dormRoom;
    QString idCard;
};

// The student filter: conditions on `students` joined with AND, in the order they
// were added; empty when no condition applies.
class StudentFilter final
{
public:
    StudentFilter() = default;
    // The conditions of the input, in the order of the condition frame: the class
    // (any node but the root: students filed under it or under any class below it),
    // then number, name, sex, the two birth bounds, dormitory and identity card, each
    // when its box is not blank. Texts are trimmed; "%" and "_" typed by the user keep
    // their meaning as wildcards.
    static StudentFilter of(const FilterInput& input, const qm::Connection& conn);

    void add(const QString& sql, const QVariantList& values) { m_conditions.append({sql, values}); }
    void clear() { m_conditions.clear(); }
    bool isEmpty() const { return m_conditions.isEmpty(); }
    const QList<Condition>& conditions() const { return m_conditions; }

    // " AND c1 AND c2 …" to append to a statement's WHERE; empty when there is none.
    QString andSql() const;
    // The bound values of andSql(), in order.
    QVariantList values() const;

private:
    QList<Condition> m_conditions;
};

} // namespace qm::query
