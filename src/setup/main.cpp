// quillmere-db: prepares a Quillmere database (schema, the user Admin, demo data).

#include "data/Identity.h"
#include "setup/SetupTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

int main(int argc, char* argv[])
{
#ifdef Q_OS_WIN
    SetConsoleOutputCP(CP_UTF8);
#endif
    // Pictures are drawn on QImage without text, so no GUI application (and no display) is needed.
    QCoreApplication app(argc, argv);
    qm::identity::applyTo(QStringLiteral("quillmere-db"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return qm::setup::run(arguments, out, err);
}
