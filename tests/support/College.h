#pragma once

// Rows of a test college put in place through a connection of their own, as
// another user would have stored them.

#include "data/Settings.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace qmtest {

class College
{
public:
    explicit College(const qm::ConnectionSettings& settings) : m_settings(settings) {}

    // A department or class; `upper` "0" files it under the root.
    College& cls(const QString& id, const QString& name, const QString& upper = QStringLiteral("0"));
    // A student with the four required values.
    College& student(const QString& id, const QString& classId, const QString& no, const QString& name);
    // One row of any table, column by column.
    College& insert(const QString& table, const QList<QPair<QString, QVariant>>& values);

    // The small college of the window tests:
    //   计算机系 (d1)
    //     软件1班 (c1): "9" 张三 (s9), "10" 李四 (s10), "A01" 王五 (sA, every card value filled)
    //     软件2班 (c2): "B01" 赵六 (sB)
    //     and "D01" 系里的 (sD) filed under the department itself
    //   空系 (d2), without classes
    // Family: 赵父 (f1) of sB, 李母 (f2) of s10. Prize, Punish, Grade and Score each
    // hold one row for sB and one for s10.
    College& small();

private:
    qm::ConnectionSettings m_settings;
};

} // namespace qmtest
