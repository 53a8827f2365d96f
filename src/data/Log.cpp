#include "data/Log.h"

#include "data/FileModes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace qm::log {

QString filePath()
{
    const QString env = qEnvironmentVariable("QUILLMERE_LOG");
    if (!env.isEmpty())
        return env;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Quillmere";
    return dir + "/quillmere.log";
}

void write(Level level, const QString& text)
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    // The log tells who did what: for the user alone. Its folder and the file are
    // created so, and narrowed once per run (and per file, should QUILLMERE_LOG change).
    static QString narrowed;
    const QString path = filePath();
    const bool first = path != narrowed;
    const QString folder = QFileInfo(path).absolutePath();
    if (first)
        files::makePrivateFolder(folder);
    else
        QDir().mkpath(folder);
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return;
    if (first) {
        files::makePrivate(path);
        narrowed = path;
    }
    const char* tag = level == Level::Info ? "INFO" : level == Level::Warning ? "WARN" : "ERROR";
    const QString line =
        QStringLiteral("%1 %2 %3\n").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), tag, text);
    file.write(line.toUtf8());
}

} // namespace qm::log
