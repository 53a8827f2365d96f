/*
 * build() turns each student into an Entry with normalized keys and a run of glyph ids, where a
 * glyph is one character with its readings, stored once and shared by all names. A search passes
 * through prepare(), which normalizes the typed text the same way, and then match() tests the
 * entries one by one. Names are matched by following sets of reachable query positions held as
 * bits in a 64-bit word. Entries are sorted once, in build(), and the searches rely on that order
 * for their results.
 */
#include "find/StudentIndex.h"

#include "data/Connection.h"
#include "find/Pinyin.h"

#include <QHash>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <string>

namespace qm::find {

namespace {

// One character of a name: itself and its readings in plain small letters.
struct Glyph
{
    char32_t self = 0;
    std::vector<std::string> readings;
};

struct Entry
{
    Found shown;
    QString numberKey; // 学号 as matched
    QString idCardKey; // 身份证号 as matched
    QString nameKey;   // 姓名 as matched
    // The name's slice of Data::nameGlyphs. Offsets stay right when the entries are sorted or
    // moved.
    quint32 firstGlyph = 0;
    quint32 glyphCount = 0;
};

// The 身份证号 ending the user typed: four or more digits, the last may be X.
bool isIdCardEnding(const std::u32string& q)
{
    if (q.size() < 4)
        return false;
    for (size_t i = 0; i < q.size(); ++i) {
        // The key is already case-folded, so only a small x is tested: "123x" passes, "12x4" does
        // not.
        const char32_t c = q[i];
        const bool digit = c >= U'0' && c <= U'9';
        if (!digit && !(i + 1 == q.size() && c == U'x'))
            return false;
    }
    return true;
}

// Climbs from the class to the root's parent id "0", putting each name in front. An unknown id
// ends the climb, so a student without a known class gets an empty path.
QString classPath(const QHash<QString, qm::ClassRow>& classes, const QString& classId)
{
    QStringList names;
    QString at = classId;
    // A tree row never lies deeper than this; a loop in broken data stops here.
    for (int depth = 0; depth < 64 && at != QLatin1String("0"); ++depth) {
        const auto it = classes.constFind(at);
        if (it == classes.cend())
            break;
        names.prepend(it->name);
        at = it->upperId;
    }
    return names.join(QStringLiteral(" / "));
}

} // namespace

struct StudentIndex::Data
{
    std::vector<Glyph> glyphs;
    std::vector<quint32> nameGlyphs; // every name's glyphs, one after another
    std::vector<Entry> entries;      // by 学号
    // Positions in entries, valid only for the sorted order.
    QHash<QString, qsizetype> byId;

    // The query being matched: for each glyph and query position, the positions
    // reached after reading that glyph there (bit p+k for k characters read).
    struct Query
    {
        // The key as code points, so that a position counts one character even where UTF-16 needs
        // two units.
        std::u32string text;
        QString key;
        bool pinyin = false;
        bool idCard = false;
        // A table of one row per glyph and one column per query position. stepsOf() fills a row
        // when a name first needs it, hence mutable; a Query therefore belongs to one search and
        // to the Data that prepared it.
        mutable std::vector<quint64> steps;
        mutable std::vector<quint8> stepsKnown;
    };

    Query prepare(const QString& typed) const
    {
        Query q;
        q.key = normalizeQuery(typed);
        const QList<uint> ucs = q.key.toUcs4();
        q.text.assign(ucs.cbegin(), ucs.cend());
        // Reaching the end of an m-character query sets bit m, so 63 characters are the most a
        // 64-bit word can follow.
        q.pinyin = !q.text.empty() && q.text.size() <= size_t(kMaxPinyinQuery);
        q.idCard = isIdCardEnding(q.text);
        if (q.pinyin) {
            q.steps.assign(glyphs.size() * q.text.size(), 0);
            q.stepsKnown.assign(glyphs.size(), 0);
        }
        return q;
    }

    // Computes a glyph's row once per query. For "zs", 张 (zhang) gets bit 1 at position 0, because
    // "z" was read, and nothing at position 1.
    const quint64* stepsOf(const Query& q, quint32 glyph) const
    {
        const size_t m = q.text.size();
        quint64* steps = q.steps.data() + size_t(glyph) * m;
        if (q.stepsKnown[glyph])
            return steps;
        const Glyph& g = glyphs[glyph];
        for (size_t p = 0; p < m; ++p) {
            quint64 reach = 0;
            if (q.text[p] == g.self)
                reach |= quint64(1) << (p + 1);
            for (const std::string& r : g.readings) {
                // Each further letter that agrees adds its own bit, since a reading may be broken
                // off anywhere: "zhangs" at position 0 gives bits 1 to 5 for zhang.
                for (size_t k = 0; k < r.size() && p + k < m && q.text[p + k] == char32_t(r[k]); ++k)
                    reach |= quint64(1) << (p + k + 1);
            }
            steps[p] = reach;
        }
        q.stepsKnown[glyph] = 1;
        return steps;
    }

    // NameStart, NamePart or nothing.
    std::optional<MatchKind> matchName(const Entry& e, const Query& q) const
    {
        // Without the bit table, the name is compared only as written.
        if (!q.pinyin) {
            if (q.key.isEmpty())
                return std::nullopt;
            if (e.nameKey.startsWith(q.key))
                return MatchKind::NameStart;
            if (e.nameKey.contains(q.key))
                return MatchKind::NamePart;
            return std::nullopt;
        }
        const size_t m = q.text.size();
        const quint64 done = quint64(1) << m;
        // Bit p set means the first p query characters have been read. For "zs" on 张三, bit 0 leads
        // through 张 to bit 1, and 三 (san) leads from there to bit 2, which is done: NameStart.
        quint64 fromStart = 1; // positions reached reading from the first character
        quint64 anywhere = 0;  // positions reached reading from any character
        bool part = false;
        for (quint32 i = 0; i < e.glyphCount; ++i) {
            const quint64* steps = stepsOf(q, nameGlyphs[e.firstGlyph + i]);
            quint64 nextStart = 0;
            quint64 next = 0;
            // Visits the set bits from the lowest up; cur &= cur - 1 clears the one just handled.
            for (quint64 cur = fromStart; cur; cur &= cur - 1)
                nextStart |= steps[std::countr_zero(cur)];
            // Bit 0 is added at every character, so a match may begin at any of them.
            for (quint64 cur = anywhere | 1; cur; cur &= cur - 1)
                next |= steps[std::countr_zero(cur)];
            if (nextStart & done)
                return MatchKind::NameStart;
            // A match further in is only noted, because a reading from the first character may
            // still finish later and ranks higher.
            part = part || (next & done);
            // The done bit must go: a row has m columns, and position m would index past its end.
            fromStart = nextStart & (done - 1);
            anywhere = next & (done - 1);
            if (!fromStart && part)
                break;
        }
        return part ? std::optional(MatchKind::NamePart) : std::nullopt;
    }

    // The tests run in the order of MatchKind, so the first hit is the student's best kind.
    std::optional<MatchKind> match(const Entry& e, const Query& q) const
    {
        if (q.key.isEmpty())
            return std::nullopt;
        if (e.numberKey.startsWith(q.key))
            return MatchKind::Number;
        if (const std::optional<MatchKind> name = matchName(e, q))
            return name;
        if (q.idCard && e.idCardKey.endsWith(q.key))
            return MatchKind::IdCardEnd;
        return std::nullopt;
    }
};

// These members are defined here because unique_ptr needs the complete Data. An index that was
// moved from holds no Data and must be assigned to before it is used again.
StudentIndex::StudentIndex() : m_data(std::make_unique<Data>()) {}
StudentIndex::~StudentIndex() = default;
StudentIndex::StudentIndex(StudentIndex&&) noexcept = default;
StudentIndex& StudentIndex::operator=(StudentIndex&&) noexcept = default;

int StudentIndex::size() const
{
    return int(m_data->entries.size());
}

void StudentIndex::build(const QList<StudentRow>& students, const QList<qm::ClassRow>& classes)
{
    // Everything is built aside and put in place by the last statement, so an exception leaves the
    // old index whole.
    auto data = std::make_unique<Data>();
    QHash<QString, qm::ClassRow> classById;
    for (const qm::ClassRow& c : classes)
        classById.insert(c.id, c);
    // Class paths by class id, so that classmates share one climb up the tree.
    QHash<QString, QString> paths;
    Pinyin pinyin;
    // A family name's first character is a glyph of its own, with the extra readings.
    QHash<quint64, quint32> glyphOf;
    const auto glyphFor = [&](char32_t ch, bool familyName) {
        // The lowest bit tells the two uses of a character apart: "a" (0x61) has key 0xC2 inside a
        // name and 0xC3 at its start.
        const quint64 key = (quint64(ch) << 1) | (familyName ? 1 : 0);
        const auto it = glyphOf.constFind(key);
        if (it != glyphOf.cend())
            return it.value();
        Glyph g;
        g.self = ch;
        QStringList readings = pinyin.readings(ch);
        if (familyName)
            for (const QString& r : Pinyin::familyNameReadings(ch))
                if (!readings.contains(r))
                    readings.append(r);
        for (const QString& r : readings)
            g.readings.push_back(r.toStdString());
        const auto id = quint32(data->glyphs.size());
        data->glyphs.push_back(std::move(g));
        glyphOf.insert(key, id);
        return id;
    };

    data->entries.reserve(size_t(students.size()));
    for (const StudentRow& s : students) {
        Entry e;
        e.shown = {s.id, s.number, s.name, s.classId, {}};
        auto path = paths.constFind(s.classId);
        if (path == paths.cend())
            path = paths.insert(s.classId, classPath(classById, s.classId));
        e.shown.classPath = path.value();
        // These keys must go through the same normalizeQuery() as the typed text, or equal texts
        // would not compare equal.
        e.numberKey = normalizeQuery(s.number);
        e.idCardKey = normalizeQuery(s.idCard);
        e.nameKey = normalizeQuery(s.name);
        e.firstGlyph = quint32(data->nameGlyphs.size());
        bool first = true;
        for (const uint ch : e.nameKey.toUcs4()) {
            data->nameGlyphs.push_back(glyphFor(char32_t(ch), first));
            first = false;
        }
        e.glyphCount = quint32(data->nameGlyphs.size()) - e.firstGlyph;
        data->entries.push_back(std::move(e));
    }
    // Numbers compare as text, so "10" comes before "9". The id settles equal numbers and keeps
    // the order the same from one build to the next.
    std::sort(data->entries.begin(), data->entries.end(), [](const Entry& a, const Entry& b) {
        if (const int c = a.numberKey.compare(b.numberKey); c != 0)
            return c < 0;
        return a.shown.id < b.shown.id;
    });
    // This must follow the sort, which changes the positions.
    for (size_t i = 0; i < data->entries.size(); ++i)
        data->byId.insert(data->entries[i].shown.id, qsizetype(i));
    m_data = std::move(data);
}

void StudentIndex::load(qm::Connection& conn)
{
    QList<qm::ClassRow> classes;
    {
        // The columns are read by position, in the order of the row type's fields; the same holds
        // for the students below.
        QSqlQuery q = conn.query(QStringLiteral("SELECT ClassID, ClassName, UpperID FROM Classes"));
        while (q.next())
            classes.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    }
    QList<StudentRow> students;
    {
        QSqlQuery q = conn.query(QStringLiteral("SELECT StuID, StuNo, StuName, Id_Card, ClassID FROM students"));
        while (q.next())
            students.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                             q.value(4).toString()});
    }
    build(students, classes);
}

QList<Found> StudentIndex::find(const QString& text, int limit) const
{
    QList<Found> result;
    if (limit <= 0)
        return result;
    const Data::Query q = m_data->prepare(text);
    if (q.key.isEmpty())
        return result;
    std::array<QList<const Entry*>, 4> byKind;
    for (const Entry& e : m_data->entries) {
        const std::optional<MatchKind> kind = m_data->match(e, q);
        if (!kind)
            continue;
        // Kinds serve as array positions, so the array needs a place for each MatchKind. No bucket
        // needs more than limit entries: with a limit of 20, 3 number matches and 25 name starts
        // yield those 3 and the first 17 of the others.
        QList<const Entry*>& bucket = byKind[size_t(*kind)];
        if (bucket.size() < limit)
            bucket.append(&e);
        // Students come by 学号: once the best kind has enough, no later one gets in.
        if (byKind[0].size() >= limit)
            break;
    }
    for (const QList<const Entry*>& bucket : byKind)
        for (const Entry* e : bucket) {
            if (result.size() >= limit)
                return result;
            result.append(e->shown);
        }
    return result;
}

// Uses matchName() alone, so neither 学号 nor 身份证号 counts here, and the list has no upper limit.
QStringList StudentIndex::idsMatchingName(const QString& text) const
{
    QStringList ids;
    const Data::Query q = m_data->prepare(text);
    if (q.key.isEmpty())
        return ids;
    for (const Entry& e : m_data->entries)
        if (m_data->matchName(e, q))
            ids.append(e.shown.id);
    return ids;
}

// An unknown id gives nothing, just as a student who does not match.
std::optional<MatchKind> StudentIndex::matchOf(const QString& studentId, const QString& text) const
{
    const auto it = m_data->byId.constFind(studentId);
    if (it == m_data->byId.cend())
        return std::nullopt;
    return m_data->match(m_data->entries[size_t(it.value())], m_data->prepare(text));
}

std::optional<QString> currentClassOf(qm::Connection& conn, const QString& studentId)
{
    QSqlQuery q = conn.query(QStringLiteral("SELECT ClassID FROM students WHERE StuID = ?"), {studentId});
    if (!q.next())
        return std::nullopt;
    // A student whose ClassID is NULL gives an empty string, which differs from the nothing
    // returned for a missing student.
    return q.value(0).toString();
}

} // namespace qm::find
