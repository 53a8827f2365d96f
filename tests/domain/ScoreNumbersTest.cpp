// The numbers of an evaluation: what a box's text counts as, how a total is shown,
// the stored numbers' plain form, and the weights check.

#include "domain/ScoreNumbers.h"
#include "domain/SchoolYear.h"

#include <QDate>

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ScoreNumbers, ABoxCountsAsTheNumberItsTextBeginsWith)
{
    const struct
    {
        const char* text;
        double value;
    } cases[] = {
        {"85", 85},
        {"85分", 85},
        {"  8 5", 85}, // blanks anywhere are ignored
        {"\t90.5 ", 90.5},
        {"abc", 0},
        {"", 0},
        {".", 0},
        {"-5", -5},
        {"+7", 7},
        {"1.2.3", 1.2}, // a second point cannot continue the number
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"85e", 85}, // an exponent mark without digits is not part
                     // of it
        {"2E-1x", 0.2},
        {"--5", 0},
        {"5-3", 5},
        {"１２", 12}, // full-width digits, as a Chinese input method
                      // types them
        {"８５．５分", 85.5},
        {"－３", -3},
        {"八十五", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(qm::numericValue(QString::fromUtf8(c.text)), c.value);
    }
    EXPECT_DOUBLE_EQ(qm::numericValue(QString(10000, QChar(u'7'))), 0) << "beyond a double";
    EXPECT_DOUBLE_EQ(qm::numericValue("1" + QString(5000, QChar(u'0')) + "x"), 0);
    EXPECT_DOUBLE_EQ(qm::numericValue("0." + QString(10000, QChar(u'3'))), 1.0 / 3);
}

TEST(ScoreNumbers, ATotalShowsFourDecimalsRoundedHalfAwayFromZero)
{
    const struct
    {
        double value;
        const char* shown;
    } cases[] = {
        {85 * 20 / 100.0 + 90 * 70 / 100.0 + 78 * 10 / 100.0, "87.8000"},
        {0, "0.0000"},
        {0.5, "0.5000"},
        {0.00005, "0.0001"},
        {0.00004, "0.0000"},
        {-0.00005, "-0.0001"},
        {-0.00004, "0.0000"}, // no "-0.0000"
        {1.00005, "1.0001"},  // half away from zero on the decimal form, though the double is just below
        {2.675, "2.6750"},
        {9.99995, "10.0000"},
        {99999.99999, "100000.0000"},
        {1e20, "100000000000000000000.0000"},
        {123.456789, "123.4568"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(qm::totalText(c.value), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(qm::totalText(std::numeric_limits<double>::infinity()), "");
}

TEST(ScoreNumbers, StoredNumbersShowWithoutTrailingZeros)
{
    EXPECT_EQ(qm::plainNumber(QVariant(87.8)), "87.8");
    EXPECT_EQ(qm::plainNumber(QVariant(90.0)), "90");
    EXPECT_EQ(qm::plainNumber(QVariant(1e-7)), "0.0000001");
    EXPECT_EQ(qm::plainNumber(QVariant(1e20)), "100000000000000000000");
    EXPECT_EQ(qm::plainNumber(QVariant(-0.0)), "0");
    EXPECT_EQ(qm::plainNumber(QVariant(qlonglong(3))), "3");
    EXPECT_EQ(qm::plainNumber(QVariant()), "");
    // What is shown reads back as the same number, so an untouched total is stored as it was.
    for (const double d : {87.8, 0.1 + 0.2, 1.0 / 3, 123456.789})
        EXPECT_EQ(qm::numericValue(qm::plainNumber(d)), d);
}

TEST(ScoreNumbers, WeightsMustMakeAHundredAsDecimals)
{
    const struct
    {
        double a, b, c;
        bool ok;
    } cases[] = {
        {20, 70, 10, true},    {30, 30, 40, true}, {10.1, 64.1, 25.8, true}, {33.3, 33.3, 33.4, true},
        {20, 70, 10.5, false}, {0, 0, 0, false},   {-10, 100, 10, true},     {50, 50, 0.000001, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qm::weightsMakeHundred(c.a, c.b, c.c), c.ok) << c.a << " " << c.b << " " << c.c;
    // A tenth of the splits with one decimal place fail a binary comparison; none fails this one.
    int refused = 0;
    for (int a = 0; a <= 1000; a += 7)
        for (int b = 0; a + b <= 1000; b += 3)
            refused += !qm::weightsMakeHundred(a / 10.0, b / 10.0, (1000 - a - b) / 10.0);
    EXPECT_EQ(refused, 0);
}

TEST(SchoolYear, TheTermOfADateAndTheYearsOffered)
{
    const struct
    {
        QDate today;
        const char *first, *second, *term;
    } cases[] = {
        {QDate(2010, 10, 15), "2010", "2011", "一"}, {QDate(2011, 3, 1), "2010", "2011", "二"},
        {QDate(2026, 8, 31), "2025", "2026", "二"},  {QDate(2026, 9, 1), "2026", "2027", "一"},
        {QDate(2026, 1, 1), "2025", "2026", "二"},   {QDate(2026, 12, 24), "2026", "2027", "一"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const qm::SchoolTerm t = qm::schoolTermOf(c.today);
        EXPECT_EQ(t.firstYear, c.first);
        EXPECT_EQ(t.secondYear, c.second);
        EXPECT_EQ(t.term, QString::fromUtf8(c.term));
        const QStringList years = qm::schoolYearChoices(c.today);
        EXPECT_EQ(years.first(), "2000");
        EXPECT_EQ(years.last(), QString::number(c.today.year() + 1));
        EXPECT_TRUE(years.contains(t.firstYear) && years.contains(t.secondYear));
    }
    EXPECT_EQ(qm::schoolYearChoices(QDate(1999, 3, 1)).first(), "1998");
    EXPECT_EQ(qm::termChoices(), (QStringList{"一", "二"}));
}

} // namespace
