// A driver for the import readers' fuzz target where libFuzzer is not linked in
// (g++ builds, the sanitizer build of CI): runs every file given (or every file of
// every folder given) once, then, for --seconds, inputs made by mutating them.
// Workbooks are mutated inside their entries and packed again, so that the
// mutations reach the XML readers instead of stopping at the zip's checksums.
//
//   import_reader_fuzz [--seconds N] [--seed N] [--artifacts DIR] FILE|DIR...
//
// The input being read is kept in DIR/last-input (the current folder by default)
// until the run ends well: after a crash, a sanitizer report or a hang (killed
// after --timeout seconds per input), that file reproduces it.

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

// Reads the whole corpus into memory, runs each input through the fuzz target, then keeps picking
// one at random, mutating it and running the result until the time is up. Every input goes through
// run(), which saves it before the target sees it, so main() must open the last-input file first.
// The generator is seeded once and the corpus has a fixed order, so the same seed and files give
// the same sequence of mutations; the time only decides how far it gets. One scratch file serves
// both unpacking and packing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern long long g_checkedTables;

namespace {

// One zip entry, with its data already decompressed.
struct Entry
{
    QByteArray name;
    QByteArray data;
};

// The entries of a zip held in `bytes`; empty when it cannot be read whole.
QList<Entry> unpack(const QByteArray& bytes, const QString& scratch)
{
    QList<Entry> entries;
    {
        // The inner scope closes the file, and so flushes it, before minizip opens it by path.
        QFile f(scratch);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return entries;
    }
    unzFile zip = unzOpen64(QFile::encodeName(scratch).constData());
    if (!zip)
        return entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        // The size is checked before any memory is taken for it, so a header that claims a huge
        // entry costs nothing. One bad entry discards the whole list, and the caller then mutates
        // the raw bytes instead.
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.uncompressed_size > 8ULL * 1024 * 1024 || unzOpenCurrentFile(zip) != UNZ_OK) {
            entries.clear();
            break;
        }
        Entry e{QByteArray(name), QByteArray(qsizetype(info.uncompressed_size), Qt::Uninitialized)};
        const int read = unzReadCurrentFile(zip, e.data.data(), unsigned(e.data.size()));
        unzCloseCurrentFile(zip);
        // A negative result is an error and a smaller one a short read; either would leave
        // uninitialized bytes in the entry.
        if (read != e.data.size()) {
            entries.clear();
            break;
        }
        entries << e;
    }
    unzClose(zip);
    return entries;
}

// Writes the entries to the scratch file as a new zip, with sizes and checksums that fit the
// mutated data, and reads it back. Level 1 is the fastest compression, as the size hardly matters
// here.
QByteArray pack(const QList<Entry>& entries, const QString& scratch)
{
    zipFile zip = zipOpen64(QFile::encodeName(scratch).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return {};
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        if (zipOpenNewFileInZip64(zip, e.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0) !=
            ZIP_OK)
            break;
        zipWriteInFileInZip(zip, e.data.constData(), unsigned(e.data.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the central directory, so the file can be read back only after this.
    zipClose(zip, nullptr);
    QFile f(scratch);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts that readers treat specially, spliced in whole.
const char* const kTokens[] = {
    "<row r=\"1048577\">",
    "<c r=\"XFD1\" t=\"s\"><v>99999</v></c>",
    "<x>",
    "</x>",
    "t=\"inlineStr\"",
    "<is><t>\xEF\xBF\xBD</t></is>",
    "&amp;",
    "&#0;",
    "<v>1e308</v>",
    "<v>-1</v>",
    "t=\"d\"",
    "<f>A1</f>",
    "\"",
    "\r\n",
    ",",
    "\t",
    "=\"0012\"",
    "\xEF\xBB\xBF",
    "\xFF\xFE",
    "\xC3",
    "學號",
    "身份证号",
    "2147483648",
};

// Applies one to six random edits to its own copy of the bytes. The corpus must not be empty,
// which main() makes sure of.
QByteArray mutateBytes(QByteArray b, const QList<QByteArray>& corpus, QRandomGenerator& rng)
{
    const int steps = 1 + int(rng.bounded(6));
    for (int i = 0; i < steps; ++i) {
        // An offset inside the bytes, or 0 when they are empty; the cases that change a byte in
        // place check for that themselves, while inserting and removing work on empty input too.
        const qsizetype at = b.isEmpty() ? 0 : qsizetype(rng.bounded(quint32(b.size())));
        switch (rng.bounded(7)) {
        case 0:
            if (!b.isEmpty())
                b[at] = char(b[at] ^ char(1u << rng.bounded(8)));
            break;
        case 1:
            if (!b.isEmpty())
                b[at] = char(rng.bounded(256));
            break;
        case 2:
            b.insert(at, kTokens[rng.bounded(quint32(std::size(kTokens)))]);
            break;
        case 3:
            b.remove(at, qsizetype(rng.bounded(16)) + 1);
            break;
        case 4: { // a piece of the input repeated
            const QByteArray piece = b.mid(at, qsizetype(rng.bounded(64)) + 1);
            // The piece is up to 64 bytes and repeated up to 8 times, so at most 512 bytes are
            // added. The + 1 allows the very end as the place to insert.
            b.insert(qsizetype(rng.bounded(quint32(b.size() + 1))), piece.repeated(1 + int(rng.bounded(8))));
            break;
        }
        case 5: { // a piece of another input
            const QByteArray& other = corpus[qsizetype(rng.bounded(quint32(corpus.size())))];
            if (!other.isEmpty()) {
                const qsizetype from = qsizetype(rng.bounded(quint32(other.size())));
                b.insert(at, other.mid(from, qsizetype(rng.bounded(128)) + 1));
            }
            break;
        }
        default:
            b.truncate(at);
        }
    }
    // Keeps at most 1 MiB, whatever the edits added or the entry held before.
    return b.left(1 << 20);
}

QByteArray mutate(const QByteArray& input, const QList<QByteArray>& corpus, QRandomGenerator& rng,
                  const QString& scratch)
{
    // Three out of four zips are changed inside one entry; the fourth is damaged as raw bytes, so
    // that the handling of broken zips is reached as well.
    if (input.startsWith("PK\x03\x04") && rng.bounded(4) != 0) {
        QList<Entry> entries = unpack(input, scratch);
        if (!entries.isEmpty()) {
            Entry& e = entries[qsizetype(rng.bounded(quint32(entries.size())))];
            e.data = mutateBytes(e.data, corpus, rng);
            return pack(entries, scratch);
        }
    }
    return mutateBytes(input, corpus, rng);
}

// The descriptor of last-input; while it is negative, keepInput() does nothing.
int g_lastInput = -1;

void keepInput(const QByteArray& input)
{
    if (g_lastInput < 0)
        return;
    // Emptied first, or a shorter input would be followed by the tail of a longer one. pwrite at
    // offset 0 needs no seek between inputs. A failure is only reported and the run goes on.
    if (ftruncate(g_lastInput, 0) != 0 || pwrite(g_lastInput, input.constData(), size_t(input.size()), 0) < 0)
        std::perror("last-input");
}

// The input is saved before the target runs, because a crash leaves no chance to do it afterwards.
// The alarm covers only the call itself; a timeout of 0 sets no alarm and so means no limit.
void run(const QByteArray& input, unsigned timeout)
{
    keepInput(input);
    alarm(timeout); // a hang ends the run with SIGALRM, the input kept
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()), size_t(input.size()));
    alarm(0);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    quint32 seed = 1;
    unsigned timeout = 20;
    QString artifacts = QDir::currentPath();
    QStringList inputs;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        // An option that comes last, without a value, falls through and is taken as a file name.
        if ((arg == "--seconds" || arg == "--seed" || arg == "--artifacts" || arg == "--timeout") && i + 1 < argc) {
            const QByteArray value(argv[++i]);
            if (arg == "--seconds")
                seconds = value.toDouble();
            else if (arg == "--seed")
                seed = value.toUInt();
            else if (arg == "--timeout")
                timeout = value.toUInt();
            else
                artifacts = QFile::decodeName(value);
        } else {
            inputs << QFile::decodeName(arg);
        }
    }
    QList<QByteArray> corpus;
    for (const QString& input : inputs) {
        QStringList files;
        if (QFileInfo(input).isDir()) {
            QDirIterator it(input, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
            // The iterator promises no order, and the generator picks inputs by index, so a seed
            // repeats a run only if the list is sorted.
            files.sort();
        } else {
            files << input;
        }
        for (const QString& file : files) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "import_reader_fuzz: cannot read %s\n", qPrintable(file));
                return 2;
            }
            corpus << f.readAll();
        }
    }
    if (corpus.isEmpty()) {
        std::fprintf(stderr, "usage: import_reader_fuzz [--seconds N] [--seed N] [--artifacts DIR] FILE|DIR...\n");
        return 2;
    }
    const QString last = QDir(artifacts).filePath(QStringLiteral("last-input"));
    g_lastInput = ::open(QFile::encodeName(last).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (g_lastInput < 0) {
        std::perror(qPrintable(last));
        return 2;
    }
    // The handler may interrupt any code, so it uses only write and abort, which are allowed in a
    // signal handler. Aborting skips the clean-up at the end of main(), which leaves last-input in
    // place.
    std::signal(SIGALRM, [](int) {
        static const char says[] = "import_reader_fuzz: an input took too long (kept in last-input)\n";
        (void)!write(2, says, sizeof says - 1);
        std::abort();
    });

    for (const QByteArray& input : corpus)
        run(input, timeout);
    std::printf("import_reader_fuzz: %lld inputs of the corpus read\n", static_cast<long long>(corpus.size()));

    QRandomGenerator rng(seed);
    const QString scratch = QDir(artifacts).filePath(QStringLiteral("mutating.zip"));
    QElapsedTimer clock;
    clock.start();
    long long mutated = 0;
    // With the default of 0 seconds the loop never runs and only the corpus is read. The clock is
    // looked at between inputs, so the last one may run past the limit.
    while (clock.elapsed() < qint64(seconds * 1000)) {
        // Always an input of the corpus, never an earlier mutation, so changes do not pile up from
        // round to round.
        const QByteArray& base = corpus[qsizetype(rng.bounded(quint32(corpus.size())))];
        run(mutate(base, corpus, rng, scratch), timeout);
        ++mutated;
    }
    if (mutated > 0)
        std::printf("import_reader_fuzz: %lld mutated inputs read (seed %u)\n", mutated, seed);
    std::printf("import_reader_fuzz: %lld tables reached the row checks\n", g_checkedTables);
    ::close(g_lastInput);
    // Reached only when no input ended the process, so a last-input file that remains holds the
    // input that did.
    QFile::remove(last);
    QFile::remove(scratch);
    return 0;
}
