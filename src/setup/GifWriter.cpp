#include "setup/GifWriter.h"

#include <QImage>

namespace qm::setup {

namespace {

void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Packs codes least significant bit first and cuts them into sub-blocks of at most 255 bytes.
class CodeWriter final
{
public:
    explicit CodeWriter(QByteArray& out) : m_out(out) {}

    void put(int code, int width)
    {
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            pushByte(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }

    void finish()
    {
        if (m_count > 0)
            pushByte(char(m_bits & 0xff));
        m_bits = 0;
        m_count = 0;
        flushBlock();
        m_out.append(char(0)); // block terminator
    }

private:
    void pushByte(char byte)
    {
        m_block.append(byte);
        if (m_block.size() == 255)
            flushBlock();
    }

    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    QByteArray& m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

} // namespace

QByteArray encodeGif(const QImage& image)
{
    if (image.isNull() || image.width() > 0xffff || image.height() > 0xffff)
        return {};
    const QImage indexed = image.format() == QImage::Format_Indexed8 && image.colorCount() <= 256
                               ? image
                               : image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QList<QRgb> palette = indexed.colorTable();

    QByteArray out;
    out.append("GIF89a", 6);
    putWord(out, indexed.width());
    putWord(out, indexed.height());
    out.append(char(0xf7)); // global colour table of 256 entries, 8 bits per primary
    out.append(char(0));    // background colour index
    out.append(char(0));    // square pixels
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette.at(i) : qRgb(0, 0, 0);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }

    out.append(char(0x2c)); // image descriptor: whole screen, no local table, not interlaced
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, indexed.width());
    putWord(out, indexed.height());
    out.append(char(0));

    constexpr int minimumCodeSize = 8;
    constexpr int clearCode = 1 << minimumCodeSize;
    constexpr int endCode = clearCode + 1;
    constexpr int codeWidth = minimumCodeSize + 1;
    // A decoder adds one table entry per code after the first following a clear; after
    // 254 codes the next entry would be 512 and the code width would grow to 10 bits.
    constexpr int codesPerClear = (1 << codeWidth) - 2 - 256;
    out.append(char(minimumCodeSize));
    CodeWriter codes(out);
    int sinceClear = codesPerClear;
    for (int y = 0; y < indexed.height(); ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear == codesPerClear) {
                codes.put(clearCode, codeWidth);
                sinceClear = 0;
            }
            codes.put(line[x], codeWidth);
            ++sinceClear;
        }
    }
    codes.put(endCode, codeWidth);
    codes.finish();
    out.append(char(0x3b)); // trailer
    return out;
}

} // namespace qm::setup
