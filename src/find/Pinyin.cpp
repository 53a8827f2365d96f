#include "find/Pinyin.h"

#include "data/TextOrder.h"

#include <QHash>

#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace qm::find {

namespace {

// Family names whose reading as a name differs from the character's common one;
// ICU gives the common reading, these add the other. Each entry is the character
// and the readings it also has at the start of a name.
struct FamilyName
{
    char32_t ch;
    const char* readings;
};
constexpr FamilyName kFamilyNames[] = {
    {U'曾', "zeng ceng"}, {U'单', "shan dan"}, {U'解', "xie jie"},  {U'区', "ou qu"},     {U'仇', "qiu chou"},
    {U'查', "zha cha"},   {U'朴', "piao pu"},  {U'盖', "ge gai"},   {U'乐', "yue le"},    {U'尉', "yu wei"},
    {U'缪', "miao mou"},  {U'翟', "zhai di"},  {U'覃', "qin tan"},  {U'召', "shao zhao"}, {U'种', "chong zhong"},
    {U'秘', "bi mi"},     {U'繁', "po fan"},   {U'员', "yun yuan"}, {U'柏', "bai bo"},    {U'长', "chang zhang"},
};

// Drops combining marks after a canonical decomposition; ü also gives the v form.
QStringList plainForms(const QString& latin)
{
    const QString decomposed = latin.normalized(QString::NormalizationForm_D);
    QString plain;
    QString withV;
    bool umlaut = false;
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        if (c.category() == QChar::Mark_NonSpacing || c.isSpace() || c == u'\'' || c == u'-')
            continue;
        const bool uWithDiaeresis =
            (c == u'u' || c == u'U') && i + 1 < decomposed.size() && decomposed.at(i + 1) == QChar(0x0308);
        plain.append(c.toLower());
        withV.append(uWithDiaeresis ? QChar(u'v') : c.toLower());
        umlaut = umlaut || uWithDiaeresis;
    }
    QStringList forms{plain};
    if (umlaut)
        forms.append(withV);
    return forms;
}

bool isAsciiLetters(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'a' || c > u'z')
            return false;
    return true;
}

} // namespace

struct Pinyin::Impl
{
    std::unique_ptr<icu::Transliterator> hanLatin;
    QHash<char32_t, QStringList> cache;
};

Pinyin::Pinyin() : m_impl(std::make_unique<Impl>())
{
    UErrorCode status = U_ZERO_ERROR;
    m_impl->hanLatin.reset(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status))
        m_impl->hanLatin.reset();
}

Pinyin::~Pinyin() = default;

QStringList Pinyin::readings(char32_t ch)
{
    const auto it = m_impl->cache.constFind(ch);
    if (it != m_impl->cache.cend())
        return it.value();
    QStringList result;
    if (m_impl->hanLatin && ch > 0x7f) {
        icu::UnicodeString text(static_cast<UChar32>(ch));
        const icu::UnicodeString before = text;
        m_impl->hanLatin->transliterate(text);
        if (text != before) {
            const QString latin =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
            // Only a reading in plain letters counts: a character ICU turns into
            // punctuation or leaves partly untouched has none.
            for (const QString& form : plainForms(latin))
                if (isAsciiLetters(form) && !result.contains(form))
                    result.append(form);
        }
    }
    m_impl->cache.insert(ch, result);
    return result;
}

QStringList Pinyin::familyNameReadings(char32_t ch)
{
    for (const FamilyName& f : kFamilyNames)
        if (f.ch == ch)
            return QString::fromLatin1(f.readings).split(u' ');
    return {};
}

QString Pinyin::familyNameCharacters()
{
    QString all;
    for (const FamilyName& f : kFamilyNames) {
        const char32_t ch[] = {f.ch};
        all += QString::fromUcs4(ch, 1);
    }
    return all;
}

QString normalizeQuery(const QString& text)
{
    const QString compatible = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(compatible.size());
    for (const QChar c : compatible) {
        if (c.isSpace() || c.category() == QChar::Mark_NonSpacing)
            continue;
        out.append(c);
    }
    // Recompose what is left (a Hangul syllable, say) so it compares with stored names.
    return qm::foldCase(out.normalized(QString::NormalizationForm_C));
}

} // namespace qm::find
