// The class archives through their store, on each backend: the list of a node, the
// card, adding and changing with the number rule and the node's lock, deleting,
// and the document's upload and download, with what another user does meanwhile.
// The table is read back on a connection of its own.
#include "archives/ArchiveStore.h"

#include "archives/ArchiveRows.h"
#include "data/Connection.h"
#include "support/College.h"
#include "support/OtherUser.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/TestProgress.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <variant>

using qm::ArchiveStore;
using qm::TransferResult;
using qmtest::Db;

namespace {

// The expected strings in the tables below follow this order. A QVariantMap can't supply it,
// because it sorts its keys by name and would put ArcDate first.
const QStringList kCardColumns = {"ArcNo", "ArcName", "Keyword", "ArcDate", "Content", "Memo"};

// The card's values in the order of its boxes, joined by "|", null as "<null>".
QString joinedValues(const QVariantMap& values)
{
    // A column absent from the map reads as an invalid QVariant, which counts as null, so this
    // text doesn't show whether a column is missing or empty. The check of the map's keys in the
    // card test tells the two apart.
    QVariantList row;
    for (const QString& column : kCardColumns)
        row << values.value(column);
    return qmtest::joined(row);
}

// A full set of card values in which only number, name and date vary. The date is null unless
// given, and Memo is an empty string, not null, so valuesOf("C-2", "我的") joins to
// "C-2|我的|关键|<null>|内容\n两行|" with nothing after the last bar.
QVariantMap valuesOf(const QString& no, const QString& name, const QVariant& date = QVariant())
{
    return {{"ArcNo", no},     {"ArcName", name},         {"Keyword", "关键"},
            {"ArcDate", date}, {"Content", "内容\n两行"}, {"Memo", ""}};
}

// What a write came to: the values stored, or the number refused.
QString outcome(const std::variant<qm::ArchiveEntry, qm::Taken>& result)
{
    // Takes only the two results of a write made without the values the editor showed. With those
    // values change() may also answer qm::Changed, so such callers sort that out first and pass
    // the ArchiveEntry or Taken itself, which converts to this variant.
    if (const auto* taken = std::get_if<qm::Taken>(&result))
        return "taken " + taken->column + " " + taken->value;
    // Only two alternatives exist and Taken has been dealt with, so this get cannot throw.
    const qm::ArchiveEntry& e = std::get<qm::ArchiveEntry>(result);
    return "stored under " + e.classId + ": " + joinedValues(e.values);
}

// On the small college with the shared archive entries (archives/ArchiveRows.h).
class ArchiveStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    // Each test starts from the small college and the shared entries, and may change them freely
    // as long as it counts on no other test's rows.
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only, not from
        // this one. Without this check the rows would be inserted even though the database was not
        // prepared.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College college(settings());
        college.small();
        qmtest::putArchives(college);
    }

    // The row goes straight into the table, past the store and its number rule, so it can also
    // play an entry that another user has just filed.
    void entry(const char* id, const char* classId, const char* no, const char* name)
    {
        qmtest::College college(settings());
        qmtest::putArchiveEntry(college, id, classId, no, name);
    }

    // Every entry as another user reads it (all but the document), by ID.
    QStringList stored()
    {
        // DocName is left out as well as Doc, so equal lists before and after an action prove
        // nothing about the document; document() is there for that. ORDER BY ID keeps two readings
        // comparable.
        return qmtest::joinedRows(
            settings(),
            "SELECT ID, ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo FROM Archives ORDER BY ID");
    }
    // The stored document's size (-1 for null) and name.
    QStringList document(const QString& id)
    {
        // The size and name come as one string, such as "3|记录 一.doc" for c1b. An ID without a row
        // gives an empty list, which differs from "-1|..." for an entry whose document is null.
        return qmtest::joinedRows(settings(), "SELECT COALESCE(LENGTH(Doc), -1), DocName FROM Archives WHERE ID = ?",
                                  {id});
    }

    // Makes a new store on the fixture's own connection at each call, so nothing kept inside one
    // store object reaches the next call; what carries over is in the database or the connection.
    ArchiveStore store() { return ArchiveStore(conn()); }
};

TEST_P(ArchiveStoreTest, EachNodeListsOnlyItsOwnEntriesInTheOrderOfTheirNumbers)
{
    // Pinyin order, not the order of the characters' codes: 甲 (jia) before 乙 (yi).
    entry("e1", "c2", "乙-1", "乙档");
    // Inserted second, with the higher ID and the higher character code (乙 is U+4E59, 甲 is
    // U+7532). Order of insertion, ID or code would therefore put e1 first; only the pinyin order
    // expected below puts e2 first.
    entry("e2", "c2", "甲-1", "甲档");
    const struct
    {
        // The root "0" gives its own two entries and not those of the nodes below it. An ID that
        // names no node gives an empty list, just as the empty d2 does, and no error.
        const char* node;
        QStringList entries;
    } cases[] = {
        {"0", {"r1|R-1|规定甲", "r2|R-2|规定乙"}},
        {"d1", {"d1a|D-1|系档案"}},
        {"c1", {"c1a|C-1|学生名单", "c1b|C-2|班会记录"}},
        {"c2", {"e2|甲-1|甲档", "e1|乙-1|乙档"}},
        {"d2", {}},
        {"nowhere", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        QStringList entries;
        for (const qm::ArchiveListEntry& e : store().entriesUnder(c.node))
            entries << e.id + "|" + e.arcNo + "|" + e.arcName;
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_P(ArchiveStoreTest, TheCardHoldsTheValuesAndWhetherThereIsADocumentOfOneByteOrMore)
{
    const struct
    {
        const char* id;
        // For an ID without a row the two readers differ: card() returns no value, while values()
        // throws RowNotFound.
        QString values; // empty: no card
        bool hasDocument;
    } cases[] = {
        {"c1b", "C-2|班会记录|班会|2024-03-05|第一行\n第二行|备注", true},
        {"c1a", "C-1|学生名单|<null>|<null>|<null>|<null>", false}, // a document of 0 bytes is none
        {"r1", "R-1|规定甲|<null>|<null>|<null>|<null>", false},    // a null document
        {"gone", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::optional<qm::ArchiveCard> card = store().card(c.id);
        if (c.values.isEmpty()) {
            EXPECT_FALSE(card.has_value());
            EXPECT_QM_ERROR(store().values(c.id), qm::ErrorCode::RowNotFound);
            continue;
        }
        ASSERT_TRUE(card.has_value());
        // QVariantMap returns its keys sorted by name, hence the alphabetical order here instead
        // of that of kCardColumns. ID, ClassID, Doc and DocName must not be among them.
        EXPECT_EQ(card->values.keys(), QStringList({"ArcDate", "ArcName", "ArcNo", "Content", "Keyword", "Memo"}))
            << "the card's columns, no more";
        EXPECT_EQ(joinedValues(card->values), c.values);
        EXPECT_EQ(card->hasDocument, c.hasDocument);
        // values() has to agree with the card, since its result is what a later change() is given
        // as the values the editor showed.
        EXPECT_EQ(joinedValues(store().values(c.id)), c.values);
    }
}

TEST_P(ArchiveStoreTest, Add)
{
    const struct
    {
        const char* name;
        const char* classId;
        QVariantMap values;
        // Serves twice: as the expected result of add() and, from the text after the first ": ",
        // as the expected row in the table. A refusal names the number as it was typed, c-2, not
        // the stored C-2 it collides with.
        QString outcome;
    } cases[] = {
        {"a number filed under another node, in other letters", "c2", valuesOf("c-2", "名称"), "taken ArcNo c-2"},
        {"a number filed under the root", "c2", valuesOf("r-1", "名称"), "taken ArcNo r-1"},
        {"stored as typed, blanks included; no date is null", "c2", valuesOf(" N-1 ", "新档案"),
         "stored under c2:  N-1 |新档案|关键|<null>|内容\n两行|"},
        {"under the root, with a date", "0", valuesOf("A-0", "根档案", "2024-09-01"),
         "stored under 0: A-0|根档案|关键|2024-09-01|内容\n两行|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = stored();
        const auto result = store().add(c.classId, c.values);
        EXPECT_EQ(outcome(result), c.outcome);
        if (std::holds_alternative<qm::Taken>(result)) {
            EXPECT_EQ(stored(), before);
            continue;
        }
        const QString id = std::get<qm::ArchiveEntry>(result).id;
        // The store makes the ID itself, as a string of exactly 20 digits; the caller passes only
        // the node and the values.
        EXPECT_TRUE(QRegularExpression("^\\d{20}$").match(id).hasMatch()) << id.toStdString();
        // The expected row is built from the outcome: for " N-1 " the section after ": " is " N-1
        // |新档案|关键|<null>|内容\n两行|", blanks kept. The node goes in front, and two nulls follow
        // because a new entry has neither a document nor a document name.
        EXPECT_EQ(qmtest::joinedRows(settings(),
                                     "SELECT ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo, Doc, DocName "
                                     "FROM Archives WHERE ID = ?",
                                     {id}),
                  QStringList{QString(c.classId) + "|" + c.outcome.section(": ", 1) + "|<null>|<null>"});
        EXPECT_EQ(stored().size(), before.size() + 1);
    }
}

// The cases run in turn on the same entry c1b. The first three are refused and leave it as it was,
// so the last still finds the number C-2 and must not take the entry's own row for a collision.
TEST_P(ArchiveStoreTest, Change)
{
    const struct
    {
        const char* name;
        QVariantMap values;
        QString outcome;
    } cases[] = {
        {"another entry's number under the same node", valuesOf("C-1", "改名"), "taken ArcNo C-1"},
        {"another entry's number in other letters under another node", valuesOf("d-1", "改名"), "taken ArcNo d-1"},
        {"a number under the root", valuesOf("R-2", "改名"), "taken ArcNo R-2"},
        {"its own number in other letters, the date emptied", valuesOf("c-2", "改名"),
         "stored under c1: c-2|改名|关键|<null>|内容\n两行|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = stored();
        const auto result = store().change("c1b", c.values);
        EXPECT_EQ(outcome(result), c.outcome);
        if (std::holds_alternative<qm::Taken>(result))
            EXPECT_EQ(stored(), before);
        else
            EXPECT_EQ(std::get<qm::ArchiveEntry>(result).id, "c1b");
    }
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ClassID, ArcNo, ArcName, ArcDate FROM Archives WHERE ID = 'c1b'"),
              QStringList{"c1|c-2|改名|<null>"});
    // Size and name are still those of the shared entry, although a change rewrote the number, the
    // name and the date.
    EXPECT_EQ(document("c1b"), QStringList{"3|记录 一.doc"}) << "the document stays";
}

// change() with a third argument compares the row with what the editor showed and answers
// qm::Changed instead of writing if they differ; without that argument it writes regardless. Each
// round ends with the same values stored, by one way or the other, so the next starts from a known
// row: keyword 关键, no date.
TEST_P(ArchiveStoreTest, AChangeMeetsWhatAnotherUserChangedSinceTheEditorShowedTheEntry)
{
    const struct
    {
        const char* what;
        // The first case updates the row without altering a value and must not count as a change,
        // so it is the values that decide, not the fact of an update. The last case turns the null
        // date left by the earlier rounds into a given one.
        const char* meanwhile; // what another user does after the editor read c1b
        QString outcome;       // of the write with what the editor showed
    } cases[] = {
        {"nothing", "UPDATE Archives SET Memo = Memo WHERE ID = 'c1b'",
         "stored under c1: C-2|我的|关键|<null>|内容\n两行|"},
        {"another entry", "UPDATE Archives SET Memo = '他人' WHERE ID = 'c1a'",
         "stored under c1: C-2|我的|关键|<null>|内容\n两行|"},
        {"the name", "UPDATE Archives SET ArcName = '他人' WHERE ID = 'c1b'", "changed"},
        {"the keyword taken away", "UPDATE Archives SET Keyword = NULL WHERE ID = 'c1b'", "changed"},
        {"a date given", "UPDATE Archives SET ArcDate = '2026-01-02' WHERE ID = 'c1b'", "changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantMap shown = store().values("c1b");
        qmtest::execute(settings(), c.meanwhile);
        // Read after the other user's update, so that a difference later on can only come from
        // this user's write.
        const QStringList before = stored();
        const auto result = store().change("c1b", valuesOf("C-2", "我的"), shown);
        // Holds for a refusal too: the transaction must be over before the user is asked, or its
        // locks would last as long as the question stays open.
        EXPECT_FALSE(conn().inTransaction());
        if (std::holds_alternative<qm::Changed>(result)) {
            EXPECT_EQ(c.outcome, "changed");
            EXPECT_EQ(stored(), before) << "No writes nothing";
            store().change("c1b", valuesOf("C-2", "我的")); // Yes writes all the same
        } else {
            EXPECT_EQ(outcome(std::get<qm::ArchiveEntry>(result)), c.outcome);
        }
        EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ArcName, ArcDate FROM Archives WHERE ID = 'c1b'"),
                  QStringList{"我的|<null>"});
    }
    // An entry deleted meanwhile is still a missing row; a number taken is still refused.
    const QVariantMap shown = store().values("c1b");
    // The row is still as shown, so only the number stands in the way. std::get throws if the
    // result is anything but Taken, which fails the test.
    EXPECT_EQ(outcome(std::get<qm::Taken>(store().change("c1b", valuesOf("C-1", "我的"), shown))), "taken ArcNo C-1");
    qmtest::execute(settings(), "DELETE FROM Archives WHERE ID = 'c1b'");
    const QStringList before = stored();
    // The row is gone, so there is nothing to compare with: the answer is RowNotFound and not
    // qm::Changed.
    EXPECT_QM_ERROR(store().change("c1b", valuesOf("C-2", "我的"), shown), qm::ErrorCode::RowNotFound);
    EXPECT_EQ(stored(), before);
}

// The values go by column whatever the letter case of a name; a name of any other
// column is refused before anything is written, by add and by change alike.
TEST_P(ArchiveStoreTest, ValuesGoByColumnAndNoOtherNameIsTaken)
{
    // These three maps have a valid number and name and use numbers that are still free, so the
    // extra column is the only reason for a refusal.
    const QVariantMap document{{"ArcNo", "L-3"}, {"ArcName", "名"}, {"Doc", QByteArray("x")}};
    const QVariantMap node{{"ArcNo", "L-4"}, {"ArcName", "名"}, {"ClassID", "c1"}};
    const QVariantMap unknown{{"ArcNo", "L-5"}, {"ArcName", "名"}, {"Remark", "注"}};
    const struct
    {
        const char* name;
        bool adding;
        QVariantMap values;
        // joinedValues() looks up the exact column names and QVariantMap keys are case-sensitive.
        // The value given as "MEMO" shows up as 注 only if the returned entry carries the column's
        // own spelling.
        QString outcome;
    } cases[] = {
        {"added with names in other letters",
         true,
         {{"arcno", "L-1"}, {"ARCNAME", "小写"}, {"keyword", "词"}},
         "stored under c2: L-1|小写|词|<null>|<null>|<null>"},
        {"changed with names in other letters",
         false,
         {{"arcno", "L-2"}, {"ArcName", "改"}, {"MEMO", "注"}},
         "stored under 0: L-2|改|<null>|<null>|<null>|注"},
        {"the document added through the values", true, document, "refused"},
        {"the document changed through the values", false, document, "refused"},
        {"the node added through the values", true, node, "refused"},
        {"the node changed through the values", false, node, "refused"},
        {"added with a name of no column", true, unknown, "refused"},
        {"changed with a name of no column", false, unknown, "refused"},
    };
    // stored() leaves the document out, so its length is compared separately to show that a
    // refused "Doc" value did not get through.
    const auto documents = [&] {
        return qmtest::joinedRows(settings(), "SELECT ID, LENGTH(Doc) FROM Archives ORDER BY ID");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = stored();
        const QStringList documentsBefore = documents();
        QString outcome;
        try {
            // The local string hides the function of the same name; the leading :: reaches the
            // function, which the unnamed namespace makes visible in the global one.
            outcome = ::outcome(c.adding ? store().add("c2", c.values) : store().change("r1", c.values));
        } catch (const qm::Error& e) {
            EXPECT_EQ(e.code(), qm::ErrorCode::UnknownField);
            outcome = "refused";
        }
        EXPECT_EQ(outcome, c.outcome);
        if (outcome == "refused") {
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(documents(), documentsBefore);
        }
    }
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ClassID, ArcNo, ArcName, Keyword, Memo FROM Archives "
                                             "WHERE ArcNo IN ('L-1', 'L-2') ORDER BY ArcNo"),
              (QStringList{"c2|L-1|小写|词|<null>", "0|L-2|改|<null>|注"}));
}

TEST_P(ArchiveStoreTest, DeleteTakesTheEntryWithItsDocument)
{
    store().remove("c1b");
    // Removing is the one write here that accepts a missing row: change() and upload() throw
    // RowNotFound for it.
    store().remove("c1b"); // gone already: nothing happens
    EXPECT_TRUE(document("c1b").isEmpty());
    EXPECT_EQ(qmtest::joinedRows(settings(), "SELECT ID FROM Archives ORDER BY ID"),
              (QStringList{"c1a", "d1a", "r1", "r2"}));
}

// What another user did before this user's write or transfer.
TEST_P(ArchiveStoreTest, WhatAnotherUserDidMeanwhile)
{
    QTemporaryDir files;
    const QString source = files.filePath("文档.doc");
    qmtest::writeFile(source, "content");
    const QString target = files.filePath("下载.doc");
    qmtest::College other(settings());
    // Returns the action instead of running it, so that the loop can carry it out at the right
    // moment. The SQL text is captured by value because the parameter no longer exists by then.
    const auto execute = [&](const QString& sql) { return [this, sql] { qmtest::execute(settings(), sql); }; };
    const struct
    {
        const char* name;
        std::function<void()> meanwhile;
        // Transfers give their result as a number merely to share the QString type. They are all
        // expected to throw, so that number is never compared.
        std::function<QString(ArchiveStore&)> act;
        // The cases that leave this out get an empty string and so expect the error. The order of
        // the cases matters, as the deletions add up: r1 must survive the refused change to T-2
        // before its upload case deletes it.
        QString outcome; // empty: RowNotFound
    } cases[] = {
        {"a class deleted before an entry is filed under it", execute("DELETE FROM Classes WHERE ClassID = 'c2'"),
         [](ArchiveStore& s) { return outcome(s.add("c2", valuesOf("N-0", "孤儿"))); }},
        {"an entry deleted before its change", execute("DELETE FROM Archives WHERE ID = 'd1a'"),
         [](ArchiveStore& s) { return outcome(s.change("d1a", valuesOf("G-2", "改名"))); }},
        {"a number taken before an add", [&] { entry("x1", "d2", "T-1", "别人的"); },
         [](ArchiveStore& s) { return outcome(s.add("0", valuesOf("t-1", "我的"))); }, "taken ArcNo t-1"},
        {"a number taken before a change", [&] { entry("x2", "d2", "T-2", "别人的"); },
         [](ArchiveStore& s) { return outcome(s.change("r1", valuesOf("T-2", "我的"))); }, "taken ArcNo T-2"},
        {"an entry deleted before its upload", execute("DELETE FROM Archives WHERE ID = 'r1'"),
         [&](ArchiveStore& s) { return QString::number(int(s.upload("r1", source, "文档.doc"))); }},
        {"an entry deleted before its document's name is read", execute("DELETE FROM Archives WHERE ID = 'r2'"),
         [](ArchiveStore& s) { return s.document("r2").name; }},
        {"an entry deleted after its document's name was read, before its download",
         execute("DELETE FROM Archives WHERE ID = 'c1b'"),
         [&](ArchiveStore& s) { return QString::number(int(s.download("c1b", target))); }},
        {"a document removed before its download", execute("UPDATE Archives SET Doc = NULL WHERE ID = 'c1a'"),
         [&](ArchiveStore& s) { return QString::number(int(s.download("c1a", target))); }},
    };
    // The document of c1a, read before it was removed.
    qmtest::execute(settings(), "UPDATE Archives SET Doc = ? WHERE ID = 'c1a'", {QByteArray("xyz")});
    // Both documents can be read at this point, which shows that the two download cases fail
    // because of what happens in between and not because the document was never there.
    EXPECT_EQ(store().document("c1a").name, "空.doc");
    EXPECT_EQ(store().document("c1b").size, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.meanwhile();
        const QStringList before = stored();
        // The actions take the store by non-const reference, which cannot bind to the temporary
        // that store() returns.
        ArchiveStore s = store();
        if (c.outcome.isEmpty())
            EXPECT_QM_ERROR(c.act(s), qm::ErrorCode::RowNotFound);
        else
            EXPECT_EQ(c.act(s), c.outcome);
        EXPECT_EQ(stored(), before);
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_FALSE(QFile::exists(target));
    }
    // Hidden files are listed too, so a temporary file left by a failed download would show up
    // beside the source.
    EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"文档.doc"});
}

// An entry filed under a class that another user is deleting at that moment waits
// for the delete and then finds the class gone.
TEST_P(ArchiveStoreTest, AnEntryFiledUnderAClassBeingDeleted)
{
    qmtest::duringAnotherUsersTransaction(
        settings(), GetParam(),
        [](qm::Connection& theirs) {
            theirs.lockRow("Classes", "ClassID", "c2", qm::Connection::RowLock::Update);
            theirs.execute("DELETE FROM Classes WHERE ClassID = 'c2'");
        },
        [&] { EXPECT_QM_ERROR(store().add("c2", valuesOf("N-0", "孤儿")), qm::ErrorCode::RowNotFound); });
    // Read once both sides have finished: the add that threw must not have left an entry whose
    // node no longer exists.
    EXPECT_TRUE(qmtest::rows(settings(), "SELECT 1 FROM Archives WHERE ArcNo = 'N-0'").isEmpty());
}

TEST_P(ArchiveStoreTest, AnUploadedDocumentDownloadsByteForByte)
{
    QTemporaryDir sources;
    QTemporaryDir targets;
    // The rounds all use r1, so from the second on an upload also replaces the document and the
    // name of the round before.
    for (const qint64 n : {qint64(1), qint64(100), qint64(250), qint64(50) * 1024 * 1024}) {
        SCOPED_TRACE(n);
        const QString name = QStringLiteral("班级 档案 %1.doc").arg(n);
        const QString source = sources.filePath(name);
        const QByteArray bytes = qmtest::randomBytes(n);
        qmtest::writeFile(source, bytes);
        qmtest::RecordedProgress uploading;
        EXPECT_EQ(store().upload("r1", source, name, &uploading), TransferResult::Done);
        EXPECT_EQ(document("r1"), QStringList{QStringLiteral("%1|%2").arg(n).arg(name)});
        // Fatal, because first() on an empty list is not allowed. The total is announced once and
        // in bytes, 250 for the file of 250 bytes.
        ASSERT_EQ(uploading.begun().size(), 1);
        EXPECT_EQ(uploading.begun().first().total, n);
        EXPECT_EQ(uploading.ended(), 1);

        const qm::ArchiveDocumentInfo info = store().document("r1");
        EXPECT_EQ(info.name, name);
        EXPECT_EQ(info.size, n);
        const QString target = targets.filePath(QStringLiteral("下载 %1.doc").arg(n));
        // The old file is 300 bytes longer than the new one, 301 bytes for the document of one
        // byte; writing over it without truncating would leave a tail of x and fail the
        // comparison.
        qmtest::writeFile(target, QByteArray(n + 300, 'x')); // replaced, not overwritten in part
        qmtest::RecordedProgress downloading;
        EXPECT_EQ(store().download("r1", target, &downloading), TransferResult::Done);
        // Compared inside EXPECT_TRUE so that a failure does not print 50 MiB of bytes, as
        // EXPECT_EQ would try to.
        EXPECT_TRUE(qmtest::readFile(target) == bytes);
        ASSERT_EQ(downloading.begun().size(), 1);
        EXPECT_EQ(downloading.begun().first().total, n);
        QFile::remove(source);
        // With the download itself removed, whatever the folder still holds after the loop was
        // left behind by the transfer.
        QFile::remove(target);
    }
    // Nothing is left beside the downloads.
    EXPECT_TRUE(QDir(targets.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// An upload or download that does not complete changes nothing.
TEST_P(ArchiveStoreTest, ATransferThatDoesNotCompleteChangesNothing)
{
    QTemporaryDir files;
    const QString source = files.filePath("新 文档.doc");
    qmtest::writeFile(source, qmtest::randomBytes(qint64(3) * 1024 * 1024));
    const QString empty = files.filePath("空.doc");
    qmtest::writeFile(empty, {});
    const QString target = files.filePath("下载.doc");
    // 2 MiB for the stored document against 3 MiB for the new file, so the length alone tells
    // whether an upload replaced it. The name stays 记录 一.doc.
    qmtest::execute(settings(), "UPDATE Archives SET Doc = ? WHERE ID = 'c1b'", {qmtest::randomBytes(qint64(2) << 20)});
    const struct
    {
        const char* name;
        std::function<TransferResult(ArchiveStore&, qm::ProgressSink*)> transfer;
        qint64 cancelAt; // -1: not cancelled
        // Either the result returned or the code of the error thrown. A missing or empty source is
        // a result, NoContent, whereas a folder is an error on opening. /dev/full is a Linux
        // device that opens normally and fails on writing for lack of space, hence FileWriteFailed
        // and not FileOpenFailed.
        std::variant<TransferResult, qm::ErrorCode> outcome;
    } cases[] = {
        {"an upload cancelled half-way",
         [&](ArchiveStore& s, qm::ProgressSink* p) { return s.upload("c1b", source, "新 文档.doc", p); }, 1,
         TransferResult::Cancelled},
        {"an empty file", [&](ArchiveStore& s, qm::ProgressSink* p) { return s.upload("c1b", empty, "空.doc", p); }, -1,
         TransferResult::NoContent},
        {"a missing file",
         [&](ArchiveStore& s, qm::ProgressSink* p) { return s.upload("c1b", files.filePath("无.doc"), "无.doc", p); },
         -1, TransferResult::NoContent},
        {"a folder as the file",
         [&](ArchiveStore& s, qm::ProgressSink* p) { return s.upload("c1b", files.path(), "x", p); }, -1,
         qm::ErrorCode::FileOpenFailed},
        {"a download cancelled half-way",
         [&](ArchiveStore& s, qm::ProgressSink* p) { return s.download("c1b", target, p); }, 1,
         TransferResult::Cancelled},
        {"a download to a full disk",
         [&](ArchiveStore& s, qm::ProgressSink* p) { return s.download("c1b", "/dev/full", p); }, -1,
         qm::ErrorCode::FileWriteFailed},
        {"a download into a missing folder",
         [&](ArchiveStore& s, qm::ProgressSink* p) {
             return s.download("c1b", files.filePath("无此文件夹/下载.doc"), p);
         },
         -1, qm::ErrorCode::FileOpenFailed},
    };
    // The cases share one entry and one folder without a reset. That works because none may change
    // anything, which the three checks at the end of each round confirm before the next begins.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qmtest::RecordedProgress progress;
        if (c.cancelAt >= 0)
            progress.cancelAt(c.cancelAt);
        ArchiveStore s = store();
        if (const auto* code = std::get_if<qm::ErrorCode>(&c.outcome))
            EXPECT_QM_ERROR(c.transfer(s, &progress), *code);
        else
            EXPECT_EQ(c.transfer(s, &progress), std::get<TransferResult>(c.outcome));
        EXPECT_EQ(document("c1b"), QStringList{QStringLiteral("%1|记录 一.doc").arg(2 * 1024 * 1024)});
        // A download cancelled half-way must not leave a partial file under the name the user
        // chose, nor, by the listing below, under a temporary one.
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_EQ(QDir(files.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"新 文档.doc", "空.doc"}));
    }
}

// Runs the suite once per backend, so the SQL written in these tests has to be valid in both
// SQLite and PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
