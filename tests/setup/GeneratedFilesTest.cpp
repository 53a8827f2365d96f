// The pieces of quillmere-db that other programs read: GIF files, identity card
// numbers, generated passwords.

#include "setup/AdminPassword.h"
#include "setup/DemoData.h"
#include "setup/GifWriter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qm::setup;

namespace {

// An indexed image whose 256 palette entries are all different, so that a decoded
// pixel tells exactly which index was written.
QImage patternImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> palette;
    // Red equals the index, which alone makes all entries different. Green and blue vary as well,
    // so that swapped channels show.
    for (int i = 0; i < 256; ++i)
        palette.append(qRgb(i, (i * 7) & 0xff, 255 - i));
    // Has to come before the pixels: on an indexed image setPixel() takes a palette index and
    // rejects one outside the colour table.
    image.setColorTable(palette);
    // The step from pixel to pixel is 31 + y, so it changes with each row. Pixel (2, 3) gets 62 +
    // 51 + 6 = 119.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint((x * 31 + y * 17 + x * y) % 256));
    return image;
}

TEST(SetupGif, EncodedPicturesDecodeToTheSamePixels)
{
    // 254 pixels fill one run between clear codes exactly; 255 and 509 cross it.
    const QSize sizes[] = {{1, 1}, {254, 1}, {255, 1}, {256, 1}, {509, 1}, {17, 40}, {96, 128}};
    QTemporaryDir dir;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        const QImage source = patternImage(size.width(), size.height());
        const QByteArray gif = encodeGif(source);
        ASSERT_TRUE(gif.startsWith("GIF89a"));
        // The semicolon is the trailer byte that ends a GIF stream.
        ASSERT_TRUE(gif.endsWith(";"));

        const QImage back = QImage::fromData(gif, "GIF");
        // An ASSERT, since the loops below read the decoded picture at the coordinates of the
        // source.
        ASSERT_EQ(back.size(), source.size());
        // Collects red, green and blue byte by byte, row after row, which is the layout that
        // "rgb:-" prints at a depth of 8.
        QByteArray expected;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb want = source.pixel(x, y);
                ASSERT_EQ(qRgb(qRed(back.pixel(x, y)), qGreen(back.pixel(x, y)), qBlue(back.pixel(x, y))), want)
                    << "at " << x << "," << y;
                expected.append(char(qRed(want))).append(char(qGreen(want))).append(char(qBlue(want)));
            }
        }

        // A second, independent decoder: ImageMagick.
        const QString path = dir.filePath(QStringLiteral("picture.gif"));
        QFile file(path);
        // Every size reuses the same path, so the file must be cut to zero first.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(gif);
        // Closing writes out what is still buffered, before the other process reads the file.
        file.close();
        QProcess convert;
        convert.start(QStringLiteral("/usr/bin/convert"),
                      {path, QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("rgb:-")});
        // Also false when the program could not be started.
        ASSERT_TRUE(convert.waitForFinished(60000));
        EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        EXPECT_TRUE(convert.readAllStandardOutput() == expected);
    }
}

TEST(SetupGif, ReducesTrueColourPictures)
{
    QImage image(40, 30, QImage::Format_RGB32);
    // Gives 40 x 30 = 1200 different colours, far above the 256 a GIF palette holds. Colours must
    // therefore be merged, and only the size can be compared afterwards.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    const QImage back = QImage::fromData(encodeGif(image), "GIF");
    EXPECT_EQ(back.size(), image.size());
    // A null image gives empty bytes instead of a file without a picture.
    EXPECT_TRUE(encodeGif(QImage()).isEmpty());
}

TEST(SetupIdCard, CheckCharacterFollowsTheStandard)
{
    // Each case gives the first 17 digits and the character expected as the 18th. For
    // 44052418800101001 the weighted sum is 195, 195 % 11 is 8, and remainder 8 stands for '4'.
    const struct
    {
        const char* first17;
        char check;
    } cases[] = {
        {"11010519491231002", 'X'}, // the standard's own example
        {"44052418800101001", '4'},
        {"42010619960501123", '2'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first17);
        EXPECT_EQ(idCardCheckChar(QString::fromLatin1(c.first17)), QLatin1Char(c.check));
    }
    // The number is put together from region, date of birth and a running number filled up to
    // three digits: 420106, 20040309 and 037.
    const QString number = idCardNumber(QStringLiteral("420106"), QDate(2004, 3, 9), 37);
    EXPECT_EQ(number.left(17), QStringLiteral("42010620040309037"));
    EXPECT_EQ(number.size(), 18);
}

TEST(SetupPassword, GeneratedPasswordsUseTheUnambiguousAlphabet)
{
    const QString alphabet = generatedPasswordAlphabet();
    // Characters that are easily mistaken for one another when read from a screen.
    for (const QChar c : QStringLiteral("0O1lIio"))
        EXPECT_FALSE(alphabet.contains(c)) << c.toLatin1();
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString password = generatePassword();
        EXPECT_EQ(password.size(), kGeneratedPasswordLength);
        EXPECT_LE(password.size(), kMaxPasswordLength);
        for (const QChar c : password)
            EXPECT_TRUE(alphabet.contains(c)) << password.toStdString();
        // A generated password must pass the same check as one the user supplies.
        EXPECT_TRUE(passwordProblem(password).isEmpty());
        seen.insert(password);
    }
    // The set drops repeats, so 50 entries mean that no password came twice.
    EXPECT_EQ(seen.size(), 50);
}

} // namespace
