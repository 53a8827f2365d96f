#include "Log.h"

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
    const QString path = filePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    const char* tag = level == Level::Info ? "INFO" : level == Level::Warning ? "WARN" : "ERROR";
    const QString line =
        QStringLiteral("%1 %2 %3\n").arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), tag, text);
    file.write(line.toUtf8());
}

} // namespace qm::log
