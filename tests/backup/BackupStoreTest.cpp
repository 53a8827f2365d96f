// Backups: round trips between the backends compared byte by byte, the files a
// restore refuses, the writes that fail, and a backup taken while another user adds
// and deletes students.

#include "backup/BackupStore.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Progress.h"
#include "data/Schema.h"
#include "data/Transaction.h"
#include "support/OlderSchema.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <functional>

#include <sys/resource.h>

using qmtest::Db;

namespace {

// The same size and seed give the same bytes on each run, so a failure can be repeated; different
// seeds keep the binary values of the test rows apart.
QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char(gen.bounded(256));
    return b;
}

// A small college with what a copy must keep exactly: binary values small, just
// above the in-row size and of several pieces, an empty one and NULLs; texts with
// emoji, control characters and quotes, empty texts beside NULLs; dates; numbers.
void fill(qm::Connection& conn)
{
    // The rows become visible to other connections together at the commit, which matters because
    // dump reads through a connection of its own.
    qm::Transaction tx(conn);
    const auto ins = [&](const QString& sql, const QVariantList& values) { conn.execute(sql, values); };
    // The tests count on the number of rows added here: 2 classes, 4 students, 1 each in Family,
    // Prize, Punish, Grade and Score, 2 archives, 1 user and 2 log entries, 16 together. A row
    // added or removed here changes the 16 and 17 expected by the round trips.
    ins(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
        {QStringLiteral("d1"), QStringLiteral("计算机系"), QStringLiteral("0")});
    ins(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, ?)"),
        {QStringLiteral("c1"), QStringLiteral("软件1班 🎓"), QStringLiteral("d1")});
    const QString student = QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Sex, Birth, Memo, "
                                           "Address, Photo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins(student, {QStringLiteral("s1"), QStringLiteral("c1"), QStringLiteral("A01"), QStringLiteral("张三"),
                  QStringLiteral("男"), QStringLiteral("2004-02-29"),
                  QStringLiteral("行一\n行二\t\x01\x1f \"引号\" '单' 😀"), QString(), randomBytes(3000, 1)});
    ins(student, {QStringLiteral("s2"), QStringLiteral("c1"), QStringLiteral("A02"), QStringLiteral("李四"),
                  QVariant(QMetaType::fromType<QString>()), QStringLiteral("1999-12-31"), QStringLiteral(""),
                  QStringLiteral("  "), randomBytes(64 * 1024 + 1, 2)});
    ins(student,
        {QStringLiteral("s3"), QStringLiteral("c1"), QStringLiteral("A03"), QStringLiteral("王五"),
         QStringLiteral("女"), QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QString>()),
         QStringLiteral("路 1 号"), QVariant(QMetaType::fromType<QByteArray>())});
    // The photo is a value of zero bytes, unlike that of s3, which is NULL; a copy that mixes up
    // the two shows in the dump.
    ins(student, {QStringLiteral("s4"), QStringLiteral("c1"), QStringLiteral("A04"), QStringLiteral("赵六"),
                  QStringLiteral("女"), QStringLiteral("2001-01-01"), QStringLiteral("x"), QStringLiteral("y"),
                  QByteArray(0, '\0')});
    ins(QStringLiteral("INSERT INTO Family (ID, StuID, Name, Memo) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("f1"), QStringLiteral("s1"), QStringLiteral("张父"), QStringLiteral("")});
    ins(QStringLiteral("INSERT INTO Prize (ID, StuID, PDate, PReason) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("p1"), QStringLiteral("s1"), QStringLiteral("2023-09-01"), QStringLiteral("优秀")});
    ins(QStringLiteral("INSERT INTO Punish (ID, StuID, PDate) VALUES (?, ?, ?)"),
        {QStringLiteral("u1"), QStringLiteral("s2"), QStringLiteral("2023-10-01")});
    ins(QStringLiteral("INSERT INTO Grade (ID, StuID, GDate, GName) VALUES (?, ?, ?, ?)"),
        {QStringLiteral("g1"), QStringLiteral("s2"), QStringLiteral("2022-06-30"), QStringLiteral("CET-4")});
    // 0.1 and 1/3 have no exact binary form, so a copy that passes them through a shortened
    // decimal text comes out different.
    ins(QStringLiteral("INSERT INTO Score (ID, StuID, SYear1, SYear2, STerm, SMoral, SMind, STotal, SOrder) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {QStringLiteral("e1"), QStringLiteral("s1"), QStringLiteral("2023"), QStringLiteral("2024"),
         QStringLiteral("第一学期"), 0.1, 87.25, 1.0 / 3.0, 1});
    const QString archive = QStringLiteral(
        "INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, ArcDate, Doc, DocName) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ins(archive, {QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("N1"), QStringLiteral("成绩单"),
                  QStringLiteral("2024-01-15"), randomBytes(2 * 1024 * 1024 + 17, 3), QStringLiteral("成绩单.pdf")});
    ins(archive, {QStringLiteral("a2"), QStringLiteral("c1"), QStringLiteral("N2"), QStringLiteral("空"),
                  QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QByteArray>()), QString()});
    ins(QStringLiteral("INSERT INTO Users (UserNo, UserName, UserPwd) VALUES (?, ?, ?)"),
        {QStringLiteral("Admin"), QStringLiteral("系统管理员"), QStringLiteral("$argon2id$x")});
    const QString entry = QStringLiteral("INSERT INTO ChangeLog (LogID, ChangedAt, UserNo, TableName, RowID, Action, "
                                         "BeforeValues, AfterValues) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // The numbers 7 and 9 leave a gap on purpose: a restore that numbered the entries anew would
    // give other keys, and the next entry after a faithful one must be 10.
    ins(entry, {7, QStringLiteral("2024-03-01T08:15:30.123Z"), QStringLiteral("Admin"), QStringLiteral("students"),
                QStringLiteral("s1"), QStringLiteral("change"), QStringLiteral(R"({"Memo":""})"),
                QStringLiteral(R"({"Memo":"行一\n😀 \"引号\""})")});
    ins(entry, {9, QStringLiteral("2024-03-01T08:15:31.000Z"), QStringLiteral("Admin"), QStringLiteral("Family"),
                QStringLiteral("f1"), QStringLiteral("add"), QVariant(QMetaType::fromType<QString>()),
                QStringLiteral(R"({"Name":"张父"})")});
    tx.commit();
}

// Every table's rows, key order, every value as a kind and its exact content, by its
// column's name (the backends keep the archives' columns in different orders).
QStringList dump(const qm::ConnectionSettings& settings)
{
    // Opens its own connection, so it sees just what has been committed and not the open work of
    // the connection under test. Two dumps are equal only if the tables, the row order, the column
    // names and the values agree.
    QStringList out;
    qm::Connection conn;
    conn.setSettings(settings);
    conn.open();
    for (const QString& table : qm::allTableNames()) {
        QSqlQuery q = conn.query(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, qm::keyColumnOf(table)));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                // PostgreSQL folds unquoted column names to lower case while SQLite keeps them as
                // declared, so the names are compared in lower case.
                const QString name = q.record().fieldName(i).toLower();
                // NULL is asked for before the type, which keeps it apart from an empty value: a
                // NULL memo gives "memo=NULL", an empty one "memo=". Bytes are shown as their
                // size, the first 32 bytes in hex and a hash over the whole content, so a failure
                // stays readable for a document of many megabytes. Reals get 17 digits, enough to
                // tell two doubles apart.
                if (v.isNull())
                    row << name + QStringLiteral("=NULL");
                else if (v.typeId() == QMetaType::QByteArray)
                    row << name + QStringLiteral("=bytes:%1:%2")
                                      .arg(v.toByteArray().size())
                                      .arg(QString::fromLatin1(v.toByteArray().toHex().left(64)) +
                                           QString::number(qHash(v.toByteArray())));
                else if (v.typeId() == QMetaType::Double)
                    row << name + QStringLiteral("=real:%1").arg(v.toDouble(), 0, 'g', 17);
                else
                    row << name + QStringLiteral("=") + v.toString();
            }
            // Each entry starts with its column's name, so sorting them removes the difference in
            // column order between the backends.
            row.sort();
            out << table + QLatin1Char('|') + row.join(QLatin1Char('|'));
        }
    }
    return out;
}

struct Trip
{
    Db from;
    Db to;
};

// Builds test names such as SQLiteToPostgreSQL; googletest wants them unique and made of letters,
// digits and underscores.
std::string tripName(const testing::TestParamInfo<Trip>& info)
{
    const auto n = [](Db d) { return d == Db::SQLite ? std::string("SQLite") : std::string("PostgreSQL"); };
    return n(info.param.from) + "To" + n(info.param.to);
}

class RoundTrip : public testing::TestWithParam<Trip>
{
};

// Writes a backup from one backend, restores it into an empty database of the other or the same
// one, and compares at three levels: the info returned by the calls, the description computed from
// the restored database, and the dumps of the rows themselves.
TEST_P(RoundTrip, KeepsEveryTableByteForByte)
{
    qmtest::PreparedDatabase source(GetParam().from);
    QMTEST_REQUIRE_DB(source);
    qmtest::ScratchDatabase target(GetParam().to);
    QMTEST_REQUIRE_DB(target);
    fill(source.conn());
    // A document large enough to be restored on its own, in pieces.
    source.conn().execute(QStringLiteral("INSERT INTO Archives (ID, ClassID, ArcNo, ArcName, Doc, DocName) "
                                         "VALUES ('a3', 'c1', 'N3', '大', ?, '大.bin')"),
                          {randomBytes(qsizetype(17) * 1024 * 1024 + 5, 4)});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));

    const qm::backup::BackupInfo written = qm::backup::writeBackup(source.conn(), file);
    EXPECT_EQ(written.sourceBackend, GetParam().from == Db::SQLite ? "SQLite" : "PostgreSQL");
    EXPECT_EQ(written.formatVersion, 1);
    // The 16 rows of fill and the document a3.
    EXPECT_EQ(written.totalRows(), 17);
    // The binary columns are the students' Photo and the archives' Doc.
    EXPECT_EQ(written.binaryColumns(), 2);
    // What writeBackup returned must also be what a later reader finds in the file.
    EXPECT_EQ(qm::backup::readBackupInfo(file).tables, written.tables);

    target.touch();
    qm::Connection conn;
    conn.setSettings(target.settings());
    conn.openForSetup();
    // The empty options do not ask for replacing, which is enough because the target holds no
    // records yet.
    const qm::backup::BackupInfo restored = qm::backup::restoreBackup(conn, file, {});
    EXPECT_EQ(restored.tables, written.tables);
    EXPECT_EQ(qm::backup::describeDatabase(conn), written.tables);
    EXPECT_EQ(qm::schemaVersion(conn), qm::kSchemaVersion);
    conn.close();

    const QStringList before = dump(source.settings());
    const QStringList after = dump(target.settings());
    // Stops here if the source dump is not complete; two empty dumps would also be equal and prove
    // nothing.
    ASSERT_EQ(before.size(), 17);
    EXPECT_EQ(after, before);
    // The change log's numbering goes on after the restored entries.
    qmtest::execute(target.settings(), "INSERT INTO ChangeLog (ChangedAt, UserNo, TableName, RowID, Action) "
                                       "VALUES ('2024-03-02T00:00:00.000Z', 'Admin', 'Users', 'Admin', 'change')");
    EXPECT_EQ(qmtest::scalar(target.settings(), "SELECT MAX(LogID) FROM ChangeLog").toInt(), 10);
}

// A backup written from a database of schema version 1 (on SQLite the archives'
// document before its name) restores as the current version: the columns go by
// name, into a new database and over one that holds records alike.
TEST_P(RoundTrip, ABackupOfVersionOneRestoresAsTheCurrentVersion)
{
    qmtest::PreparedDatabase source(GetParam().from);
    QMTEST_REQUIRE_DB(source);
    qmtest::ScratchDatabase target(GetParam().to);
    QMTEST_REQUIRE_DB(target);
    fill(source.conn());
    // The connection is closed while the schema is changed underneath it through the settings, and
    // opened again so that the backup works on the older layout.
    source.conn().close();
    qmtest::makeSchemaVersionOne(source.settings());
    source.conn().open();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v1.qmbak"));
    const qm::backup::BackupInfo written = qm::backup::writeBackup(source.conn(), file);
    EXPECT_EQ(written.schemaVersion, 1);
    const QStringList before = dump(source.settings());
    // The older layout still holds the 16 rows of fill; no third archive is added in this test.
    ASSERT_EQ(before.size(), 16);

    target.touch();
    qm::Connection conn;
    conn.setSettings(target.settings());
    conn.openForSetup();
    // The order matters: the first pass needs an empty target because it may not replace anything,
    // and the rows it leaves are the records that the second pass has to replace.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "over records" : "into a new database");
        const qm::backup::BackupInfo restored = qm::backup::restoreBackup(conn, file, {replace});
        EXPECT_EQ(restored.tables, written.tables);
        EXPECT_EQ(qm::schemaVersion(conn), qm::kSchemaVersion);
        // The dump carries column names, so a value restored by position into the wrong column
        // would show here.
        EXPECT_EQ(dump(target.settings()), before);
        // The target must have the current column order of its own backend, whatever the backup
        // had: Doc comes last on SQLite, DocName on PostgreSQL. The comparison ignores case
        // because PostgreSQL reports the names in lower case.
        const QStringList columns = qmtest::columnsOf(target.settings(), QStringLiteral("Archives"));
        EXPECT_EQ(
            columns.last().compare(QLatin1String(GetParam().to == Db::SQLite ? "Doc" : "DocName"), Qt::CaseInsensitive),
            0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RoundTrip,
                         testing::Values(Trip{Db::SQLite, Db::SQLite}, Trip{Db::PostgreSQL, Db::PostgreSQL},
                                         Trip{Db::SQLite, Db::PostgreSQL}, Trip{Db::PostgreSQL, Db::SQLite}),
                         tripName);

// ---- refusals ---------------------------------------------------------------

void sqliteRun(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // The message belongs to SQLite and must be read before sqlite3_free releases it; freeing a
    // null pointer does nothing.
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// One way to damage a sound backup, together with a piece of the message that the refusal must
// contain. Checking the text shows that the file was refused for the expected reason and not for
// another one.
struct Spoil
{
    const char* name;
    std::function<void(const QString& file)> spoil;
    const char* says; // part of the refusal
};

class RestoreRefuses : public qmtest::PreparedDatabaseTest
{
};

// Damages a fresh copy of one sound backup in each case and tries to restore it over a target with
// one user. The refusal must name the damage, and the target must still hold that user and no
// student.
TEST_P(RestoreRefuses, FilesThatAreNotSoundBackupsAndLeavesTheTargetAsItWas)
{
    fill(conn());
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.qmbak"));
    qm::backup::writeBackup(conn(), good);

    const QList<Spoil> cases = {
        {"cut short",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.resize(file.size() / 2));
         },
         "不完整"},
        {"not SQLite",
         [](const QString& f) {
             QFile file(f);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write("PK\x03\x04 this is a zip file, not a backup");
         },
         "不是 Quillmere 备份文件"},
        {"another program's database",
         [](const QString& f) {
             // The file is removed first so that sqliteRun creates a new database: valid SQLite,
             // but with none of the backup's own tables.
             QFile::remove(f);
             sqliteRun(f, QStringLiteral("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('x')"));
         },
         "其他程序"},
        {"checksum disagrees",
         [](const QString& f) {
             // The photo of s1 is 3000 bytes long in fill, and the zeros have the same length. Row
             // count and size still agree, so only the checksum can reveal the change.
             sqliteRun(f, QStringLiteral("UPDATE students SET Photo = zeroblob(3000) WHERE StuID = 's1'"));
         },
         "校验和不一致"},
        {"row count disagrees", [](const QString& f) { sqliteRun(f, QStringLiteral("DELETE FROM Family")); },
         "应有 1 行"},
        {"newer format",
         [](const QString& f) {
             // The program writes format 1, so 2 stands for a file from a later format. Its tables
             // are untouched; the number alone must be enough to refuse it.
             sqliteRun(f, QStringLiteral("UPDATE QuillmereBackup SET Value = '2' WHERE Item = 'format_version'"));
         },
         "格式版本为 2"},
        {"unknown table",
         [](const QString& f) {
             // The count of 0 means no rows are missing; the unknown name itself has to lead to
             // the refusal.
             sqliteRun(f, QStringLiteral("INSERT INTO QuillmereBackup VALUES ('rows', 'Timetable', NULL, '0')"));
         },
         "不认识的数据表"},
        {"missing file", [](const QString& f) { QFile::remove(f); }, "找不到备份文件"},
    };
    for (const Spoil& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("spoiled.qmbak"));
        // QFile::copy does not overwrite, so the file left by the previous case has to go first.
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(good, file));
        c.spoil(file);

        qmtest::ScratchDatabase target(GetParam());
        target.touch();
        qm::Connection t;
        t.setSettings(target.settings());
        t.openForSetup();
        qm::createSchema(t);
        // This row is the witness: a restore that empties the tables before it has checked the
        // file would lose it.
        t.execute(QStringLiteral("INSERT INTO Users (UserNo, UserName) VALUES ('u', 'kept')"));
        try {
            // Replacing is allowed here, so the user already in the target cannot be the reason
            // for the refusal.
            qm::backup::restoreBackup(t, file, {true});
            ADD_FAILURE() << "restored";
        } catch (const qm::backup::Refused& r) {
            EXPECT_TRUE(r.message().contains(QString::fromUtf8(c.says))) << r.message().toStdString();
        }
        EXPECT_EQ(qmtest::joinedRows(target.settings(), QStringLiteral("SELECT UserNo, UserName FROM Users")),
                  QStringList{QStringLiteral("u|kept")});
        EXPECT_EQ(qmtest::scalar(target.settings(), QStringLiteral("SELECT COUNT(*) FROM students")).toInt(), 0);
    }
}

// Runs the same restore twice on one target. Without leave to replace, it must be refused, name
// the table that holds records and change nothing; with leave, the old class x must disappear and
// not be mixed with the restored ones.
TEST_P(RestoreRefuses, ATargetWithRecordsUnlessToldToReplaceIt)
{
    fill(conn());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    qm::backup::writeBackup(conn(), file);

    qmtest::PreparedDatabase target(GetParam());
    target.conn().execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('x', '旧', '0')"));
    try {
        qm::backup::restoreBackup(target.conn(), file, {false});
        ADD_FAILURE() << "restored over records";
    } catch (const qm::backup::Refused& r) {
        EXPECT_TRUE(r.targetHoldsRecords());
        // The old class is the only record the test puts into the target, so its table is the one
        // to be named.
        EXPECT_TRUE(r.message().contains(QStringLiteral("Classes"))) << r.message().toStdString();
    }
    EXPECT_EQ(qmtest::joinedRows(target.settings(), QStringLiteral("SELECT ClassID FROM Classes")),
              QStringList{QStringLiteral("x")});

    qm::backup::restoreBackup(target.conn(), file, {true});
    EXPECT_EQ(qmtest::joinedRows(target.settings(), QStringLiteral("SELECT ClassID FROM Classes ORDER BY ClassID")),
              (QStringList{QStringLiteral("c1"), QStringLiteral("d1")}));
    EXPECT_EQ(dump(target.settings()), dump(settings()));
}

// A restore stopped half-way (Ctrl-C, or the user's Cancel) leaves the old rows.
class StopAfter final : public qm::ProgressSink
{
public:
    // The count includes the call that stops: with 2, the first advance leaves 1 and goes on, the
    // second leaves 0 and returns false, which the restore turns into Cancelled.
    explicit StopAfter(int calls) : m_left(calls) {}
    void begin(const QString&, qint64) override {}
    bool advance(qint64) override { return --m_left > 0; }
    void end() override {}

private:
    int m_left;
};

TEST_P(RestoreRefuses, NothingOfAStoppedRestore)
{
    fill(conn());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    qm::backup::writeBackup(conn(), file);
    qmtest::PreparedDatabase target(GetParam());
    target.conn().execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('x', '旧', '0')"));
    StopAfter stop(2); // during the large document's pieces
    // Replacing is allowed, so the old rows are due to be removed; they must be back after the
    // exception, and no student may have arrived.
    EXPECT_THROW(qm::backup::restoreBackup(target.conn(), file, {true}, &stop), qm::Cancelled);
    EXPECT_EQ(qmtest::joinedRows(target.settings(), QStringLiteral("SELECT ClassID FROM Classes")),
              QStringList{QStringLiteral("x")});
    EXPECT_EQ(qmtest::scalar(target.settings(), QStringLiteral("SELECT COUNT(*) FROM students")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RestoreRefuses, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// ---- writing ----------------------------------------------------------------

class BackupWrite : public qmtest::PreparedDatabaseTest
{
};

// Makes the write fail part of the way through with a limit on file size, and checks that the
// earlier backup under the same name keeps its content and that no partial file stays beside it.
TEST_P(BackupWrite, AFullDiskOrAFileSizeLimitLeavesNoFile)
{
    fill(conn());
    QTemporaryDir dir;
    // A device is never written as a backup.
    EXPECT_THROW(qm::backup::writeBackup(conn(), QStringLiteral("/dev/full")), qm::backup::Refused);

    // The limit lets the file begin and stops it in the middle of the document.
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the previous backup");
    old.close();
    struct rlimit saved
    {
    };
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write returns an error instead, and that error is what the test wants to see reported.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    // 1 MiB is less than the document of 2 MiB and 17 bytes from fill. Only the soft limit is
    // lowered, since a process without privileges may raise it again up to the hard limit but
    // could not restore a lowered hard limit.
    limited.rlim_cur = rlim_t(1024) * 1024;
    setrlimit(RLIMIT_FSIZE, &limited);
    bool failed = false;
    try {
        qm::backup::writeBackup(conn(), file);
    } catch (const qm::Error& e) {
        failed = true;
        EXPECT_EQ(e.code(), qm::ErrorCode::FileWriteFailed) << e.detail().toStdString();
    }
    // The limit holds for the whole process, so it is lifted before the checks and the tests that
    // follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(failed);
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the previous backup"));
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("b.qmbak")});
}

TEST_P(BackupWrite, ANewFileIsForTheUserAlone)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    qm::backup::writeBackup(conn(), file);
    EXPECT_EQ(qmtest::octalMode(file), QStringLiteral("0600"));
}

// While the backup runs, another user adds a class with a student and a family
// member, and deletes a student with the family members, each in one transaction.
// Whatever moment the backup saw, it saw all of one change or none of it.
class Meddler final : public qm::ProgressSink
{
public:
    // Uses a second connection, because a change made through the backup's own connection would be
    // part of its transaction and not the work of another user.
    explicit Meddler(const qm::ConnectionSettings& settings) { m_other.setSettings(settings), m_other.open(); }
    void begin(const QString&, qint64) override {}
    // The backup calls this between its steps, so the changes fall into its running time without a
    // second thread. Call 0 adds class nc0, student ns0 and family member nf0 and deletes old0
    // with its family member; after 20 changes it only lets the backup go on.
    bool advance(qint64) override
    {
        if (m_changes >= 20)
            return true;
        const QString n = QString::number(m_changes++);
        qm::Transaction tx(m_other);
        m_other.execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')"),
                        {QStringLiteral("nc") + n, QStringLiteral("新班") + n});
        m_other.execute(
            QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("ns") + n, QStringLiteral("nc") + n, QStringLiteral("N") + n, QStringLiteral("新生")});
        m_other.execute(QStringLiteral("INSERT INTO Family (ID, StuID, Name) VALUES (?, ?, ?)"),
                        {QStringLiteral("nf") + n, QStringLiteral("ns") + n, QStringLiteral("家长")});
        // The family members go before their student, just as the class and the student above are
        // added before the rows that refer to them.
        m_other.execute(QStringLiteral("DELETE FROM Family WHERE StuID = ?"), {QStringLiteral("old") + n});
        m_other.execute(QStringLiteral("DELETE FROM students WHERE StuID = ?"), {QStringLiteral("old") + n});
        tx.commit();
        return true;
    }
    void end() override {}
    int changes() const { return m_changes; }

private:
    qm::Connection m_other;
    int m_changes = 0;
};

// Sets up 400 students with one family member each, lets Meddler change the data during the
// backup, and then looks in the file for rows whose partner is missing. Such a row would mean that
// tables were copied at different moments.
TEST_P(BackupWrite, IsOneSnapshotWhileAnotherUserWrites)
{
    // Photos enough for the SQLite copy to take several steps, with changes between them.
    {
        qm::Transaction tx(conn());
        conn().execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES ('c', '班', '0')"));
        // 400 photos of 20000 bytes make 8 million bytes. The names old0 to old399 are the ones
        // that Meddler deletes from, starting at 0.
        for (int i = 0; i < 400; ++i) {
            const QString n = QString::number(i);
            conn().execute(QStringLiteral("INSERT INTO students (StuID, ClassID, StuNo, StuName, Photo) "
                                          "VALUES (?, 'c', ?, ?, ?)"),
                           {QStringLiteral("old") + n, QStringLiteral("O") + n, QStringLiteral("学生"),
                            randomBytes(20000, quint32(i))});
            conn().execute(QStringLiteral("INSERT INTO Family (ID, StuID, Name) VALUES (?, ?, '家长')"),
                           {QStringLiteral("of") + n, QStringLiteral("old") + n});
        }
        tx.commit();
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.qmbak"));
    Meddler meddler(settings());
    qm::backup::writeBackup(conn(), file, &meddler);
    // Without a change during the backup, the checks below would pass and say nothing about the
    // snapshot.
    ASSERT_GT(meddler.changes(), 0) << "no change happened during the backup";
    // Only the old students are counted: each change adds one student and deletes one, so the
    // total would still be 400.
    EXPECT_LT(
        qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM students WHERE StuID LIKE 'old%'")).toInt(),
        400);

    // Reads the file with SQLite itself, and read-only, so the checks see the rows as written and
    // cannot change them.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto count = [&](const char* sql) {
        sqlite3_stmt* s = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), SQLITE_OK);
        sqlite3_step(s);
        const int n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
        return n;
    };
    // The first two queries find a student without a class and a family member without a student;
    // the third finds a student whose family member is missing, as a change seen by halves would
    // leave it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM students WHERE ClassID NOT IN (SELECT ClassID FROM Classes)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Family WHERE StuID NOT IN (SELECT StuID FROM students)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM students WHERE StuID NOT IN (SELECT StuID FROM Family)"), 0);
    sqlite3_close(db);
    // Each change keeps the two counts equal, so they must agree for whichever moment the backup
    // saw.
    EXPECT_EQ(qm::backup::readBackupInfo(file).tables.at(1).rows,
              qm::backup::readBackupInfo(file).tables.at(2).rows); // one family member per student
}

// Stops a backup at the n-th progress call of the step it names ("正在备份数据…" the
// copy, "正在核对备份…" SQLite's check of the written file); n = 0 only counts the
// step's calls. The check reports from a thread that polls its workers, so only the
// copy's count is the same from run to run: the check is stopped at its first call.
class StopInStep final : public qm::ProgressSink
{
public:
    StopInStep(QString step, int n) : m_step(std::move(step)), m_n(n) {}
    void begin(const QString& label, qint64) override { m_inStep = label == m_step; }
    // Calls outside the named step pass without being counted. Inside it the count is raised
    // before the comparison, so it is at least 1 and never equals an n of 0, which is why such a
    // sink lets the backup finish.
    bool advance(qint64) override { return !m_inStep || ++m_calls != m_n; }
    void end() override { m_inStep = false; }
    int calls() const { return m_calls; }

private:
    QString m_step;
    int m_n;
    bool m_inStep = false;
    int m_calls = 0;
};

// First lets one backup finish to learn how many progress calls the copy makes, then stops new
// backups at points chosen from that count. After each stop, no new file may be left and the
// connection must be ready for use.
TEST_P(BackupWrite, AStoppedBackupLeavesNoFileAndTheConnectionAsItWas)
{
    fill(conn());
    // A document of several steps of the copy.
    conn().execute(QStringLiteral("UPDATE Archives SET Doc = ? WHERE ID = 'a1'"),
                   {randomBytes(qsizetype(9) * 1024 * 1024, 5)});
    QTemporaryDir dir;
    const QString copying = QStringLiteral("正在备份数据…");
    const QString checking = QStringLiteral("正在核对备份…");
    StopInStep count(copying, 0);
    qm::backup::writeBackup(conn(), dir.filePath(QStringLiteral("whole.qmbak")), &count);
    // With a single call, the stop at the start and the one in the middle could not be told apart.
    ASSERT_GE(count.calls(), 2);
    // At the copy's first call, in its middle, and at its end: SQLite's check of the
    // copy (PostgreSQL's rows are counted and summed as they are copied).
    const struct
    {
        QString step;
        // The middle is half the counted calls, but at least 2 so that it differs from the first
        // stop: 10 calls give 5, while 3 calls give 1 and so 2.
        int n;
    } stops[] = {{copying, 1},
                 {copying, std::max(2, count.calls() / 2)},
                 GetParam() == Db::SQLite ? decltype(stops[0]){checking, 1}
                                          : decltype(stops[0]){copying, count.calls()}};
    int tries = 0;
    for (const auto& at : stops) {
        SCOPED_TRACE(at.step.toStdString() + " " + std::to_string(at.n));
        ++tries;
        const QString file = dir.filePath(QStringLiteral("stopped.qmbak"));
        StopInStep stop(at.step, at.n);
        EXPECT_THROW(qm::backup::writeBackup(conn(), file, &stop), qm::Cancelled);
        EXPECT_FALSE(QFileInfo::exists(file));
        // The finished backup from the counting run is the only file that may be there, hidden
        // ones included.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("whole.qmbak")});
        // No transaction of the backup is left open: a change through the same
        // connection is seen by another at once.
        EXPECT_FALSE(conn().inTransaction());
        // The rows stay in the database from one stop to the next, so each try needs its own key:
        // x1, x2, x3.
        const QString id = QStringLiteral("x%1").arg(tries);
        conn().execute(QStringLiteral("INSERT INTO Classes (ClassID, ClassName, UpperID) VALUES (?, ?, '0')"),
                       {id, id});
        // The count is read by way of the settings and not through conn(), since the connection
        // itself would also see a row it had not committed.
        EXPECT_EQ(
            qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM Classes WHERE ClassID = ?"), {id}).toInt(),
            1);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupWrite, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

// Month, day, hour and minute are padded to two digits, so 9 March at 7:05 gives 20240309-0705 and
// the names sort by time. The part before the date differs from that of the automatic copies.
TEST(BackupName, ProposesADatedNameWithItsOwnSuffix)
{
    EXPECT_EQ(qm::backup::proposedFileName(QDateTime(QDate(2024, 3, 9), QTime(7, 5))),
              QStringLiteral("Quillmere-备份-20240309-0705.qmbak"));
}

} // namespace
