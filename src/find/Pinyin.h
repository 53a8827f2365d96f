#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace qm::find {

// The readings of single characters, from ICU's Han-Latin transliteration, with
// the tone marks taken off and in small letters ("张" → "zhang"; "绿" → "lu" and
// "lv", for the two ways of typing ü). A character ICU leaves as it was (a Latin
// letter, a digit, a character it has no reading for) has no reading. Results are
// kept per character, so a name's characters are transliterated once in a run.
class Pinyin final
{
public:
    Pinyin();
    ~Pinyin();
    Pinyin(const Pinyin&) = delete;
    Pinyin& operator=(const Pinyin&) = delete;

    // The readings of one character (a code point), empty when it has none.
    QStringList readings(char32_t ch);
    // The readings a family name's first character also has: 曾 reads zeng as well as
    // ceng, 单 shan as well as dan and so on (the list is familyNameCharacters()).
    static QStringList familyNameReadings(char32_t ch);
    // The characters familyNameReadings() knows, for the documentation and the tests.
    static QString familyNameCharacters();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A typed text as the matching compares it: compatibility forms folded (full-width
// letters and digits), tone marks and other accents dropped, letter case folded,
// and every kind of space removed.
QString normalizeQuery(const QString& text);

} // namespace qm::find
