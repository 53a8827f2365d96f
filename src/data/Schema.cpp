#include "data/Schema.h"

#include "data/Connection.h"
#include "data/Error.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

// Resources of a static library must be initialised from the global namespace.
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace qm {

QStringList tableNames()
{
    return {QStringLiteral("Classes"), QStringLiteral("students"), QStringLiteral("Family"),
            QStringLiteral("Prize"),   QStringLiteral("Punish"),   QStringLiteral("Grade"),
            QStringLiteral("Score"),   QStringLiteral("Archives"), QStringLiteral("Users")};
}

QString keyColumnOf(const QString& table)
{
    const QString t = table.toLower();
    if (t == QLatin1String("classes"))
        return QStringLiteral("ClassID");
    if (t == QLatin1String("students"))
        return QStringLiteral("StuID");
    if (t == QLatin1String("users"))
        return QStringLiteral("UserNo");
    if (t == QLatin1String("family") || t == QLatin1String("prize") || t == QLatin1String("punish") ||
        t == QLatin1String("grade") || t == QLatin1String("score") || t == QLatin1String("archives"))
        return QStringLiteral("ID");
    if (t == QLatin1String("changelog"))
        return QStringLiteral("LogID");
    return {};
}

namespace {

// The nine tables the database holds, by their lower-case names (matched without regard to case).
QStringList presentTables(Connection& conn)
{
    QString sql;
    QVariantList params;
    if (conn.backend() == Backend::SQLite) {
        sql = QStringLiteral("SELECT lower(name) FROM sqlite_master WHERE type = 'table' AND lower(name) IN "
                             "(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    } else {
        sql = QStringLiteral("SELECT lower(table_name) FROM information_schema.tables "
                             "WHERE table_schema = ANY (current_schemas(false)) AND lower(table_name) IN "
                             "(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    for (const QString& t : tableNames())
        params.append(t.toLower());
    QSqlQuery q = conn.query(sql, params);
    QStringList present;
    while (q.next())
        present.append(q.value(0).toString());
    return present;
}

} // namespace

bool hasAnyTable(Connection& conn)
{
    return !presentTables(conn).isEmpty();
}

QStringList missingTables(Connection& conn)
{
    const QStringList present = presentTables(conn);
    QStringList missing;
    for (const QString& t : tableNames()) {
        if (!present.contains(t.toLower()))
            missing.append(t);
    }
    return missing;
}

namespace {

// Splits a schema file into statements at semicolons that end a line.
QStringList statementsOf(const QString& script)
{
    QStringList out;
    QString current;
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")) || trimmed.isEmpty())
            continue;
        current += line + QLatin1Char('\n');
        if (trimmed.endsWith(QLatin1Char(';'))) {
            out.append(current.trimmed());
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty())
        out.append(current.trimmed());
    return out;
}

// The statements of a schema script for the connection's backend: "schema" (the nine
// tables, version 0) or "upgrade_N" (the step from version N - 1 to N).
QStringList scriptStatements(Connection& conn, const QString& script)
{
    initSchemaResource();
    const QString resource =
        QStringLiteral(":/quillmere/sql/%1_%2.sql")
            .arg(script, conn.backend() == Backend::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"));
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(ErrorCode::Unexpected, QStringLiteral("schema resource missing: ") + resource);
    return statementsOf(QString::fromUtf8(file.readAll()));
}

// The steps from version `from` up to the current one; the first step makes the
// version table, every step ends by recording its version there.
void runUpgradeSteps(Connection& conn, int from)
{
    for (int version = from + 1; version <= kSchemaVersion; ++version) {
        for (const QString& statement : scriptStatements(conn, QStringLiteral("upgrade_%1").arg(version)))
            conn.execute(statement);
        conn.execute(QStringLiteral("DELETE FROM SchemaVersion"));
        conn.execute(QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (?)"), {version});
    }
}

bool hasVersionTable(Connection& conn)
{
    const QString sql =
        conn.backend() == Backend::SQLite
            ? QStringLiteral(
                  "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = 'schemaversion'")
            : QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = ANY "
                             "(current_schemas(false)) AND lower(table_name) = 'schemaversion'");
    QSqlQuery q = conn.query(sql);
    return q.next() && q.value(0).toLongLong() > 0;
}

} // namespace

QStringList extraTableNames()
{
    return {QStringLiteral("ChangeLog")};
}

QStringList allTableNames()
{
    return tableNames() + extraTableNames();
}

int schemaVersion(Connection& conn)
{
    if (!hasVersionTable(conn))
        return 0;
    QSqlQuery q = conn.query(QStringLiteral("SELECT Version FROM SchemaVersion"));
    if (!q.next())
        throw Error(ErrorCode::StatementFailed, QStringLiteral("SchemaVersion holds no version"));
    const int version = q.value(0).toInt();
    if (q.next())
        throw Error(ErrorCode::StatementFailed, QStringLiteral("SchemaVersion holds more than one version"));
    return version;
}

int upgradeSchema(Connection& conn)
{
    conn.beginTrans();
    try {
        const int from = schemaVersion(conn);
        if (from < kSchemaVersion)
            runUpgradeSteps(conn, from);
        conn.commitTrans();
        return from;
    } catch (...) {
        if (conn.inTransaction())
            conn.rollbackTrans();
        throw;
    }
}

void createSchema(Connection& conn)
{
    const QStringList statements = scriptStatements(conn, QStringLiteral("schema"));
    // Joins a transaction the caller holds (the set-up tool adds the user Admin in the same
    // one); otherwise runs in a transaction of its own.
    const bool own = !conn.inTransaction();
    if (own)
        conn.beginTrans();
    try {
        for (const QString& statement : statements)
            conn.execute(statement);
        // A new database goes through the same steps as an upgraded one, so both end alike.
        runUpgradeSteps(conn, 0);
        if (own)
            conn.commitTrans();
    } catch (...) {
        if (own && conn.inTransaction())
            conn.rollbackTrans();
        throw;
    }
}

} // namespace qm
