// The students' store on the small college: the lists, the card, adding and
// changing with the 学号 check and the class lock, the delete of every row of a
// student, the photo, and what happens when another user gets there first.

#include "students/StudentStore.h"

#include "data/Connection.h"
#include "support/College.h"
#include "support/TestDb.h"
#include "support/TestFiles.h"
#include "support/TestProgress.h"

#include <QDir>
#include <QTemporaryDir>

#include <functional>

using qmtest::Db;

namespace {

// The tables with a StuID column that the tests empty or count. students stands last, so the reset
// loop removes the rows that refer to a student before the student.
const char* const kStudentTables[] = {"Family", "Prize", "Punish", "Grade", "Score", "students"};

// The sixteen edited columns with empty texts, a null birth and 男, as a new
// editor hands them over, with `changes` on top.
QVariantMap editorValues(const QVariantMap& changes)
{
    QVariantMap values;
    // QStringLiteral("") is empty but not null. The add test depends on that: a Mobile left alone
    // must come back as empty text, while a column missing from the map comes back as <null>.
    for (const char* column :
         {"StuNo", "StuName", "Political_Party", "Family_Place", "Nationality", "Id_Card", "DormRoom", "DormRoom_phone",
          "Mobile", "Address", "PostCard", "Family_Phone", "Duty", "Memo"})
        values.insert(QLatin1String(column), QStringLiteral(""));
    values.insert(QStringLiteral("Sex"), QStringLiteral("男"));
    values.insert(QStringLiteral("Birth"), QVariant());
    // insert() replaces the value of a key already there, so a change wins over its default. A key
    // outside the sixteen is simply added, which is how the refusal cases slip in ClassID or
    // Photo.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// What a write came to: "stored", "taken:<value>" or the error's number name.
// What add() or change() can hand back.
using Outcome = std::variant<qm::StoredStudent, qm::Taken, qm::Changed>;

// add() cannot answer Changed, so its variant has one alternative fewer than change() has.
// Widening it lets one case table hold both kinds of write. The lambda names its return type
// because std::visit needs the same type from each alternative.
Outcome widen(std::variant<qm::StoredStudent, qm::Taken> added)
{
    return std::visit([](auto outcome) -> Outcome { return outcome; }, std::move(added));
}

// Runs the write and turns its result or its qm::Error into one text, so that a case table can
// expect either in the same field. Another kind of exception is not caught and fails the test.
QString outcomeOf(const std::function<Outcome()>& write)
{
    try {
        const Outcome outcome = write();
        if (const auto* taken = std::get_if<qm::Taken>(&outcome))
            return QStringLiteral("taken:") + taken->column + QLatin1Char('=') + taken->value;
        if (std::holds_alternative<qm::Changed>(outcome))
            return QStringLiteral("changed");
        return QStringLiteral("stored");
    } catch (const qm::Error& e) {
        return QStringLiteral("error:%1").arg(e.number());
    }
}

// Gives the text outcomeOf() produces for this code, which relies on Error::number() being the
// integer value of the code.
QString error(qm::ErrorCode code)
{
    return QStringLiteral("error:%1").arg(int(code));
}

// Runs on a freshly filled college for each test and backend. The store works on conn(), while
// rows are arranged and checked with plain SQL through settings(), so a check does not depend on
// the store's own reading.
class StudentStoreTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function. Without
        // this test the college would be filled in a database that may not be there.
        if (IsSkipped() || HasFatalFailure())
            return;
        qmtest::College(settings()).small();
    }

    // A new store at each call, so nothing held in a store object can carry over from one step of
    // a test to the next.
    qm::StudentStore store() { return qm::StudentStore(conn()); }

    // Every student row but the photo, by identifier.
    QStringList students()
    {
        // One text per student, cells joined by "|" and a null shown as <null>. The fixed order
        // lets a test compare the lists from before and after a write directly.
        return qmtest::joinedRows(settings(), "SELECT StuID, ClassID, StuNo, StuName, Sex, Birth, Mobile, Memo "
                                              "FROM students ORDER BY StuID");
    }
    qint64 count(const char* table, const QString& stuId)
    {
        // A placeholder can stand for a value but not for a table name, so the table goes into the
        // text and only the identifier is bound.
        return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE StuID = ?").arg(table), {stuId})
            .toLongLong();
    }
};

TEST_P(StudentStoreTest, ListsTheStudentsFiledUnderANodeByNumberAsText)
{
    // Numbers sort as text, character by character: "10" comes before "9" because '1' is below
    // '9', and "A01" follows the digits. A node without students, or one that does not exist,
    // gives an empty list and no error.
    const struct
    {
        const char* classId;
        QStringList entries; // id|number|name
    } cases[] = {
        {"c1", {"s10|10|李四", "s9|9|张三", "sA|A01|王五"}},
        {"c2", {"sB|B01|赵六"}},
        {"d1", {"sD|D01|系里的"}}, // the department's own students only
        {"d2", {}},
        {"0", {}},
        {"gone", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classId);
        QStringList entries;
        for (const qm::StudentEntry& e : store().studentsOf(QString::fromLatin1(c.classId)))
            entries << e.id + "|" + e.number + "|" + e.name;
        EXPECT_EQ(entries, c.entries);
    }
}

TEST_P(StudentStoreTest, TheCardHoldsTheRowByColumnAndThePhoto)
{
    const QByteArray photo = qmtest::randomBytes(250'001);
    // Written with plain SQL, so this test checks the reading of a photo without depending on
    // setPhoto().
    qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sB'", {photo});

    const std::optional<qm::StudentCard> a = store().card("sA");
    // Stops the test here when there is no card, since the lines below dereference the optional.
    // The keys of a QVariantMap come out sorted, so the expected names are in alphabetical order.
    // Photo is not among them: it travels in the card's own photo member.
    ASSERT_TRUE(a.has_value());
    // Under the column tables' names on every backend.
    EXPECT_EQ(a->values.keys(), (QStringList{"Address", "Birth", "ClassID", "DormRoom", "DormRoom_phone", "Duty",
                                             "Family_Phone", "Family_Place", "Id_Card", "Memo", "Mobile", "Nationality",
                                             "Political_Party", "PostCard", "Sex", "StuID", "StuName", "StuNo"}));
    // Collects the values in a chosen column order rather than the map's sorted one, so the whole
    // row can be compared as one text.
    QStringList shown;
    for (const char* column :
         {"StuID", "ClassID", "StuNo", "StuName", "Sex", "Birth", "Political_Party", "Family_Place", "Nationality",
          "Id_Card", "DormRoom", "DormRoom_phone", "Mobile", "Address", "PostCard", "Family_Phone", "Duty", "Memo"})
        shown << a->values.value(QLatin1String(column)).toString();
    EXPECT_EQ(shown.join("|"), "sA|c1|A01|王五|男|2005-08-29|共青团员|四川省成都市|汉族|510104|3栋602|027-1|180|"
                               "锦江区31号|610021|028-2|班长|第一行 第二行");
    EXPECT_TRUE(a->photo.isEmpty());

    const std::optional<qm::StudentCard> b = store().card("sB");
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->photo, photo);
    EXPECT_TRUE(b->values.value("Sex").isNull()) << "a null stays null";

    // The editor's read is the card without the photo; a student deleted meanwhile has no card.
    EXPECT_EQ(store().values("sA"), a->values);
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sA'");
    EXPECT_FALSE(store().card("sA").has_value());
    // The two reads differ for a missing student: card() returns an empty optional, while values()
    // throws.
    EXPECT_QM_ERROR(store().values("sA"), qm::ErrorCode::RowNotFound);
}

TEST_P(StudentStoreTest, AddFilesTheStudentUnderTheClassAsTyped)
{
    // The quotes would end a literal if the text were pasted into the SQL. "\\n" is a backslash
    // and an n, not a line break, and must stay two characters. The emoji lies outside the basic
    // plane and takes two UTF-16 units.
    const QString tricky = QStringLiteral("O'Brien \"引号\" 100% \\n 😀");
    // 3999 characters and a percent sign make a memo of 4000 characters. In UTF-8 that is 3999 * 3
    // + 1 = 11998 bytes, so a limit counted in bytes would show up here.
    const QString memo = QString(3999, QChar(u'备')) + "%";
    const struct
    {
        const char* what;
        const char* classId;
        QVariantMap values;
        QString stored; // ClassID|StuNo|StuName|Sex|Birth|Mobile|Memo
    } cases[] = {
        {"blanks kept, empty texts stored as empty text", "c1",
         editorValues({{"StuNo", " C01 "}, {"StuName", " 新生 "}}), "c1| C01 | 新生 |男|<null>||"},
        {"quotes, percent, backslash, emoji, a long memo and a birth date", "c1",
         editorValues({{"StuNo", "C02%"}, {"StuName", tricky}, {"Sex", "女"}, {"Birth", "2004-02-29"}, {"Memo", memo}}),
         "c1|C02%|" + tricky + "|女|2004-02-29||" + memo},
        {"a department without classes takes students", "d2",
         editorValues({{"StuNo", "N01"}, {"StuName", "某人"}, {"Mobile", "139"}}), "d2|N01|某人|男|<null>|139|"},
        {"names in any letter case; what is not given stays null",
         "c2",
         {{"stuno", "C03"}, {"STUNAME", "某"}, {"mobile", "1"}},
         "c2|C03|某|<null>|<null>|1|<null>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = store().add(QString::fromLatin1(c.classId), c.values);
        // A fatal check, because std::get on the next line would throw if the number had been
        // reported as taken.
        ASSERT_TRUE(std::holds_alternative<qm::StoredStudent>(outcome));
        const auto& stored = std::get<qm::StoredStudent>(outcome);
        EXPECT_TRUE(stored.added);
        // The caller passes no identifier: the store makes one of 20 characters and hands it back,
        // and the checks below find the row by it.
        EXPECT_EQ(stored.id.size(), 20);
        const QStringList row = qmtest::joinedRows(
            settings(), "SELECT ClassID, StuNo, StuName, Sex, Birth, Mobile, Memo FROM students WHERE StuID = ?",
            {stored.id});
        EXPECT_EQ(row, QStringList{c.stored});
        // Takes the expected number out of the expected row: field 1 of "c1| C01 | 新生 |男|..." is "
        // C01 ", so the returned entry must keep the blanks too. This works only while no expected
        // number or name contains "|".
        EXPECT_EQ(stored.number, c.stored.section('|', 1, 1));
        EXPECT_EQ(stored.name, c.stored.section('|', 2, 2));
        EXPECT_TRUE(qmtest::scalar(settings(), "SELECT Photo FROM students WHERE StuID = ?", {stored.id}).isNull());
    }
    // The cases run on one database without a reset between them, so each needs a number of its
    // own. The five students of the small college and the four added make nine.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM students").toLongLong(), 5 + 4);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_P(StudentStoreTest, ChangeRewritesTheRowInPlace)
{
    const QByteArray photo = qmtest::randomBytes(1000);
    // Gives sA a photo before the changes, so the check after the loop can tell that change() left
    // the column alone.
    qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sA'", {photo});
    const struct
    {
        const char* what;
        QVariantMap changes;
        QString stored; // StuID|ClassID|StuNo|StuName|Sex|Birth|Mobile|Memo
    } cases[] = {
        {"its own number in other letter case is not taken",
         {{"StuNo", "a01"}, {"StuName", "王五"}},
         "sA|c1|a01|王五|男|<null>||"},
        {"a new number and name, a sex no box offers, a birth",
         {{"StuNo", "A01x"}, {"StuName", "王五五"}, {"Sex", "未知"}, {"Birth", "2005-01-31"}, {"Mobile", "1"}},
         "sA|c1|A01x|王五五|未知|2005-01-31|1|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, because change() compares this map with the stored row. The
        // first case turns A01 into a01 and clears the mobile, so a read from before it would make
        // the second case come back as changed.
        const QVariantMap read = store().values("sA");
        // The editor hands over all its columns, not only the edited ones. In the first case sA's
        // mobile 180 therefore becomes empty text and the birth 2005-08-29 becomes null.
        const auto outcome = store().change(read, editorValues(c.changes));
        ASSERT_TRUE(std::holds_alternative<qm::StoredStudent>(outcome));
        const auto& stored = std::get<qm::StoredStudent>(outcome);
        EXPECT_EQ(stored.id, "sA");
        EXPECT_EQ(stored.number, c.changes.value("StuNo").toString());
        EXPECT_EQ(stored.name, c.changes.value("StuName").toString());
        EXPECT_FALSE(stored.added);
        EXPECT_TRUE(students().contains(c.stored)) << students().join("\n").toStdString();
    }
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT Photo FROM students WHERE StuID = 'sA'").toByteArray(), photo)
        << "the photo is not the editor's";
    // Still five rows: a change must not leave a second row beside the old one.
    EXPECT_EQ(students().size(), 5);
}

// Refusals leave every row as it was and no transaction open.
TEST_P(StudentStoreTest, RefusalsWriteNothing)
{
    // The lambdas below hold s, sA and gone by reference and run later in the loop, so these must
    // be declared before the table and stay unchanged. One read of sA serves all cases because
    // none of them may write.
    qm::StudentStore s = store();
    const QVariantMap sA = s.values("sA");
    const QVariantMap gone{{"StuID", "gone"}, {"StuNo", "X"}, {"StuName", "X"}};
    const struct
    {
        const char* what;
        std::function<Outcome()> write;
        QString outcome;
    } cases[] = {
        {"a number of another class",
         [&] {
             // B01 belongs to a student of c2, yet it is refused for c1: a number is unique over
             // the whole table, not within a class.
             return widen(s.add("c1", editorValues({{"StuNo", "B01"}, {"StuName", "某"}})));
         },
         "taken:StuNo=B01"},
        {"a number in other letter case",
         [&] {
             return widen(s.add("c1", editorValues({{"StuNo", "a01"}, {"StuName", "某"}})));
         },
         "taken:StuNo=a01"},
        {"a taken number for a class that is gone: the number is said first",
         [&] {
             return widen(s.add("gone", editorValues({{"StuNo", "9"}, {"StuName", "某"}})));
         },
         "taken:StuNo=9"},
        {"a class that is gone",
         [&] {
             return widen(s.add("gone", editorValues({{"StuNo", "N01"}, {"StuName", "某"}})));
         },
         error(qm::ErrorCode::RowNotFound)},
        {"a number of blanks",
         [&] {
             // A number made up of blanks alone counts as missing, although blanks around a real
             // number are kept, as the add test shows.
             return widen(s.add("c1", editorValues({{"StuNo", " \t "}, {"StuName", "某"}})));
         },
         error(qm::ErrorCode::ConstraintViolation)},
        {"no name",
         [&] {
             // editorValues() leaves StuName as empty text here, so the name is present in the map
             // but empty, and that is refused as well.
             return widen(s.add("c1", editorValues({{"StuNo", "N02"}})));
         },
         error(qm::ErrorCode::ConstraintViolation)},
        {"a column that is not the editor's",
         [&] {
             // The class is an argument of add(), not one of the edited columns. A ClassID among
             // the values is refused rather than ignored, so it cannot compete with c1.
             return widen(s.add("c1", editorValues({{"StuNo", "N03"}, {"StuName", "某"}, {"ClassID", "c2"}})));
         },
         error(qm::ErrorCode::UnknownField)},
        {"a photo through the editor",
         [&] {
             // A photo is stored with setPhoto(). The editor's values may not carry one, not even
             // for a new student.
             return widen(s.add("c1", editorValues({{"StuNo", "N04"}, {"StuName", "某"}, {"Photo", QByteArray("x")}})));
         },
         error(qm::ErrorCode::UnknownField)},
        {"changed to another student's number",
         [&] {
             return s.change(sA, editorValues({{"StuNo", "9"}, {"StuName", "王五"}}));
         },
         "taken:StuNo=9"},
        {"changed to another's number in other case",
         [&] {
             return s.change(sA, editorValues({{"StuNo", "b01"}, {"StuName", "王五"}}));
         },
         "taken:StuNo=b01"},
        {"a changed name of blanks",
         [&] {
             return s.change(sA, editorValues({{"StuNo", "A01"}, {"StuName", "  "}}));
         },
         error(qm::ErrorCode::ConstraintViolation)},
        {"a student that is gone",
         [&] {
             return s.change(gone, editorValues({{"StuNo", "X"}, {"StuName", "X"}}));
         },
         error(qm::ErrorCode::RowNotFound)},
    };
    // Taken once before the loop, so a row written by one case would also show up in the cases
    // after it.
    const QStringList before = students();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcomeOf(c.write), c.outcome);
        EXPECT_EQ(students(), before);
        // A refusal by exception must close its transaction too, or the next write on this
        // connection would start inside it.
        EXPECT_FALSE(conn().inTransaction());
    }
}

// Another user (a connection of its own) acts between this user's read and write.
TEST_P(StudentStoreTest, AnotherUserGettingThereFirstIsNeverOverwritten)
{
    qm::StudentStore s = store();
    const struct
    {
        const char* what;
        QStringList meanwhile; // the other user's statements, after this user's read
        // Receives the row as it was before the other user's statements ran. The add cases have no
        // use for it.
        std::function<Outcome(const QVariantMap& read)> write;
        QString outcome;
        QString check; // what the table holds afterwards
        QStringList rows;
    } cases[] = {
        {"a number another user stored meanwhile, in other letter case",
         {"INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('sX', 'c2', 'c01', '别人')"},
         [&](const QVariantMap&) {
             return widen(s.add("c1", editorValues({{"StuNo", "C01"}, {"StuName", "新生"}})));
         },
         "taken:StuNo=C01",
         "SELECT StuID, StuNo FROM students WHERE StuNo IN ('C01', 'c01')",
         {"sX|c01"}},
        {"a number another user gave their student meanwhile",
         {"UPDATE students SET StuNo = 'A02' WHERE StuID = 's9'"},
         [&](const QVariantMap& read) {
             // s9 got A02 after this user's read, so only a check made at the time of the write
             // can find it. It has to ignore letter case to match a02.
             return s.change(read, editorValues({{"StuNo", "a02"}, {"StuName", "王五"}}));
         },
         "taken:StuNo=a02",
         "SELECT StuID, StuNo FROM students WHERE StuID IN ('s9', 'sA') ORDER BY StuID",
         {"s9|A02", "sA|A01"}},
        {"a class another user deleted meanwhile",
         {"DELETE FROM Classes WHERE ClassID = 'c2'"},
         [&](const QVariantMap&) {
             return widen(s.add("c2", editorValues({{"StuNo", "N01"}, {"StuName", "新生"}})));
         },
         error(qm::ErrorCode::RowNotFound),
         "SELECT COUNT(*) FROM students WHERE StuNo = 'N01'",
         {"0"}},
        {"a student another user deleted before the save",
         {"DELETE FROM students WHERE StuID = 'sA'"},
         [&](const QVariantMap& read) {
             return s.change(read, editorValues({{"StuNo", "A01"}, {"StuName", "新"}}));
         },
         error(qm::ErrorCode::RowNotFound),
         "SELECT COUNT(*) FROM students WHERE StuID = 'sA' OR StuName = '新'",
         {"0"}},
        {"a student another user changed before the save keeps their change until the user says",
         {"UPDATE students SET Mobile = '999' WHERE StuID = 'sA'"},
         [&](const QVariantMap& read) {
             // Starts from the read itself, so Memo is the only edit. StuID and ClassID are in the
             // read but are not editor columns, and leaving them in would be refused as unknown
             // fields.
             QVariantMap values = read;
             values.remove("StuID");
             values.remove("ClassID");
             values.insert("Memo", QStringLiteral("我改的"));
             return s.change(read, values);
         },
         "changed",
         "SELECT Mobile, Memo FROM students WHERE StuID = 'sA'",
         {"999|第一行 第二行"}},
        {"told to write over another user's change, the editor's values are stored",
         {"UPDATE students SET Mobile = '999' WHERE StuID = 'sA'"},
         [&](const QVariantMap& read) {
             // The same edit as in the case above, but Overwrite::Always skips the comparison with
             // the stored row. The map still holds the old mobile, so 180 replaces the other
             // user's 999.
             QVariantMap values = read;
             values.remove("StuID");
             values.remove("ClassID");
             values.insert("Memo", QStringLiteral("我改的"));
             return s.change(read, values, qm::Overwrite::Always);
         },
         "stored",
         "SELECT Mobile, Memo FROM students WHERE StuID = 'sA'",
         {"180|我改的"}},
        {"told to write over a student another user deleted",
         {"DELETE FROM students WHERE StuID = 'sA'"},
         [&](const QVariantMap& read) {
             // Overwriting applies to a row that is still there. A deleted student is not brought
             // back, and the write ends with the same error as without the flag.
             return s.change(read, editorValues({{"StuNo", "A01"}, {"StuName", "新"}}), qm::Overwrite::Always);
         },
         error(qm::ErrorCode::RowNotFound),
         "SELECT COUNT(*) FROM students WHERE StuID = 'sA' OR StuName = '新'",
         {"0"}},
        {"a change another user made in letter case only is no change",
         {"UPDATE students SET StuNo = 'a01' WHERE StuID = 'sA'"},
         [&](const QVariantMap& read) {
             // The stored a01 and the A01 of the read count as equal, so the save goes through
             // without asking. It then writes the number from the read, and the row holds A01
             // again.
             QVariantMap values = read;
             values.remove("StuID");
             values.remove("ClassID");
             values.insert("Memo", QStringLiteral("我改的"));
             return s.change(read, values);
         },
         "stored",
         "SELECT StuNo, Memo FROM students WHERE StuID = 'sA'",
         {"A01|我改的"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order makes the race: this user reads, the other user's statements run, and only
        // then does the write start with the outdated read.
        const QVariantMap read = s.values("sA");
        for (const QString& sql : c.meanwhile)
            qmtest::execute(settings(), sql);
        EXPECT_EQ(outcomeOf([&] { return c.write(read); }), c.outcome);
        EXPECT_EQ(qmtest::joinedRows(settings(), c.check), c.rows);
        EXPECT_FALSE(conn().inTransaction());
        // Back to the small college for the next case.
        for (const char* table : kStudentTables)
            qmtest::execute(settings(), QStringLiteral("DELETE FROM %1").arg(table));
        // Classes are emptied after the students filed under them. They need rebuilding as well,
        // because one of the cases deletes c2.
        qmtest::execute(settings(), "DELETE FROM Classes");
        qmtest::College(settings()).small();
    }
}

// A number another user stores between the check and the write (here a trigger
// stores it at the very moment of the write) is refused as taken, not as a failure.
TEST_P(StudentStoreTest, ANumberTakenDuringTheWriteIsTaken)
{
    // The rival row takes whatever number is just being written. Its own insert fires the trigger
    // again, so both versions below leave out the identifier ghost; otherwise the trigger would go
    // on inserting.
    const QString ghost =
        "INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES ('ghost', 'c2', NEW.StuNo, '影')";
    // A SQLite trigger covers a single event, so there are two. The first word of the event
    // completes the name: "UPDATE OF StuNo" gives race_UPDATE.
    if (GetParam() == Db::SQLite) {
        for (const char* event : {"INSERT", "UPDATE OF StuNo"})
            qmtest::execute(settings(),
                            QStringLiteral("CREATE TRIGGER race_%1 BEFORE %2 ON students "
                                           "WHEN NEW.StuID NOT IN ('ghost', 's9') BEGIN %3; END")
                                .arg(QString::fromLatin1(event).section(' ', 0, 0), QString::fromLatin1(event), ghost));
    } else {
        // PostgreSQL keeps the trigger's body in a function, and one trigger can serve both
        // events. A BEFORE trigger has to return NEW, since returning null would silently skip the
        // row.
        qmtest::execute(settings(), "CREATE FUNCTION race() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                    "IF NEW.StuID NOT IN ('ghost', 's9') THEN " +
                                        ghost + "; END IF; RETURN NEW; END $$");
        qmtest::execute(settings(), "CREATE TRIGGER race BEFORE INSERT OR UPDATE OF StuNo ON students "
                                    "FOR EACH ROW EXECUTE FUNCTION race()");
    }
    qm::StudentStore s = store();
    const QVariantMap read = s.values("sA");
    const QStringList before = students();
    EXPECT_EQ(outcomeOf([&] {
                  return widen(s.add("c1", editorValues({{"StuNo", "N01"}, {"StuName", "新生"}})));
              }),
              "taken:StuNo=N01");
    // The store's own check finds N02 free, and the trigger stores it just before the row is
    // updated. The refusal therefore comes from the database and has to be reported as taken.
    EXPECT_EQ(outcomeOf([&] {
                  return s.change(read, editorValues({{"StuNo", "N02"}, {"StuName", "王五"}}));
              }),
              "taken:StuNo=N02");
    // The ghost is gone as well: the trigger ran as part of the refused write and was undone with
    // it. That also lets the second write store a ghost under the same identifier.
    EXPECT_EQ(students(), before);
    EXPECT_FALSE(conn().inTransaction());
}

TEST_P(StudentStoreTest, DeleteRemovesEveryRowOfTheStudentOrNone)
{
    // A member and a prize another user added after this user's list was read go too.
    qmtest::College(settings())
        .insert("Family", {{"ID", "fX"}, {"StuID", "sB"}, {"Name", "赵母"}})
        .insert("Prize", {{"ID", "pX"}, {"StuID", "sB"}, {"PReason", "y"}});
    store().remove("sB");
    for (const char* table : kStudentTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table, "sB"), 0);
        // The row of s10 in each table shows that the deletes are limited to the one student.
        EXPECT_EQ(count(table, "s10"), 1);
    }
    EXPECT_FALSE(conn().inTransaction());

    // Deleted by another user already: nothing left to do, nothing else touched.
    const QStringList before = students();
    store().remove("sB");
    EXPECT_EQ(students(), before);

    // One delete refused: every row of the student stays.
    if (GetParam() == Db::SQLite) {
        // RAISE(ABORT) undoes only the failing statement and leaves the transaction open, so rows
        // deleted earlier come back only if the store rolls back itself. The trigger fires because
        // s10 has a score row.
        qmtest::execute(settings(), "CREATE TRIGGER no_score_delete BEFORE DELETE ON Score "
                                    "BEGIN SELECT RAISE(ABORT, 'score rows are kept'); END");
    } else {
        qmtest::execute(settings(), "CREATE FUNCTION keep_scores() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$ BEGIN RAISE EXCEPTION 'score rows are kept'; END $$");
        qmtest::execute(settings(), "CREATE TRIGGER no_score_delete BEFORE DELETE ON Score "
                                    "FOR EACH ROW EXECUTE FUNCTION keep_scores()");
    }
    try {
        store().remove("s10");
        ADD_FAILURE() << "the delete went through";
    } catch (const qm::Error& e) {
        // The backends report a refusal by a trigger differently: SQLite as a constraint error,
        // PostgreSQL as a raised exception. Either code is accepted.
        EXPECT_TRUE(e.code() == qm::ErrorCode::StatementFailed || e.code() == qm::ErrorCode::ConstraintViolation)
            << e.number();
    }
    // One row in each table, including those that may have been emptied before Score was reached,
    // shows that the whole delete was undone.
    for (const char* table : kStudentTables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table, "s10"), 1);
    }
    EXPECT_FALSE(conn().inTransaction());
}

TEST_P(StudentStoreTest, ThePhotoIsStoredFromItsFileAndRemoved)
{
    const QByteArray previous = qmtest::randomBytes(3000);
    const QByteArray photo = qmtest::randomBytes(2'500'123);
    // Deletes the folder and both files when the test ends. The file names hold a blank and
    // Chinese characters, so the path has to survive both on its way to the store.
    QTemporaryDir files;
    const QString full = files.filePath("证件 照.jpg");
    const QString empty = files.filePath("空.jpg");
    qmtest::writeFile(full, photo);
    qmtest::writeFile(empty, {});
    // An empty or missing file counts as nothing to store and keeps the photo there was; it does
    // not clear it. A folder exists but cannot be read as a file, so that case is an error.
    const struct
    {
        const char* what;
        QString path;
        qint64 cancelAt; // -1: never
        qint64 failAt;   // -1: never
        QString outcome;
        bool stored;   // the file replaced the photo
        bool progress; // the copy told its progress
    } cases[] = {
        {"a file", full, -1, -1, "done", true, true},
        {"an empty file", empty, -1, -1, "nothing", false, false},
        {"a missing file", files.filePath("不存在.jpg"), -1, -1, "nothing", false, false},
        {"a copy the user stops", full, 1, -1, "cancelled", false, true},
        {"a copy that fails", full, -1, 1, error(qm::ErrorCode::FileWriteFailed), false, true},
        {"a folder", files.path(), -1, -1, error(qm::ErrorCode::FileOpenFailed), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the old photo back before each case, because the first one replaces it. A copy that
        // does not finish must leave exactly these bytes.
        qmtest::execute(settings(), "UPDATE students SET Photo = ? WHERE StuID = 'sB'", {previous});
        qmtest::RecordedProgress progress;
        progress.cancelAt(c.cancelAt);
        progress.failAt(c.failAt);
        QString outcome;
        try {
            // There is no default branch: a result not listed here leaves the outcome empty, and
            // the comparison below fails.
            switch (store().setPhoto("sB", c.path, &progress)) {
            case qm::TransferResult::Done:
                outcome = "done";
                break;
            case qm::TransferResult::NoContent:
                outcome = "nothing";
                break;
            case qm::TransferResult::Cancelled:
                outcome = "cancelled";
                break;
            }
        } catch (const qm::Error& e) {
            outcome = QStringLiteral("error:%1").arg(e.number());
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(qmtest::scalar(settings(), "SELECT Photo FROM students WHERE StuID = 'sB'").toByteArray(),
                  c.stored ? photo : previous);
        // Progress that was begun must also be ended, once each, even when the copy is stopped or
        // fails. When there is nothing to copy, or the file cannot be opened, it is not begun at
        // all.
        EXPECT_EQ(progress.begun().size(), c.progress ? 1 : 0);
        EXPECT_EQ(progress.ended(), c.progress ? 1 : 0);
    }
    // Only sB has a photo, so none of the writes reached another student's row.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM students WHERE Photo IS NOT NULL").toLongLong(), 1);

    for (int round = 0; round < 2; ++round) { // the second time there is no photo to remove: no failure either
        SCOPED_TRACE(round);
        store().deletePhoto("sB");
        EXPECT_TRUE(qmtest::scalar(settings(), "SELECT Photo FROM students WHERE StuID = 'sB'").isNull());
    }
    // Removing the photo clears the column and leaves the rest of the row in place.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT StuName FROM students WHERE StuID = 'sB'").toString(), "赵六");

    // A student another user deleted gets no photo and loses none.
    qmtest::execute(settings(), "DELETE FROM students WHERE StuID = 'sB'");
    // The file is good and no progress is passed, so the missing student is the only reason left
    // for the failure.
    EXPECT_QM_ERROR(store().setPhoto("sB", full, nullptr), qm::ErrorCode::RowNotFound);
    EXPECT_QM_ERROR(store().deletePhoto("sB"), qm::ErrorCode::RowNotFound);
    // The five students less the deleted sB: setPhoto() must not create a row for a student who is
    // gone.
    EXPECT_EQ(qmtest::scalar(settings(), "SELECT COUNT(*) FROM students").toLongLong(), 4);
}

// Runs each test above once per backend; GetParam() tells a test which one it is on, and dbName
// supplies the suffix of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, StudentStoreTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
