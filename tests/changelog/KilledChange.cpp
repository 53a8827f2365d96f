// Ranks class c1 for 2023-2024 1 through ScoreStore as user teacher1 and stops at the
// moment its first argument names, writing "paused" and a line end to its output, then
// waits there to be killed:
//   changed    the ranks written, the entry not yet (a trigger on Score; on PostgreSQL,
//              where one statement writes both, its triggers run at that statement's end)
//   logged     the entry written, the transaction not yet committed (a trigger on ChangeLog)
//   committed  rank() returned, its transaction committed
// The other arguments: provider, data source, database, user; the password comes from
// QM_KILLED_PASSWORD when set. A trigger's pause runs inside the statement: on SQLite a
// function of this connection the trigger calls, on PostgreSQL a warning the trigger
// raises, which libpq hands to this process's notice receiver while the statement runs.
#include "data/Connection.h"
#include "data/Settings.h"
#include "domain/SchoolYear.h"
#include "evaluations/ScoreStore.h"

#include <QCoreApplication>
#include <QSqlDriver>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

[[noreturn]] void pauseHere()
{
    static const char kPaused[] = "paused\n";
    if (::write(STDOUT_FILENO, kPaused, sizeof kPaused - 1) < 0)
        std::_Exit(3);
    for (;;)
        ::pause();
}

void sqlitePause(sqlite3_context*, int, sqlite3_value**)
{
    pauseHere();
}

void pgNotice(void*, const PGresult* result)
{
    const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (message && std::strcmp(message, "qm_pause") == 0)
        pauseHere();
}

// Makes a statement on `table` (an UPDATE of Score, an INSERT into ChangeLog) pause.
void pauseAfter(qm::Connection& conn, const QString& table, const QString& event)
{
    const QVariant handle = conn.database().driver()->handle();
    if (conn.backend() == qm::Backend::SQLite) {
        sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
        sqlite3_create_function(db, "qm_pause", 0, SQLITE_UTF8, nullptr, sqlitePause, nullptr, nullptr);
        conn.execute(QStringLiteral("CREATE TEMP TRIGGER qm_pause AFTER %1 ON main.%2 BEGIN SELECT qm_pause(); END")
                         .arg(event, table));
        return;
    }
    PQsetNoticeReceiver(*static_cast<PGconn* const*>(handle.constData()), pgNotice, nullptr);
    conn.execute(QStringLiteral("CREATE OR REPLACE FUNCTION qm_pause() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                                "IF current_setting('qm.pause', true) = 'on' THEN RAISE WARNING 'qm_pause'; END IF; "
                                "RETURN NULL; END $$"));
    conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS qm_pause ON Score"));
    conn.execute(QStringLiteral("DROP TRIGGER IF EXISTS qm_pause ON ChangeLog"));
    conn.execute(QStringLiteral("CREATE TRIGGER qm_pause AFTER %1 ON %2 FOR EACH STATEMENT EXECUTE FUNCTION qm_pause()")
                     .arg(event, table));
    conn.execute(QStringLiteral("SET qm.pause = 'on'"));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s changed|logged|committed provider source database user\n", argv[0]);
        return 2;
    }
    qm::ConnectionSettings settings;
    settings.provider = args[2];
    settings.dataSource = args[3];
    settings.initialCatalog = args[4];
    settings.userId = args[5];
    if (qEnvironmentVariableIsSet("QM_KILLED_PASSWORD"))
        settings.password = qEnvironmentVariable("QM_KILLED_PASSWORD");
    qm::Connection conn;
    conn.setSettings(settings);
    conn.open();
    conn.setActingUser(QStringLiteral("teacher1"));
    const QString& moment = args[1];
    if (moment == QLatin1String("changed"))
        pauseAfter(conn, QStringLiteral("Score"), QStringLiteral("UPDATE"));
    else if (moment == QLatin1String("logged"))
        pauseAfter(conn, QStringLiteral("ChangeLog"), QStringLiteral("INSERT"));
    else if (moment != QLatin1String("committed"))
        return 2;
    qm::ScoreStore(conn).rank({QStringLiteral("2023"), QStringLiteral("2024"), QStringLiteral("1")},
                              QStringLiteral("c1"));
    pauseHere();
}
