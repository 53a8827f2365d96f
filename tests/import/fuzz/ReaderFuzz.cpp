// One fuzz input: the bytes of a file chosen for import, read as the import window
// reads it (every sheet of a workbook, a CSV file in each encoding) and checked row
// by row. Refusals in words are the expected outcome of most inputs; anything else
// escaping (another exception, a crash, a sanitizer report, a hang) is a fault.

#include "data/Error.h"
#include "import/SourceFile.h"
#include "import/StudentCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qm::importing;

// How many tables reached the row checks, for the driver's figures.
long long g_checkedTables = 0;

namespace {

// The file the input is written to: one per process, rewritten for each input.
const QString& inputPath()
{
    static const QString path =
        QDir::temp().filePath(QStringLiteral("quillmere-fuzz-%1.bin").arg(QCoreApplication::applicationPid()));
    return path;
}

CheckContext college()
{
    CheckContext c;
    c.classes.add({QStringLiteral("d1"), QStringLiteral("计算机系"), QStringLiteral("0")});
    c.classes.add({QStringLiteral("c1"), QStringLiteral("计算机2301班"), QStringLiteral("d1")});
    c.takenNumbers.insert(QStringLiteral("a01"));
    c.defaultClassId = QStringLiteral("c1");
    return c;
}

void check(const SourceTable& table)
{
    static const CheckContext context = college();
    try {
        const Preview preview = checkRows(table, context);
        (void)preview.summary();
        ++g_checkedTables;
    } catch (const SourceError&) {
    }
}

void readAll()
{
    SourceFile file(inputPath());
    if (file.isWorkbook()) {
        const int sheets = int(file.sheetNames().size());
        for (int i = 0; i < sheets && i < 4; ++i) {
            try {
                check(file.read(i, TextEncoding::Detect));
            } catch (const SourceError&) {
            }
        }
        return;
    }
    for (const TextEncoding encoding : {TextEncoding::Detect, TextEncoding::Utf8, TextEncoding::Gb18030})
        check(file.read(0, encoding));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QFile out(inputPath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
        std::abort(); // the harness itself failed: no input can be judged
    out.close();
    try {
        readAll();
    } catch (const SourceError&) {
    } catch (const qm::Error&) {
    }
    return 0;
}
