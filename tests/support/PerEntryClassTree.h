#pragma once

// The class tree built one level at a time: a result set of the
// children of each node and a count query per entry to choose its picture. The
// reference that LoadClassTree must match, and what the benchmark compares it
// with. It follows a cycle forever, so it is only run on data without one.

#include "controls/KeyedTree.h"
#include "data/Connection.h"
#include "data/Recordset.h"

#include <QString>

namespace qmtest {

inline void perEntryClassTree(qm::ui::KeyedTree& tree, const QString& parentKey, qm::Connection& conn)
{
    const QString parentId = parentKey.mid(1);
    qm::Recordset rs;
    rs.open(conn,
            QStringLiteral("SELECT ClassID, ClassName FROM Classes WHERE UpperID = ? ORDER BY ") +
                conn.orderByText(QStringLiteral("ClassName")) + QStringLiteral(", ClassID"),
            {parentId});
    for (; !rs.eof(); rs.moveNext()) {
        const QString id = rs.text(QStringLiteral("ClassID"));
        const QString key = QStringLiteral("a") + id;
        const qint64 children =
            qm::sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM Classes WHERE UpperID = ?"), {id});
        if (children > 0) {
            tree.addNode(parentKey, key, rs.text(QStringLiteral("ClassName")), QStringLiteral("imgClosedFolder"),
                         QString(), QStringLiteral("imgOpenedFolder"));
            perEntryClassTree(tree, key, conn);
        } else {
            tree.addNode(parentKey, key, rs.text(QStringLiteral("ClassName")), QStringLiteral("imgDeselectedFile"),
                         QStringLiteral("imgSelectedFile"));
        }
    }
}

} // namespace qmtest
