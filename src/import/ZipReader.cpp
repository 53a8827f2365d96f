#include "import/ZipReader.h"

#include "data/Error.h"
#include "import/SourceTable.h"

#include <QFile>

#include <unzip.h>

namespace qm::importing {

namespace {

const QString kDamaged = QStringLiteral("文件已损坏或不完整（压缩内容无法读出），请在 Excel 中重新保存后再导入");

QString tooLarge(qint64 limit)
{
    return QStringLiteral("工作簿中的内容解压后超过 %1 MB，不予读取（可能是恶意构造的压缩文件）")
        .arg(limit / (1024LL * 1024));
}

} // namespace

ZipReader::ZipReader(const QString& path, qint64 entryLimit, qint64 totalLimit)
    : m_entryLimit(entryLimit), m_totalLimit(totalLimit)
{
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        throw qm::Error(qm::ErrorCode::FileOpenFailed, path + QStringLiteral(": ") + probe.errorString());
    const QByteArray head = probe.read(4);
    probe.close();
    if (!head.startsWith("PK"))
        throw SourceError(QStringLiteral("这个文件不是 Excel 工作簿（.xlsx）"));
    const QByteArray native = QFile::encodeName(path);
    m_zip = unzOpen64(native.constData());
    if (!m_zip)
        // The central directory at the end is missing: the file was cut off.
        throw SourceError(QStringLiteral("工作簿文件不完整（可能没有下载或复制完）"));
    // A damaged directory is found below, after the archive is open: it is closed
    // again before the error leaves, since no destructor runs for a throwing constructor.
    try {
        unz_global_info64 info{};
        if (unzGetGlobalInfo64(m_zip, &info) != UNZ_OK)
            throw SourceError(kDamaged);
        for (int rc = unzGoToFirstFile(m_zip); rc == UNZ_OK; rc = unzGoToNextFile(m_zip)) {
            char name[1024];
            unz_file_info64 file{};
            if (unzGetCurrentFileInfo64(m_zip, &file, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
                throw SourceError(kDamaged);
            m_names << QString::fromUtf8(name);
        }
    } catch (...) {
        unzClose(m_zip);
        m_zip = nullptr;
        throw;
    }
}

ZipReader::~ZipReader()
{
    if (m_zip)
        unzClose(m_zip);
}

QByteArray ZipReader::read(const QString& name, bool required)
{
    const QByteArray wanted = name.toUtf8();
    if (unzLocateFile(m_zip, wanted.constData(), 2 /* without regard to case */) != UNZ_OK) {
        if (required)
            throw SourceError(QStringLiteral("这个文件不是 Excel 工作簿（缺少 %1）").arg(name));
        return {};
    }
    unz_file_info64 file{};
    if (unzGetCurrentFileInfo64(m_zip, &file, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw SourceError(kDamaged);
    // The stated size is checked first, and the bytes actually produced as well,
    // since the stated size may lie.
    // The message names the limit that was reached.
    if (qint64(file.uncompressed_size) > m_entryLimit)
        throw SourceError(tooLarge(m_entryLimit));
    if (m_readSoFar + qint64(file.uncompressed_size) > m_totalLimit)
        throw SourceError(tooLarge(m_totalLimit));
    if (unzOpenCurrentFile(m_zip) != UNZ_OK)
        throw SourceError(kDamaged);
    QByteArray out;
    out.reserve(qsizetype(file.uncompressed_size));
    char buffer[64 * 1024];
    for (;;) {
        const int n = unzReadCurrentFile(m_zip, buffer, sizeof buffer);
        if (n < 0) {
            unzCloseCurrentFile(m_zip);
            throw SourceError(kDamaged);
        }
        if (n == 0)
            break;
        if (out.size() + n > m_entryLimit || m_readSoFar + out.size() + n > m_totalLimit) {
            unzCloseCurrentFile(m_zip);
            throw SourceError(tooLarge(out.size() + n > m_entryLimit ? m_entryLimit : m_totalLimit));
        }
        out.append(buffer, n);
    }
    // A wrong checksum means damaged contents.
    if (unzCloseCurrentFile(m_zip) != UNZ_OK)
        throw SourceError(kDamaged);
    m_readSoFar += out.size();
    return out;
}

} // namespace qm::importing
