/*
 * Gives SQLite a Chinese text order and a case-folding function, and offers both to C++ code as
 * well. One ICU collator, made on first use, serves the SQL collation through compareZh and the
 * byte keys of textSortKey. foldFunction calls foldCase, so SQL and C++ fold alike.
 * registerSqliteTextOrder must run on each connection before its SQL uses either name.
 */
#include "data/TextOrder.h"

#include "data/Error.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <cstring>

#include <sqlite3.h>
#include <unicode/ucol.h>

namespace qm {

namespace {

// One ICU collator for the process; statements run on the user-interface thread only.
UCollator* zhCollator()
{
    // Initialised once: a failed open is remembered as null and not tried again. Callers must test
    // for null.
    static UCollator* collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator* c = ucol_open("zh", &status);
        if (U_FAILURE(status))
            return static_cast<UCollator*>(nullptr);
        return c;
    }();
    return collator;
}

int compareZh(void* arg, int len1, const void* s1, int len2, const void* s2)
{
    auto* collator = static_cast<UCollator*>(arg);
    // ICU calls return at once when handed a failed status, so each comparison starts with a fresh
    // one.
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r =
        ucol_strcollUTF8(collator, static_cast<const char*>(s1), len1, static_cast<const char*>(s2), len2, &status);
    if (U_FAILURE(status)) {
        // Fall back to byte order so that the result stays a total order.
        const int n = std::min(len1, len2);
        const int c = std::memcmp(s1, s2, size_t(n));
        // With equal leading bytes the shorter text comes first: "ab" against "abc" gives 2 - 3 =
        // -1.
        return c != 0 ? c : len1 - len2;
    }
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

void foldFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    // NULL folds to NULL, as SQL functions usually treat it.
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const QByteArray folded = foldCase(QString::fromUtf8(text, sqlite3_value_bytes(argv[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

QString foldCase(const QString& text)
{
    return text.toCaseFolded();
}

QByteArray textSortKey(const QString& text)
{
    UCollator* collator = zhCollator();
    if (!collator)
        return text.toUtf8();
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    // A first guess at the size: "abc" gets 3 * 4 + 16 = 28 bytes.
    QByteArray key(qsizetype(text.size()) * 4 + 16, Qt::Uninitialized);
    int32_t n = ucol_getSortKey(collator, chars, int32_t(text.size()), reinterpret_cast<uint8_t*>(key.data()),
                                int32_t(key.size()));
    // ICU returns the length the key needs even when the buffer is too small, so a second call
    // with that size is enough.
    if (n > key.size()) {
        key.resize(n);
        n = ucol_getSortKey(collator, chars, int32_t(text.size()), reinterpret_cast<uint8_t*>(key.data()),
                            int32_t(key.size()));
    }
    // n counts the closing zero, so 9 leaves 8 bytes; max keeps an n of 0, ICU's failure result,
    // from becoming -1.
    key.resize(std::max(0, n - 1)); // without the closing zero
    return key;
}

void registerSqliteTextOrder(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("no SQLite handle"));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.constData());
    UCollator* collator = zhCollator();
    if (!h || !collator)
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("ICU zh collator unavailable"));
    // The collator is passed as compareZh's first argument. No destructor is given, because all
    // connections share it.
    if (sqlite3_create_collation_v2(h, kSqliteTextOrder, SQLITE_UTF8, collator, compareZh, nullptr) != SQLITE_OK)
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("cannot register the zh collation"));
    // SQLITE_DETERMINISTIC promises the same result for the same text, which SQLite requires of a
    // function used in an index.
    if (sqlite3_create_function_v2(h, kSqliteFoldFunction, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                                   nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(ErrorCode::ConnectionFailed, QStringLiteral("cannot register the qm_fold function"));
}

} // namespace qm
