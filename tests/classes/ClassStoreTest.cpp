// The departments and classes through their store, on each backend: the whole
// table in one read, additions and renamings with the sibling name rule, deletions
// with what keeps an entry, and what another user does meanwhile. The table is
// read back on a connection of its own.
#include "classes/ClassStore.h"

#include "data/Connection.h"
#include "support/College.h"
#include "support/OtherUser.h"
#include "support/TestDb.h"

#include <QRegularExpression>

#include <functional>
#include <variant>

using qm::ClassRow;
using qm::ClassStore;
using qmtest::Db;

namespace {

// The rows every case starts from:
//   计算机系 (d1): 软件2301 (c1, an archive filed under it), 网络2301 (c2, a student)
//   Software Dept (d2): no classes
//   外语系 (d3): 英语2301 (c3)
class ClassStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College(settings())
            .cls("d1", "计算机系")
            .cls("c1", "软件2301", "d1")
            .cls("c2", "网络2301", "d1")
            .cls("d2", "Software Dept")
            .cls("d3", "外语系")
            .cls("c3", "英语2301", "d3")
            .student("s1", "c2", "2023001", "张三")
            .insert("Archives", {{"ID", "r1"}, {"ClassID", "c1"}, {"ArcNo", "DA001"}, {"ArcName", "入学名册"}});
    }

    // Classes as another user reads it, by ClassID: "ClassID|ClassName|UpperID".
    QStringList classes()
    {
        return qmtest::joinedRows(settings(), "SELECT ClassID, ClassName, UpperID FROM Classes ORDER BY ClassID");
    }
    static QString joined(const ClassRow& r) { return r.id + "|" + r.name + "|" + r.upperId; }

    ClassStore store() { return ClassStore(conn()); }
};

// What a write came to: the row stored, or the name refused.
QString outcome(const std::variant<ClassRow, qm::Taken>& result)
{
    if (const auto* taken = std::get_if<qm::Taken>(&result))
        return "taken " + taken->column + " " + taken->value;
    const ClassRow& r = std::get<ClassRow>(result);
    return "stored " + r.name + " under " + r.upperId;
}

TEST_P(ClassStoreTest, TheWholeTableInNameOrder)
{
    const struct
    {
        const char* name;
        QList<QVariantList> rows; // in the order of their making
        QStringList read;
    } cases[] = {
        {"an empty table", {}, {}},
        {"pinyin order whatever the order of making, ClassID breaking ties; rows of missing parents included",
         {{"w", "外语系", "0"},
          {"j2", "计算机系", "0"},
          {"x2", "软件2301", "j2"},
          {"x1", "软件2301", "w"},
          {"d", "电子系", "0"},
          {"o", "孤儿班", "missing"}},
         {"d|电子系|0", "o|孤儿班|missing", "j2|计算机系|0", "x1|软件2301|w", "x2|软件2301|j2", "w|外语系|0"}},
        {"Latin names without regard to letter case",
         {{"s", "Software", "0"}, {"b", "biology", "0"}, {"a", "Art", "0"}},
         {"a|Art|0", "b|biology|0", "s|Software|0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::execute(settings(), "DELETE FROM Classes");
        for (const QVariantList& row : c.rows)
            qmtest::execute(settings(), "INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)", row);
        QStringList read;
        for (const ClassRow& r : store().all())
            read << joined(r);
        EXPECT_EQ(read, c.read);
    }
    qmtest::execute(settings(), "DROP TABLE Classes");
    EXPECT_QM_ERROR(store().all(), qm::ErrorCode::StatementFailed);
}

TEST_P(ClassStoreTest, Add)
{
    const struct
    {
        const char* name;
        const char* upper;
        QString typed;
        bool taken;
    } cases[] = {
        {"a sibling's name", "0", "计算机系", true},
        {"a sibling's name in other letter case", "0", "software dept", true},
        {"a class's name", "d1", "软件2301", true},
        {"the same name under another parent", "d3", "软件2301", false},
        {"quotes, percent signs and backslashes", "d1", "O'Brien \"A\" 100% C:\\班_1", false},
        {"200 Chinese characters", "d3", QString(200, QChar(0x73ED)), false},
        {"emoji, under a class", "c1", "机器人😀班", false},
        {"blanks around the name are kept", "0", "  新系  ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = classes();
        const auto result = store().add(c.upper, c.typed);
        if (c.taken) {
            EXPECT_EQ(outcome(result), "taken ClassName " + c.typed);
            EXPECT_EQ(classes(), before);
            continue;
        }
        ASSERT_EQ(outcome(result), "stored " + c.typed + " under " + c.upper);
        const QString id = std::get<ClassRow>(result).id;
        EXPECT_TRUE(QRegularExpression("^\\d{20}$").match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ClassName, UpperID FROM Classes WHERE ClassID = ?", {id}),
                  QStringList{c.typed + "|" + c.upper}); // exactly as typed
        EXPECT_EQ(classes().size(), before.size() + 1);
    }
}

TEST_P(ClassStoreTest, Rename)
{
    const struct
    {
        const char* name;
        const char* id;
        QString typed;
        bool taken;
    } cases[] = {
        {"a change of letter case only is saved", "d2", "SOFTWARE dept", false},
        {"a sibling's name is refused", "c1", "网络2301", true},
        {"a sibling's name in other letter case is refused", "d1", "software DEPT", true},
        {"a name used under another parent is allowed", "c3", "软件2301", false},
        {"quotes, percent signs, backslashes and emoji", "c1", "a'b\"c%d\\e 😀", false},
        {"the same name unchanged", "d3", "外语系", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = classes();
        const QString upper =
            qmtest::scalar(settings(), "SELECT UpperID FROM Classes WHERE ClassID = ?", {c.id}).toString();
        const auto result = store().rename(c.id, c.typed);
        if (c.taken) {
            EXPECT_EQ(outcome(result), "taken ClassName " + c.typed);
            EXPECT_EQ(classes(), before);
            continue;
        }
        ASSERT_EQ(outcome(result), "stored " + c.typed + " under " + upper);
        EXPECT_EQ(std::get<ClassRow>(result).id, c.id);
        EXPECT_EQ(qmtest::scalar(settings(), "SELECT ClassName FROM Classes WHERE ClassID = ?", {c.id}).toString(),
                  c.typed);
        EXPECT_EQ(classes().size(), 6);
    }
}

// What another user did before this user's write: deleted the entry or its parent,
// or took the name.
TEST_P(ClassStoreTest, WhatAnotherUserDidMeanwhile)
{
    qmtest::College other(settings());
    const struct
    {
        const char* name;
        std::function<void()> meanwhile;
        std::function<std::variant<ClassRow, qm::Taken>(ClassStore&)> write;
        QString outcome; // empty: RowNotFound
    } cases[] = {
        {"a parent deleted before a class is added under it",
         [&] { qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = 'c3'"); },
         [](ClassStore& s) { return s.add("c3", "甲组"); }},
        {"an entry deleted before it is renamed",
         [&] { qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = 'c1'"); },
         [](ClassStore& s) { return s.rename("c1", "新名字"); }},
        {"a name taken before an add", [&] { other.cls("x1", "夜校班", "d1"); },
         [](ClassStore& s) { return s.add("d1", "夜校班"); }, "taken ClassName 夜校班"},
        {"a name taken before a rename", [&] { other.cls("x2", "函授班", "d1"); },
         [](ClassStore& s) { return s.rename("c2", "函授班"); }, "taken ClassName 函授班"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.meanwhile();
        const QStringList before = classes();
        ClassStore s = store();
        if (c.outcome.isEmpty())
            EXPECT_QM_ERROR(c.write(s), qm::ErrorCode::RowNotFound);
        else
            EXPECT_EQ(outcome(c.write(s)), c.outcome);
        EXPECT_EQ(classes(), before);
        EXPECT_FALSE(conn().inTransaction());
    }
    EXPECT_QM_ERROR(store().row("c1"), qm::ErrorCode::RowNotFound);
    EXPECT_EQ(joined(store().row("c2")), "c2|网络2301|d1");
}

TEST_P(ClassStoreTest, ARenameMeetsWhatAnotherUserChangedSinceTheEditorShowedTheName)
{
    const struct
    {
        const char* what;
        const char* shown;     // the name of c1 as the editor showed it
        const char* meanwhile; // what another user does after that
        bool changed;
    } cases[] = {
        {"nothing", "软件2301", "UPDATE Classes SET ClassName = ClassName WHERE ClassID = 'c1'", false},
        {"another entry renamed", "软件2301", "UPDATE Classes SET ClassName = '他人' WHERE ClassID = 'c3'", false},
        {"this entry renamed", "软件2301", "UPDATE Classes SET ClassName = '别人改的' WHERE ClassID = 'c1'", true},
        {"this entry in other letters", "abc", "UPDATE Classes SET ClassName = 'ABC' WHERE ClassID = 'c1'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = c.shown;
        qmtest::execute(settings(), "UPDATE Classes SET ClassName = ? WHERE ClassID = 'c1'", {shown});
        qmtest::execute(settings(), c.meanwhile);
        const QStringList before = classes();
        const auto result = store().rename("c1", "新名字", shown);
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(std::holds_alternative<qm::Changed>(result), c.changed);
        if (c.changed) {
            EXPECT_EQ(classes(), before) << "No writes nothing";
            store().rename("c1", "新名字"); // Yes writes all the same
        }
        EXPECT_EQ(qmtest::scalar(settings(), "SELECT ClassName FROM Classes WHERE ClassID = 'c1'").toString(),
                  "新名字");
    }
    // A sibling's name is still refused; an entry deleted meanwhile is still a missing row.
    EXPECT_TRUE(std::holds_alternative<qm::Taken>(store().rename("c1", "网络2301", "新名字")));
    qmtest::execute(settings(), "DELETE FROM Classes WHERE ClassID = 'c1'");
    const QStringList before = classes();
    EXPECT_QM_ERROR(store().rename("c1", "新名字", "新名字"), qm::ErrorCode::RowNotFound);
    EXPECT_EQ(classes(), before);
}

TEST_P(ClassStoreTest, Delete)
{
    using Blocker = ClassStore::Blocker;
    const struct
    {
        const char* name;
        const char* id;
        Blocker blocker;
    } cases[] = {
        {"an entry with children", "d1", Blocker::Entries},
        {"a class that a student belongs to", "c2", Blocker::Students},
        {"a class with an archive", "c1", Blocker::None},
        {"the last class of a department", "c3", Blocker::None},
        {"the department, without classes now", "d3", Blocker::None},
        {"an entry another user deleted already", "c1", Blocker::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool there = !qmtest::rows(settings(), "SELECT 1 FROM Classes WHERE ClassID = ?", {c.id}).isEmpty();
        EXPECT_EQ(store().blocker(c.id), c.blocker);
        EXPECT_EQ(store().remove(c.id), c.blocker);
        EXPECT_EQ(qmtest::rows(settings(), "SELECT 1 FROM Classes WHERE ClassID = ?", {c.id}).isEmpty(),
                  c.blocker == Blocker::None || !there);
    }
    EXPECT_EQ(classes(), (QStringList{"c2|网络2301|d1", "d1|计算机系|0", "d2|Software Dept|0"}));
    // The archive of a deleted class stays in its table.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT ClassID FROM Archives WHERE ID = 'r1'").toString(), "c1");
}

// What another user files under an entry after the check before the question and
// before the delete keeps it.
TEST_P(ClassStoreTest, WhatAnotherUserFilesBeforeTheDeleteKeepsTheEntry)
{
    using Blocker = ClassStore::Blocker;
    qmtest::College other(settings());
    const struct
    {
        const char* name;
        const char* id;
        std::function<void()> meanwhile;
        Blocker blocker;
    } cases[] = {
        {"a sub-class", "c1", [&] { other.cls("x1", "夜校班", "c1"); }, Blocker::Entries},
        {"a student", "c3", [&] { other.student("s2", "c3", "2023002", "李四"); }, Blocker::Students},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(store().blocker(c.id), Blocker::None);
        c.meanwhile();
        EXPECT_EQ(store().remove(c.id), c.blocker);
        EXPECT_FALSE(qmtest::rows(settings(), "SELECT 1 FROM Classes WHERE ClassID = ?", {c.id}).isEmpty());
        EXPECT_FALSE(conn().inTransaction());
    }
}

// A delete and an add beneath the same entry at the same time: whichever holds the
// entry first decides, the other waits and then sees its result.
TEST_P(ClassStoreTest, ADeleteAndAnAddBeneathTheSameEntryAtOnce)
{
    // Another user deletes 英语2301 while this user adds a group under it: the add
    // waits for the delete and finds its parent gone.
    qmtest::duringAnotherUsersTransaction(
        settings(), GetParam(),
        [](qm::Connection& theirs) {
            theirs.lockRow("Classes", "ClassID", "c3", qm::Connection::RowLock::Update);
            theirs.execute("DELETE FROM Classes WHERE ClassID = 'c3'");
        },
        [&] { EXPECT_QM_ERROR(store().add("c3", "甲组"), qm::ErrorCode::RowNotFound); });
    EXPECT_TRUE(qmtest::rows(settings(), "SELECT 1 FROM Classes WHERE ClassName = '甲组'").isEmpty());

    // Another user files a group under 软件2301 while this user deletes it: the delete
    // waits for the add and then finds the group.
    qmtest::duringAnotherUsersTransaction(
        settings(), GetParam(),
        [](qm::Connection& theirs) {
            theirs.lockRow("Classes", "ClassID", "c1", qm::Connection::RowLock::Share);
            theirs.execute("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('g1', '乙组', 'c1')");
        },
        [&] { EXPECT_EQ(store().remove("c1"), ClassStore::Blocker::Entries); });
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ClassID FROM Classes WHERE ClassID IN ('c1', 'g1') ORDER BY 1"),
              (QStringList{"c1", "g1"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ClassStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
