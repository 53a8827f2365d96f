// Fills the database of the program's own settings (quillmere.ini or the
// QUILLMERE_* variables, as for quillmere-db) with the benchmarks' generated college
// of STUDENTS students (make_college STUDENTS): twenty classes in four departments,
// every card value filled. The database must be prepared (quillmere-db init) and
// hold no classes or students yet. For trying the windows on a large college.
#include "BenchSupport.h"
#include "data/Connection.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int students = app.arguments().value(1).toInt();
    if (students <= 0) {
        std::fprintf(stderr, "usage: make_college STUDENTS\n");
        return 2;
    }
    try {
        qm::Connection conn;
        conn.setSettings(qm::loadSettings());
        conn.open();
        if (qm::sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM Classes")) > 0 ||
            qm::sCount(conn, QStringLiteral("SELECT COUNT(*) AS s_count FROM students")) > 0) {
            std::fprintf(stderr, "the database already holds classes or students\n");
            return 1;
        }
        QElapsedTimer t;
        t.start();
        qmbench::fillCollege(conn, students);
        std::printf("%d students in %.1f s\n", students, double(t.elapsed()) / 1000.0);
        conn.close();
    } catch (const qm::Error& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.detail()));
        return 1;
    }
    return 0;
}
