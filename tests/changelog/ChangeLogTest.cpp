// The change log on both backends: every kind of change a store makes leaves one
// entry per row with the changed columns before and after (read back and parsed as
// JSON), in the change's transaction; a refused or failed change leaves none.

#include "data/ChangeLog.h"
#include "archives/ArchiveStore.h"
#include "classes/ClassStore.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/RowStatements.h"
#include "domain/RecordKind.h"
#include "domain/SchoolYear.h"
#include "evaluations/ScoreStore.h"
#include "import/StudentWrite.h"
#include "records/RecordStore.h"
#include "students/FamilyStore.h"
#include "students/StudentStore.h"
#include "support/College.h"
#include "support/OtherUser.h"
#include "support/TestDb.h"
#include "users/UserStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using qmtest::Db;

namespace {

// Makes changes through the stores and the log writers, then reads the ChangeLog table back to
// check what they left there. A test usually takes the highest LogID as a mark, makes its change,
// and fetches the entries past the mark, whose JSON columns are parsed into maps and compared as
// text. The fixture's connection acts as teacher1, while the entries are read on a separate
// connection, so a change has to be committed before it can be seen. The cases of the large table
// test share one database and build on one another, so their order matters.
struct Entry
{
    QString user;
    QString table;
    QString rowId;
    QString action;
    QVariantMap before;
    QVariantMap after;
    QString changedAt;
};

// A JSON object of the log as values; an empty column is no values. Fails the test
// when the text is not a JSON object.
QVariantMap parsed(const QVariant& text)
{
    // The side that does not apply, such as the values before an added row, takes this way out and
    // compares equal to an empty map.
    if (text.isNull() || text.toString().isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toString().toUtf8(), &error);
    // The ASSERT macros need a function returning void, so a bad text is reported with EXPECT and
    // the function goes on to return an empty map.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toString().toStdString();
    EXPECT_TRUE(doc.isObject()) << text.toString().toStdString();
    return doc.object().toVariantMap();
}

// The entries after `afterId`, oldest first, read on a connection of their own.
QList<Entry> entriesAfter(const qm::ConnectionSettings& settings, qint64 afterId)
{
    QList<Entry> out;
    // The columns are taken by position, so the SELECT list and the reads r[0] to r[6] have to
    // change together. Ordering by LogID lets callers compare entry by entry with the order in
    // which the changes were made.
    for (const QVariantList& r :
         qmtest::rows(settings,
                      QStringLiteral("SELECT UserNo, TableName, RowID, Action, BeforeValues, AfterValues, ChangedAt "
                                     "FROM ChangeLog WHERE LogID > ? ORDER BY LogID"),
                      {afterId}))
        out.append({r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(), parsed(r[4]), parsed(r[5]),
                    r[6].toString()});
    return out;
}

qint64 lastId(const qm::ConnectionSettings& settings)
{
    // MAX over an empty table is null; COALESCE turns it into 0, which entriesAfter can use as a
    // mark like any other.
    return qmtest::scalar(settings, QStringLiteral("SELECT COALESCE(MAX(LogID), 0) FROM ChangeLog")).toLongLong();
}

// Values compared as the log's JSON gives them back: a number by its value, null as null.
QString shown(const QVariantMap& values)
{
    // QVariantMap iterates in key order, so two maps with the same content give the same text
    // however they were written down.
    QStringList parts;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QVariant& v = it.value();
        // Null gets a text of its own, so a column logged as null differs from one logged as an
        // empty string: "Memo=<null>" against "Memo=".
        QString text = v.isNull() ? QStringLiteral("<null>") : v.toString();
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            text = QString::number(v.toDouble());
        parts << it.key() + QLatin1Char('=') + text;
    }
    return parts.join(QStringLiteral("; "));
}

QString sha256(const QByteArray& bytes)
{
    // Lower-case hex, the form in which the log is expected to hold PhotoSha256 and DocSha256.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// What one expected entry holds; an empty rowId stands for a new identifier, and
// `subset` compares only the columns named (an added row's values include its new key).
struct Expected
{
    const char* table;
    QString rowId;
    const char* action;
    QVariantMap before;
    QVariantMap after;
    // Needed wherever the entry holds a value the test cannot know beforehand, such as a generated
    // key. When false, an extra or missing column on either side fails the comparison.
    bool subset = false;
};

class ChangeLogTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or fatal failure in the base class returns from its SetUp but not from this one,
        // so it is checked before the database is touched.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College(settings()).small();
        // This is the user expectEntries looks for in each entry, so the two have to stay the
        // same.
        conn().setActingUser(QStringLiteral("teacher1"));
        ASSERT_TRUE(m_dir.isValid());
    }

    // Writes the bytes under the test's temporary directory and returns the path. The QFile is
    // closed when the function returns, so the content is on disk before a store opens the path.
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // Compares the entries one by one, in order. A wrong number of entries ends this helper at
    // once, since the loop indexes both lists with the same i; the calling test carries on after
    // it.
    void expectEntries(const QList<Entry>& got, const QList<Expected>& expected)
    {
        ASSERT_EQ(got.size(), expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            const Entry& e = got[i];
            const Expected& x = expected[i];
            EXPECT_EQ(e.user, QStringLiteral("teacher1"));
            // Letter case is ignored for table names, whereas the action below has to match
            // exactly.
            EXPECT_EQ(e.table.toLower(), QString::fromLatin1(x.table).toLower());
            if (!x.rowId.isEmpty()) {
                EXPECT_EQ(e.rowId, x.rowId);
            }
            EXPECT_EQ(e.action, QString::fromLatin1(x.action));
            EXPECT_TRUE(QDateTime::fromString(e.changedAt, Qt::ISODateWithMs).isValid()) << e.changedAt.toStdString();
            // The time must be UTC with milliseconds: 2024-05-01T08:30:00.000Z has 10 characters
            // of date, the T, 12 of time and the Z, 24 together.
            EXPECT_TRUE(e.changedAt.endsWith(QLatin1Char('Z')) && e.changedAt.size() == 24)
                << e.changedAt.toStdString();
            // With subset, reduces the logged values to the columns the expectation names. For the
            // added class these are ClassName and UpperID, so its new ClassID is not compared. A
            // named column that the entry lacks comes out as null, just like one logged as null,
            // and an empty expectation compares nothing on that side.
            const auto pick = [&](const QVariantMap& values, const QVariantMap& wanted) {
                if (!x.subset)
                    return values;
                QVariantMap out;
                for (auto it = wanted.cbegin(); it != wanted.cend(); ++it)
                    out.insert(it.key(), values.value(it.key()));
                return out;
            };
            EXPECT_EQ(shown(pick(e.before, x.before)), shown(x.before));
            EXPECT_EQ(shown(pick(e.after, x.after)), shown(x.after));
        }
    }

    // Deleted together with the fixture, so the paths returned by file() hold for the whole test.
    QTemporaryDir m_dir;
};

QVariantMap familyRow(qm::Connection& conn, const QString& id)
{
    // Reads all the columns the family store works with, because change() takes the complete
    // current row. An unknown id gives an empty map.
    return qm::readRow(conn, "Family", "ID", id, qm::FamilyStore::columns()).value_or(QVariantMap());
}

// A ranking's entry is expected to write this term as "2023-2024 1".
const qm::SchoolTerm kTerm{QStringLiteral("2023"), QStringLiteral("2024"), QStringLiteral("1")};

TEST_P(ChangeLogTest, EveryKindOfChangeIsLoggedWithItsValuesBeforeAndAfter)
{
    using V = QVariantMap;
    const QByteArray photo("GIF89a-photo-bytes");
    const QByteArray document("a document\n");
    const QString photoPath = file(QStringLiteral("p.gif"), photo);
    const QString docPath = file(QStringLiteral("d.txt"), document);
    // Filled in by the case that adds the archive and captured by reference in the cases after it,
    // which change, fill and delete that same archive. The table is built before any case runs, so
    // their expectations cannot contain the id and leave rowId empty.
    QString arcId;

    // `change` runs on the fixture's connection and `entries` lists what it must log, in order; an
    // empty list means the change must log nothing. A new case has to fit the state left by those
    // above it and needed by those below.
    const struct
    {
        const char* what;
        std::function<void(qm::Connection&)> change;
        QList<Expected> entries;
    } cases[] = {
        {"class added",
         [](qm::Connection& c) { qm::ClassStore(c).add("d2", "新班"); },
         {{"Classes", {}, "add", {}, V{{"ClassName", "新班"}, {"UpperID", "d2"}}, true}}},
        {"class renamed",
         [](qm::Connection& c) { qm::ClassStore(c).rename("c1", "软件一班", "软件1班"); },
         {{"Classes", "c1", "change", V{{"ClassName", "软件1班"}}, V{{"ClassName", "软件一班"}}}}},
        {"class renamed to its own name: nothing changed",
         [](qm::Connection& c) { qm::ClassStore(c).rename("c1", "软件一班"); },
         {}},
        {"student added",
         [](qm::Connection& c) {
             qm::StudentStore(c).add("c2", {{"StuNo", "C01"}, {"StuName", "新生"}});
         },
         {{"students", {}, "add", {}, V{{"ClassID", "c2"}, {"StuNo", "C01"}, {"StuName", "新生"}}, true}}},
        {"student changed",
         [](qm::Connection& c) {
             qm::StudentStore store(c);
             // The row as read serves both as the current state and as the base of the new values.
             // StuName and Memo are the two that differ, and although the rest are passed along
             // unchanged, the entry must name just these two.
             const QVariantMap current = store.values("sA");
             QVariantMap values = current;
             values.remove("StuID");
             values.remove("ClassID");
             values["StuName"] = "王伍";
             values["Memo"] = QVariant();
             store.change(current, values);
         },
         {{"students", "sA", "change", V{{"StuName", "王五"}, {"Memo", "第一行 第二行"}},
           V{{"StuName", "王伍"}, {"Memo", QVariant()}}}}},
        {"photo stored",
         [&](qm::Connection& c) { qm::StudentStore(c).setPhoto("s9", photoPath, nullptr); },
         {{"students", "s9", "change", V{{"PhotoSize", QVariant()}, {"PhotoSha256", QVariant()}},
           V{{"PhotoSize", photo.size()}, {"PhotoSha256", sha256(photo)}}}}},
        {"photo deleted",
         [](qm::Connection& c) { qm::StudentStore(c).deletePhoto("s9"); },
         {{"students", "s9", "change", V{{"PhotoSize", photo.size()}, {"PhotoSha256", sha256(photo)}},
           V{{"PhotoSize", QVariant()}, {"PhotoSha256", QVariant()}}}}},
        {"family member added",
         [](qm::Connection& c) {
             qm::FamilyStore(c).add("s9", {{"Name", "张父"}, {"Phone", "139"}});
         },
         {{"Family",
           {},
           "add",
           {},
           V{{"StuID", "s9"}, {"Name", "张父"}, {"Phone", "139"}, {"Memo", QVariant()}},
           true}}},
        {"family member changed",
         [](qm::Connection& c) {
             qm::FamilyStore store(c);
             const QVariantMap current = familyRow(c, "f1");
             // Name is given again with the value it already has, so the entry must show Phone
             // alone, going from null to 138.
             store.change(current, {{"Name", "赵父"}, {"Phone", "138"}});
         },
         {{"Family", "f1", "change", V{{"Phone", QVariant()}}, V{{"Phone", "138"}}}}},
        {"family member deleted",
         [](qm::Connection& c) { qm::FamilyStore(c).remove("f1"); },
         {{"Family",
           "f1",
           "delete",
           V{{"ID", "f1"},
             {"StuID", "sB"},
             {"Name", "赵父"},
             {"Sex", "男"},
             {"Relationship", "父亲"},
             {"Phone", "138"},
             {"WorkingOrg", QVariant()},
             {"Memo", QVariant()}},
           {}}}},
        {"prize added",
         [](qm::Connection& c) {
             qm::RecordStore(c, qm::records::kPrizeKind).add("s9", {{"PDate", "2024-05-01"}, {"PReason", "竞赛"}});
         },
         {{"Prize",
           {},
           "add",
           {},
           V{{"StuID", "s9"}, {"PDate", "2024-05-01"}, {"PReason", "竞赛"}, {"PDetail", QVariant()}},
           true}}},
        {"punishment changed",
         [](qm::Connection& c) {
             qm::RecordStore(c, qm::records::kPunishKind).change("Punish-sB", {{"PReason", "迟到"}});
         },
         {{"Punish", "Punish-sB", "change", V{{"PReason", "x"}}, V{{"PReason", "迟到"}}}}},
        {"certification deleted",
         [](qm::Connection& c) { qm::RecordStore(c, qm::records::kGradeKind).remove("g-sB"); },
         {{"Grade",
           "g-sB",
           "delete",
           V{{"ID", "g-sB"}, {"StuID", "sB"}, {"GDate", QVariant()}, {"GName", "CET-4"}, {"GMemo", QVariant()}},
           {}}}},
        {"evaluation added",
         [](qm::Connection& c) {
             // The total of 90.5 matters later: it puts s9 ahead of s10 when the class is ranked.
             // SOrder must still be empty here, since adding an evaluation does not rank it.
             qm::ScoreStore(c).add(kTerm, "s9", {{"SMoral", 80}, {"STotal", 90.5}});
         },
         {{"Score",
           {},
           "add",
           {},
           V{{"StuID", "s9"}, {"SMoral", 80}, {"STotal", 90.5}, {"SOrder", QVariant()}},
           true}}},
        {"evaluation changed",
         [](qm::Connection& c) {
             // Gives s10 a total of 70, below the 90.5 of s9, so the ranking in the next case
             // makes t-s10 second. The deletion of s10 further down expects this 70 and the rank 2
             // as values before.
             qm::ScoreStore(c).change("t-s10", {{"STotal", 70}, {"SMemo", "补考"}});
         },
         {{"Score", "t-s10", "change", V{{"STotal", QVariant()}, {"SMemo", QVariant()}},
           V{{"STotal", 70}, {"SMemo", "补考"}}}}},
        {"class ranked: one entry for the class, with every rank it changed",
         [](qm::Connection& c) { qm::ScoreStore(c).rank(kTerm, "c1"); },
         {{"Score", "c1", "change", V{{"t-s10", QVariant()}, {"term", "2023-2024 1"}},
           V{{"t-s10", 2}, {"term", "2023-2024 1"}}, true}}},
        {"ranked again: nothing changed", [](qm::Connection& c) { qm::ScoreStore(c).rank(kTerm, "c1"); }, {}},
        {"evaluation deleted",
         [](qm::Connection& c) { qm::ScoreStore(c).remove("t-sB"); },
         {{"Score", "t-sB", "delete", V{{"ID", "t-sB"}, {"StuID", "sB"}, {"STerm", "1"}}, {}, true}}},
        {"archive added",
         [&](qm::Connection& c) {
             const auto added = qm::ArchiveStore(c).add("c1", {{"ArcNo", "A-1"}, {"ArcName", "学籍"}});
             // std::get throws if the store answered with anything but an added entry, which the
             // ASSERT_NO_THROW around the case turns into a failure.
             arcId = std::get<qm::ArchiveEntry>(added).id;
         },
         {{"Archives",
           {},
           "add",
           {},
           V{{"ClassID", "c1"}, {"ArcNo", "A-1"}, {"ArcName", "学籍"}, {"Memo", QVariant()}},
           true}}},
        {"archive changed",
         [&](qm::Connection& c) {
             // ArcNo keeps its value and must therefore be absent from the entry.
             qm::ArchiveStore(c).change(arcId, {{"ArcNo", "A-1"}, {"ArcName", "学籍表"}});
         },
         {{"Archives", {}, "change", V{{"ArcName", "学籍"}}, V{{"ArcName", "学籍表"}}}}},
        {"archive document stored",
         [&](qm::Connection& c) { qm::ArchiveStore(c).upload(arcId, docPath, "说明.txt"); },
         {{"Archives",
           {},
           "change",
           V{{"DocName", QVariant()}, {"DocSize", QVariant()}},
           V{{"DocName", "说明.txt"}, {"DocSize", document.size()}, {"DocSha256", sha256(document)}}}}},
        {"archive deleted",
         [&](qm::Connection& c) { qm::ArchiveStore(c).remove(arcId); },
         {{"Archives",
           {},
           "delete",
           V{{"ArcNo", "A-1"}, {"ArcName", "学籍表"}, {"DocName", "说明.txt"}, {"DocSize", document.size()}},
           {},
           true}}},
        {"user added",
         [](qm::Connection& c) { qm::UserStore(c).add("T2", "老师", "Secret-1"); },
         {{"Users", "T2", "add", {}, V{{"UserNo", "T2"}, {"UserName", "老师"}, {"UserPwd", "password changed"}}}}},
        {"user renumbered, renamed and given a password",
         [](qm::Connection& c) {
             // The entry is filed under the number the user had before, T2, and the new one
             // appears among the values after. The password is logged as the fixed text "password
             // changed", so neither the old nor the new one can be read from the log.
             qm::UserStore(c).change({"T2", "老师"}, "T3", "王老师", QStringLiteral("Secret-2"),
                                     qm::Overwrite::IfUnchanged);
         },
         {{"Users", "T2", "change", V{{"UserNo", "T2"}, {"UserName", "老师"}},
           V{{"UserNo", "T3"}, {"UserName", "王老师"}, {"UserPwd", "password changed"}}}}},
        {"own password changed",
         [](qm::Connection& c) { qm::UserStore(c).changePassword("T3", "Secret-2", "Secret-3", "Secret-3"); },
         {{"Users", "T3", "change", {}, V{{"UserPwd", "password changed"}}}}},
        {"user deleted",
         [](qm::Connection& c) { qm::UserStore(c).remove("T3"); },
         {{"Users", "T3", "delete", V{{"UserNo", "T3"}, {"UserName", "王老师"}}, {}}}},
        {"students imported: one entry each and one for the import",
         [](qm::Connection& c) {
             // Builds I01 and I02 for class c2. The import must log one entry for each of them, in
             // row order, followed by a summary entry whose count is 2.
             QList<qm::importing::StudentRow> rows(2);
             for (int i = 0; i < 2; ++i) {
                 rows[i].values[qm::importing::kNoColumn] = QStringLiteral("I0%1").arg(i + 1);
                 rows[i].values[qm::importing::kNameColumn] = QStringLiteral("导入%1").arg(i + 1);
                 rows[i].classId = "c2";
             }
             // Returns from the lambda alone when it fails; the comparison of the entries still
             // runs afterwards.
             ASSERT_EQ(std::get<int>(qm::importing::writeStudents(c, rows)), 2);
         },
         {{"students", {}, "add", {}, V{{"ClassID", "c2"}, {"StuNo", "I01"}, {"StuName", "导入1"}, {"Sex", ""}}, true},
          {"students", {}, "add", {}, V{{"ClassID", "c2"}, {"StuNo", "I02"}, {"StuName", "导入2"}}, true},
          {"students", {}, "import", {}, V{{"students", 2}}}}},
        {"student deleted with every row of theirs",
         [](qm::Connection& c) { qm::StudentStore(c).remove("s10"); },
         {{"Family", "f2", "delete", V{{"Name", "李母"}}, {}, true},
          {"Prize", "Prize-s10", "delete", V{{"PReason", "x"}}, {}, true},
          {"Punish", "Punish-s10", "delete", V{{"PReason", "x"}}, {}, true},
          {"Grade", "g-s10", "delete", V{{"GName", "CET-4"}}, {}, true},
          {"Score", "t-s10", "delete", V{{"STotal", 70}, {"SOrder", 2}}, {}, true},
          {"students", "s10", "delete", V{{"StuNo", "10"}, {"StuName", "李四"}, {"PhotoSize", QVariant()}}, {}, true}}},
        {"class deleted",
         [](qm::Connection& c) { qm::ClassStore(c).remove("d2"); },
         {{"Classes", "d2", "delete", V{{"ClassID", "d2"}, {"ClassName", "空系"}, {"UpperID", "0"}}, {}}}},
    };
    // The class d2 holds 新班 until it is removed by the last case.
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case put 新班 under d2, and a class that still has entries under it is refused
        // by remove(). Plain SQL clears it without a log entry, and does so before the mark is
        // taken.
        if (std::string(c.what) == "class deleted")
            qmtest::execute(settings(), QStringLiteral("DELETE FROM Classes WHERE UpperID = 'd2'"));
        const qint64 mark = lastId(settings());
        ASSERT_NO_THROW(c.change(conn()));
        // A transaction left open would keep its entries invisible to the reading connection, so
        // this is checked before they are read.
        ASSERT_FALSE(conn().inTransaction());
        expectEntries(entriesAfter(settings(), mark), c.entries);
        first = false;
    }
    // Shows that the loop ran at all: an empty table of cases would otherwise pass unnoticed.
    EXPECT_FALSE(first);
}

// Texts that JSON must escape, and long ones, come back exactly.
TEST_P(ChangeLogTest, AnyTextIsValidJsonAndComesBackExactly)
{
    // Covers quotes, backslashes, control characters below 0x20, characters that take two UTF-16
    // units, a value of 4000 characters (12000 bytes in UTF-8) and text that looks like markup and
    // SQL.
    const QString texts[] = {
        QStringLiteral("他说\"你好\""),
        QStringLiteral("C:\\path\\to\\file \\\" \\n"),
        QStringLiteral("tab\there\nline\rcarriage\x01\x1f bell\a"),
        QStringLiteral("emoji 😀👩‍👩‍👧 and 𠀀"),
        QString(4000, QChar(u'长')),
        QStringLiteral("</script><!-- ' ; DROP TABLE ChangeLog; --"),
    };
    qm::FamilyStore store(conn());
    // Starts out null, which QString treats as equal to the empty text that a null Memo gives in
    // the first round.
    QString previous;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const qint64 mark = lastId(settings());
        // Read again in each round, because the row now holds the text stored by the round before
        // and change() needs the current values.
        const QVariantMap current = familyRow(conn(), "f2");
        store.change(current, {{"Name", "李母"}, {"Memo", text}});
        const QList<Entry> got = entriesAfter(settings(), mark);
        // Fatal, since got[0] below must exist.
        ASSERT_EQ(got.size(), 1);
        EXPECT_EQ(got[0].after.value("Memo").toString(), text);
        EXPECT_EQ(got[0].before.value("Memo").toString(), previous);
        previous = text;
    }
}

// Many entries of one table and action written at once (on PostgreSQL by COPY): in
// their order, each with its row and its JSON text exactly, none outside a transaction.
TEST_P(ChangeLogTest, ManyEntriesAtOnceAreWrittenInTheirOrder)
{
    // The three entries cover a missing before, a null turning into an empty string, and a missing
    // after. The first also carries a tab, a line break, a backslash and quotes, which must
    // survive the bulk path as well as the JSON.
    const QList<qm::JsonEntry> entries{
        {QStringLiteral("r1"), QString(), qm::valuesJson({{"Memo", QStringLiteral("tab\there\nline \\ \"q\" 😀")}})},
        {QStringLiteral("r2"), qm::valuesJson({{"Memo", QVariant()}}), qm::valuesJson({{"Memo", ""}})},
        {QStringLiteral("r3"), qm::valuesJson({{"STotal", 70}}), QString()},
    };
    // No transaction is open yet, so the same call that succeeds below has to be refused as a
    // whole.
    EXPECT_QM_ERROR(qm::writeLogJson(conn(), "Family", qm::ChangeAction::Change, entries), qm::ErrorCode::Unexpected);
    const qint64 mark = lastId(settings());
    conn().beginTrans();
    qm::writeLogJson(conn(), "Family", qm::ChangeAction::Change, entries);
    conn().commitTrans();
    // r2 shows that null and the empty string stay apart on the way through the log.
    expectEntries(entriesAfter(settings(), mark),
                  {{"Family", "r1", "change", {}, {{"Memo", QStringLiteral("tab\there\nline \\ \"q\" 😀")}}},
                   {"Family", "r2", "change", {{"Memo", QVariant()}}, {{"Memo", ""}}},
                   {"Family", "r3", "change", {{"STotal", 70}}, {}}});
}

// A refused change leaves no entry, and a change whose entry cannot be written is not
// made: the two are one transaction.
TEST_P(ChangeLogTest, ARefusedOrFailedChangeLeavesNoEntry)
{
    const qint64 mark = lastId(settings());
    qm::ClassStore classes(conn());
    EXPECT_TRUE(std::holds_alternative<qm::Taken>(classes.add("d1", "软件2班"))) << "a sibling's name";
    // The third argument is the name the caller believes is stored. The class is really called
    // 软件1班, so 别的名 makes the store answer Changed instead of renaming.
    EXPECT_TRUE(std::holds_alternative<qm::Changed>(classes.rename("c1", "新名", "别的名"))) << "changed meanwhile";
    // d1 still has classes under it, which blocks its removal.
    EXPECT_EQ(classes.remove("d1"), qm::ClassStore::Blocker::Entries);
    EXPECT_QM_ERROR(qm::StudentStore(conn()).add("gone", {{"StuNo", "X1"}, {"StuName", "无班"}}),
                    qm::ErrorCode::RowNotFound);
    EXPECT_EQ(qm::UserStore(conn()).changePassword("nobody", "a", "b", "b"), qm::UserStore::PasswordChange::NoUser);
    // One check for all the refusals above: not one of them may have moved the highest LogID.
    EXPECT_EQ(lastId(settings()), mark);

    // The log refuses its entries: the change goes with them.
    if (GetParam() == Db::SQLite) {
        // The trigger makes any insert into the log fail, so the changes below are sound in
        // themselves and can fail just at the logging step.
        qmtest::execute(settings(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ChangeLog "
                                                   "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    } else {
        // A PostgreSQL trigger calls a function, which has to exist before the trigger is created.
        qmtest::execute(settings(), QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                                   "$$ BEGIN RAISE EXCEPTION 'no'; END $$"));
        qmtest::execute(settings(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON ChangeLog "
                                                   "FOR EACH ROW EXECUTE FUNCTION refuse()"));
    }
    EXPECT_THROW(classes.rename("c1", "新名"), qm::Error);
    EXPECT_THROW(qm::ScoreStore(conn()).change("t-sB", {{"STotal", 1}}), qm::Error);
    // An import, whose entries go by COPY on PostgreSQL.
    QList<qm::importing::StudentRow> rows(2);
    // Numbers the rows R01 and R02, the pattern the LIKE 'R0%' below looks for.
    for (int i = 0; i < 2; ++i) {
        rows[i].values[qm::importing::kNoColumn] = QStringLiteral("R0%1").arg(i + 1);
        rows[i].values[qm::importing::kNameColumn] = QStringLiteral("拒绝%1").arg(i + 1);
        rows[i].classId = "c2";
    }
    // The students and their entries must go together: after the failure the count below has to be
    // 0, not 2.
    EXPECT_THROW(qm::importing::writeStudents(conn(), rows), qm::Error);
    EXPECT_EQ(
        qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE StuNo LIKE 'R0%'")).toInt(), 0);
    // The stores have to roll back on the way out. A transaction still open would draw later work
    // on this connection into the failed one.
    EXPECT_FALSE(conn().inTransaction());
    // The rename was undone, so c1 has the name it was seeded with; likewise the total of t-sB
    // below is null again rather than 1.
    EXPECT_EQ(
        qmtest::scalar(settings(), QStringLiteral("SELECT ClassName FROM Classes WHERE ClassID = 'c1'")).toString(),
        QStringLiteral("软件1班"));
    EXPECT_TRUE(qmtest::scalar(settings(), QStringLiteral("SELECT STotal FROM Score WHERE ID = 't-sB'")).isNull());
    EXPECT_EQ(lastId(settings()), mark);
}

// Each connection logs under its own user; entries of changes to one row follow the
// order of the commits, and keep the number the user had then.
TEST_P(ChangeLogTest, EachUserIsLoggedUnderTheNumberOfTheTime)
{
    // A second connection to the same database, with its own acting user. Both stay open while the
    // renames alternate between them, which shows that the user belongs to the connection and not
    // to the process.
    qm::Connection other;
    other.setSettings(settings());
    other.open();
    other.setActingUser(QStringLiteral("teacher2"));
    const qint64 mark = lastId(settings());
    qm::ClassStore(conn()).rename("c1", "一");
    qm::ClassStore(other).rename("c1", "二");
    qm::ClassStore(conn()).rename("c1", "三");
    // Runs after the three renames, and teacher2 is still expected below: an entry holds the
    // number as text and does not follow a later change in Users.
    qmtest::execute(settings(), QStringLiteral("UPDATE Users SET UserNo = 'renamed' WHERE UserNo = 'teacher2'"));
    QStringList got;
    for (const Entry& e : entriesAfter(settings(), mark))
        got << e.user + QLatin1Char(':') + e.before.value("ClassName").toString() + QStringLiteral("→") +
                   e.after.value("ClassName").toString();
    // The values form a chain, each entry starting from the name the previous one stored,
    // whichever connection stored it.
    EXPECT_EQ(got, (QStringList{"teacher1:软件1班→一", "teacher2:一→二", "teacher1:二→三"}));
}

// Two users changing one row at once: the later change waits for the earlier one's
// commit, and its entry starts from what that one stored.
TEST_P(ChangeLogTest, TwoUsersChangingOneRowAtOnceAreLoggedInCommitOrder)
{
    const qint64 mark = lastId(settings());
    // The first callback is the other user's work inside an open transaction, the second is this
    // user's rename made while that transaction is under way.
    qmtest::duringAnotherUsersTransaction(
        settings(), GetParam(),
        [](qm::Connection& c) {
            c.setActingUser(QStringLiteral("teacher2"));
            // The other user's change is spelled out step by step: lock the row, update it, log
            // it. The lock is what the rename on the fixture's connection has to wait for.
            c.lockRow("Classes", "ClassID", "c1", qm::Connection::RowLock::Update);
            c.execute(QStringLiteral("UPDATE Classes SET ClassName = '二' WHERE ClassID = 'c1'"));
            qm::logChanged(c, "Classes", "c1", {{"ClassName", "软件1班"}}, {{"ClassName", "二"}});
        },
        [&] { qm::ClassStore(conn()).rename("c1", "三"); });
    QStringList got;
    for (const Entry& e : entriesAfter(settings(), mark))
        got << e.user + QLatin1Char(':') + e.before.value("ClassName").toString() + QStringLiteral("→") +
                   e.after.value("ClassName").toString();
    // The second entry must start from 二. Had the store read the old name before waiting for the
    // lock, it would log 软件1班, a value already replaced when its own change was made.
    EXPECT_EQ(got, (QStringList{"teacher2:软件1班→二", "teacher1:二→三"}));
}

// Checks both ways of writing, from given values and from a SELECT, on a database of its own.
// Refusing to write without a transaction protects the rule that a change and its entry are
// committed or undone together. As nothing else writes to this database, the whole log can be
// counted instead of using a mark.
TEST(ChangeLogWriter, WritesNothingOutsideATransaction)
{
    qmtest::PreparedDatabase db(Db::SQLite);
    QMTEST_REQUIRE_DB(db);
    EXPECT_QM_ERROR(qm::logAdded(db.conn(), "Classes", "x", {{"ClassName", "x"}}), qm::ErrorCode::Unexpected);
    EXPECT_QM_ERROR(qm::logInsertSelect(db.conn(), "Classes", "x", qm::ChangeAction::Change, "NULL", "NULL", ""),
                    qm::ErrorCode::Unexpected);
    EXPECT_EQ(qmtest::scalar(db.settings(), QStringLiteral("SELECT COUNT(*) FROM ChangeLog")).toInt(), 0);
}

// A ranking writes and logs only the ranks it changes, each with the rank before
// (none, or one stored earlier) and the one it gives.
TEST_P(ChangeLogTest, ARankingLogsEveryRankItChangesAndNoOther)
{
    // Together with the t-s10 that the small college already has, this gives three cases: sA with
    // 90 holds the right rank 1, s9 with 80 holds a wrong 7, and s10 has neither total nor rank
    // and comes third.
    qmtest::College college(settings());
    college.insert("Score", {{"ID", "t-sA"},
                             {"StuID", "sA"},
                             {"SYear1", "2023"},
                             {"SYear2", "2024"},
                             {"STerm", "1"},
                             {"STotal", 90.0},
                             {"SOrder", 1}});
    college.insert("Score", {{"ID", "t-s9"},
                             {"StuID", "s9"},
                             {"SYear1", "2023"},
                             {"SYear2", "2024"},
                             {"STerm", "1"},
                             {"STotal", 80.0},
                             {"SOrder", 7}});
    const qint64 mark = lastId(settings());
    // The result counts the evaluations ranked, not the ranks changed: 3 here, though the entry
    // names two.
    EXPECT_EQ(qm::ScoreStore(conn()).rank(kTerm, "c1"), 3);
    EXPECT_EQ(qmtest::joinedRows(settings(), QStringLiteral("SELECT ID, SOrder FROM Score WHERE ID IN ('t-sA', "
                                                            "'t-s9', 't-s10') ORDER BY SOrder")),
              (QStringList{"t-sA|1", "t-s9|2", "t-s10|3"}));
    const QList<Entry> got = entriesAfter(settings(), mark);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].rowId, "c1");
    EXPECT_EQ(got[0].action, "change");
    // Compared as whole JSON objects, so a stray t-sA would fail the test. Its rank was 1 before
    // and after, and it must not appear on either side.
    EXPECT_EQ(QJsonObject::fromVariantMap(got[0].before),
              (QJsonObject{{"t-s9", 7}, {"t-s10", QJsonValue::Null}, {"term", "2023-2024 1"}}));
    EXPECT_EQ(QJsonObject::fromVariantMap(got[0].after),
              (QJsonObject{{"t-s9", 2}, {"t-s10", 3}, {"term", "2023-2024 1"}}));
}

// A ranking's entry names each evaluation by its identifier exactly, whatever its
// characters, beside the rank it had (none, or another) and the one it gets; a rank
// already right is left out.
TEST_P(ChangeLogTest, ARankingsEntryNamesEvaluationsOfAnyIdentifier)
{
    struct Evaluation
    {
        // Becomes a key in the entry's JSON, so the identifiers below mix quotes, backslashes,
        // control characters and characters outside the basic plane.
        QString id;
        const char* stuId;
        double total;
        QVariant rank; // stored before the ranking
    };
    const Evaluation evaluations[] = {
        {QStringLiteral("q\"b\\\\'x"), "sA", 90.0, QVariant()}, // ranked 1, had none
        {QStringLiteral("c\t\n\x01"), "s9", 80.0, 2},           // ranked 2, had 2 already
        {QStringLiteral("😀𠀀长"), "s10", 70.0, 7},              // ranked 3, had 7
    };
    qmtest::College college(settings());
    // The college's evaluation of s10 for the term takes the third's place.
    qmtest::execute(settings(), QStringLiteral("DELETE FROM Score WHERE StuID = 's10' AND SYear1 = '2023'"));
    // The totals 90, 80 and 70 fix the ranks as 1, 2 and 3 in the order of the array, which is
    // what the expectations below rely on.
    for (const Evaluation& e : evaluations)
        college.insert("Score", {{"ID", e.id},
                                 {"StuID", e.stuId},
                                 {"SYear1", "2023"},
                                 {"SYear2", "2024"},
                                 {"STerm", "1"},
                                 {"STotal", e.total},
                                 {"SOrder", e.rank}});
    const qint64 mark = lastId(settings());
    EXPECT_EQ(qm::ScoreStore(conn()).rank(kTerm, "c1"), 3);
    const QList<Entry> got = entriesAfter(settings(), mark);
    ASSERT_EQ(got.size(), 1);
    // evaluations[1] is missing on purpose: it had rank 2 and gets rank 2. The first appears with
    // null because it had no rank, the third with its old 7.
    EXPECT_EQ(QJsonObject::fromVariantMap(got[0].before),
              (QJsonObject{{evaluations[0].id, QJsonValue::Null}, {evaluations[2].id, 7}, {"term", "2023-2024 1"}}));
    EXPECT_EQ(QJsonObject::fromVariantMap(got[0].after),
              (QJsonObject{{evaluations[0].id, 1}, {evaluations[2].id, 3}, {"term", "2023-2024 1"}}));
    // The identifier is bound as a parameter, so its characters need no quoting in the SQL. This
    // shows that the rank reached the row itself and not just the log.
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT SOrder FROM Score WHERE ID = ?"), {evaluations[2].id})
                  .toInt(),
              3);
}

// The JSON written piece by piece (a ranking's entry) says what the writer of whole
// objects says, for any text and every kind of value.
TEST(ChangeLogJson, PiecesSayWhatTheObjectWriterSays)
{
    // Includes the empty string, a negative 64-bit number and 1e-7, a value small enough to be
    // written with an exponent.
    const QVariant values[] = {
        QVariant(),
        QVariant(7),
        QVariant(qint64(-3)),
        QVariant(90.5),
        QVariant(1e-7),
        QVariant(true),
        QVariant(QStringLiteral("")),
        QVariant(QStringLiteral("他说\"你好\"")),
        QVariant(QStringLiteral("C:\\path\\to\\file \\\" \\n")),
        QVariant(QStringLiteral("tab\there\nline\rcarriage\x01\x1f bell\a")),
        QVariant(QStringLiteral("emoji 😀👩‍👩‍👧 and 𠀀")),
        QVariant(QString(4000, QChar(u'长'))),
    };
    for (const QVariant& value : values) {
        SCOPED_TRACE(value.toString().left(40).toStdString());
        // A text is used as the key as well as the value, so jsonString faces the same difficult
        // characters as jsonValue, the empty text included. The other kinds of value share the key
        // "k".
        const QString key = value.typeId() == QMetaType::QString ? value.toString() : QStringLiteral("k");
        const QString pieces = u'{' + qm::jsonString(key) + u':' + qm::jsonValue(value) + u'}';
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(pieces.toUtf8(), &error);
        // The pieces must be valid JSON before anything is compared; two failed parses would both
        // give an empty object and look equal.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << pieces.toStdString();
        // Compares the parsed objects rather than the texts, so the two writers may differ in
        // spacing or in how they spell a number as long as the meaning is the same.
        EXPECT_EQ(doc.object(), QJsonDocument::fromJson(qm::valuesJson({{key, value}}).toUtf8()).object());
        EXPECT_EQ(doc.object().keys(), QStringList{key}) << "the key comes back exactly";
    }
}

// Applies to the TEST_P cases; the two plain TESTs above are outside this suite and run once.
INSTANTIATE_TEST_SUITE_P(Backends, ChangeLogTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
