/*
 * Runs a Python script in a child process and turns its exit status and output into a success
 * flag, an error text or a list of lines.
 */
#include "import/ImportFiles.h"

#include <QFile>
#include <QProcess>

namespace qmtest {

namespace {

QString run(const QStringList& args, bool* ok)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(QM_WORKBOOKS_SCRIPT)} + args);
    // A timeout after two minutes, a crash and a nonzero exit code all count as failure.
    const bool finished = py.waitForFinished(120000);
    *ok = finished && py.exitStatus() == QProcess::NormalExit && py.exitCode() == 0;
    return QString::fromUtf8(py.readAllStandardOutput()) + QString::fromUtf8(py.readAllStandardError());
}

} // namespace

bool makeFile(const QStringList& args, QString* error)
{
    bool ok = false;
    const QString out = run(args, &ok);
    if (!ok && error)
        *error = out;
    return ok;
}

QStringList openpyxlCells(const QString& path)
{
    bool ok = false;
    const QString out = run({QStringLiteral("read"), path}, &ok);
    // A failure gives one "failed: " entry, so a failed comparison shows the script's output.
    return ok ? out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{QStringLiteral("failed: ") + out};
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace qmtest
