// The class tree as every tree window opens it (openClassTree on what the classes'
// store reads through the session's connection), offscreen, on each backend:
// order, pictures, orphans and cycles, and sameness with the per-entry algorithm.
#include "session/LoadClassTree.h"
#include "classes/ClassStore.h"
#include "controls/KeyedTree.h"
#include "domain/Session.h"
#include "support/ClassTreeTesting.h"
#include "support/PerEntryClassTree.h"
#include "support/WindowTest.h"

#include <QRandomGenerator>

using qmtest::ClassRow;
using qmtest::Db;

namespace {

// Each test fills Classes through settings(), opens the tree over the session's connection and
// compares it as the lines of text that dumpTree gives.
class LoadClassTreeTest : public qmtest::SessionTest
{
protected:
    // A tree as a window opens it.
    QStringList openedTree(bool* onlyRootExpanded = nullptr, QString* selected = nullptr)
    {
        qm::ui::KeyedTree view;
        qm::ui::openClassTree(view, qm::ClassStore(qm::session::Conn()).all());
        view.show();
        qm::ui::KeyedTree* tree = &view;
        // Starts from the root's own state, then turns false as soon as one node below the root is
        // expanded. The walk begins at the root's children, so the root itself is never held
        // against the result.
        if (onlyRootExpanded) {
            *onlyRootExpanded = tree->isNodeExpanded("a0");
            // A std::function, because the lambda calls itself by name and an auto variable can't
            // be used in its own initializer.
            std::function<void(const QString&)> walk = [&](const QString& key) {
                for (const QString& c : tree->childKeys(key)) {
                    *onlyRootExpanded = *onlyRootExpanded && !tree->isNodeExpanded(c);
                    walk(c);
                }
            };
            walk("a0");
        }
        // Key and picture in one string, so a single comparison covers both: "a0 imgGlobalFolder"
        // for the root.
        if (selected)
            *selected = tree->selectedKey() + " " + tree->shownImage(tree->selectedKey());
        return qmtest::dumpTree(*tree);
    }
};

// One case: the rows to insert and the lines expected from the dump. A line is indented by two
// spaces for each level and gives the key ("a" and the ClassID), the name and the picture, so
// class d1 below d below the root is "    ad1 电子2301 file".
struct Hierarchy
{
    const char* name;
    QList<ClassRow> rows; // in the order of their making
    QStringList tree;
};

TEST_P(LoadClassTreeTest, Hierarchies)
{
    // Pinyin order goes character by character: 机 (jī) comes before 计 (jì), so 机械系 precedes 计算机系
    // although "jisuanji" is spelt before "jixie". In the last case x2 has an existing parent, but
    // its chain ends at the missing one; row "0" would take the root's own key a0; and "0x" must
    // not be taken for "0".
    const Hierarchy cases[] = {
        {"an empty table gives the root alone", {}, {"a0 Fernhollow root"}},
        {"a department without classes is drawn as a class",
         {{"1", "外语系", "0"}},
         {"a0 Fernhollow root", "  a1 外语系 file"}},
        {"siblings in pinyin order, whatever the order of making",
         {{"w", "外语系", "0"}, {"j2", "计算机系", "0"}, {"j1", "机械系", "0"}, {"d", "电子系", "0"}},
         {"a0 Fernhollow root", "  ad 电子系 file", "  aj1 机械系 file", "  aj2 计算机系 file", "  aw 外语系 file"}},
        {"Latin names without regard to letter case",
         {{"s", "Software", "0"}, {"b", "biology", "0"}, {"a", "Art", "0"}},
         {"a0 Fernhollow root", "  aa Art file", "  ab biology file", "  as Software file"}},
        {"depth first: a department's classes before the next department, at any depth",
         {{"m", "机械系", "0"},
          {"m1", "机械2301", "m"},
          {"d", "电子系", "0"},
          {"d2", "电子2302", "d"},
          {"d1", "电子2301", "d"},
          {"g", "第一小组", "m1"}},
         {"a0 Fernhollow root", "  ad 电子系 folder", "    ad1 电子2301 file", "    ad2 电子2302 file",
          "  am 机械系 folder", "    am1 机械2301 folder", "      ag 第一小组 file"}},
        {"orphans, cycles and a row posing as the root are never shown",
         {{"1", "数学系", "0"},
          {"11", "数学2301", "1"},
          {"x1", "孤儿班", "missing"},
          {"x2", "孤儿的下级", "x1"},
          {"y1", "环甲", "y2"},
          {"y2", "环乙", "y1"},
          {"s", "自己的上级", "s"},
          {"0", "冒充根", "0"},
          {"z", "根的下级之下", "0x"}},
         {"a0 Fernhollow root", "  a1 数学系 folder", "    a11 数学2301 file"}},
    };
    for (const Hierarchy& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the rows of the case before must go first.
        qmtest::execute(settings(), "DELETE FROM Classes");
        qmtest::insertClasses(settings(), c.rows);
        bool onlyRootExpanded = false;
        QString selected;
        EXPECT_EQ(openedTree(&onlyRootExpanded, &selected), c.tree);
        EXPECT_TRUE(onlyRootExpanded);
        EXPECT_EQ(selected, "a0 imgGlobalFolder");
        EXPECT_TRUE(messages().texts().isEmpty());
    }
}

// Departments with a varying number of classes, some classes with groups below
// them, a deep chain, mixed Latin and Chinese names, and rows of missing parents.
QList<QVariantList> generatedHierarchy()
{
    const QStringList words = {"电子", "机械",     "计算机",       "外语", "数学", "物理", "化学", "经管", "艺术",
                               "建筑", "Software", "software lab", "Art",  "BIO",  "中文", "历史", "医学", "法学"};
    // The fixed seed gives the same rows on each run and backend, so a difference can be
    // reproduced.
    QRandomGenerator rng(20240611);
    QList<QVariantList> rows;
    int serial = 0;
    const auto add = [&](const QString& name, const QString& upper) {
        // Pads the serial to six digits, 1 giving "g000001", and returns the id so that the caller
        // can hang further rows below it.
        const QString id = QStringLiteral("g%1").arg(++serial, 6, 10, QLatin1Char('0'));
        rows.append({id, name, upper});
        return id;
    };
    for (int d = 0; d < 30; ++d) {
        // The 18 words serve once as they are; from d = 18 on the number is added, as in "电子系18",
        // so no two departments share a name.
        const QString dept = add(words.at(d % words.size()) + (d < words.size() ? "系" : QString("系%1").arg(d)), "0");
        const int classes = int(rng.bounded(7));
        for (int k = 0; k < classes; ++k) {
            const QString cls = add(words.at(int(rng.bounded(words.size()))) + QString("%1班").arg(2301 + k), dept);
            // About one class in five gets groups. The loop draws its limit, 1 to 3, anew at each
            // check: the first group is always added, and a fourth never.
            if (rng.bounded(5) == 0)
                for (int g = 0; g < int(rng.bounded(1, 4)); ++g)
                    add(QString("第%1组").arg(g + 1), cls);
        }
    }
    // Each row becomes the parent of the next, which makes a chain 200 levels deep.
    QString upper = "0";
    for (int depth = 0; depth < 200; ++depth)
        upper = add(QString("层%1").arg(depth), upper);
    // The serial stays far below 999999, so this parent never exists.
    add("无主", "g999999");
    // The serial is read before add() raises it, so the parent is the row just added.
    add("无主之下", QStringLiteral("g%1").arg(serial, 6, 10, QLatin1Char('0')));
    return rows;
}

TEST_P(LoadClassTreeTest, SameTreeAsOneCountQueryPerEntry)
{
    for (const QVariantList& row : generatedHierarchy())
        qmtest::execute(settings(), "INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)", row);
    qm::ui::KeyedTree reference;
    reference.addNode(QString(), "a0", "Fernhollow", "imgGlobalFolder");
    qmtest::perEntryClassTree(reference, "a0", conn());
    const QStringList expected = qmtest::dumpTree(reference);
    // Keeps the comparison from passing on two empty or nearly empty trees.
    ASSERT_GT(expected.size(), 300);
    EXPECT_EQ(openedTree(), expected);
}

TEST_P(LoadClassTreeTest, AReadFailureRaisesTheStandardError)
{
    qmtest::execute(settings(), "DROP TABLE Classes");
    qm::ui::KeyedTree tree;
    EXPECT_QM_ERROR(qm::ui::openClassTree(tree, qm::ClassStore(qm::session::Conn()).all()),
                    qm::ErrorCode::StatementFailed);
}

INSTANTIATE_TEST_SUITE_P(Backends, LoadClassTreeTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
