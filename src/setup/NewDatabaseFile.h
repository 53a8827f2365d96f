#pragma once

#include "data/Error.h"
#include "data/FileModes.h"
#include "setup/Failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <utility>

namespace qm::setup {

// A new SQLite file and the folders made for it; removed again unless kept.
class NewDatabaseFile final
{
public:
    explicit NewDatabaseFile(QString path) : m_path(std::move(path)) {}
    NewDatabaseFile(const NewDatabaseFile&) = delete;
    NewDatabaseFile& operator=(const NewDatabaseFile&) = delete;

    ~NewDatabaseFile()
    {
        if (m_kept)
            return;
        if (m_createdFile) {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(m_path + QLatin1String(suffix));
        }
        for (const QString& folder : m_createdFolders)
            QDir().rmdir(folder); // only when empty
    }

    // Creates the folders and an empty file (SQLite reads an empty file as an empty
    // database), all for the user alone: the folders 0700, the file 0600.
    void create()
    {
        const QString folder = QFileInfo(m_path).absolutePath();
        for (QString f = folder; !QFileInfo::exists(f); f = QFileInfo(f).absolutePath())
            m_createdFolders.append(f);
        if (!files::makePrivateFolder(folder))
            throw Failure(ExitFailed, QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(folder)));
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw Failure(ExitFailed, QStringLiteral("%1：%2").arg(standardMessage(int(ErrorCode::FileWriteFailed)),
                                                                   QDir::toNativeSeparators(m_path)));
        m_createdFile = true;
    }

    void keep() { m_kept = true; }

private:
    QString m_path;
    QStringList m_createdFolders; // deepest first
    bool m_createdFile = false;
    bool m_kept = false;
};

} // namespace qm::setup
