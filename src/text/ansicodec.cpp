/*
 * Converts between Windows-1252 bytes and QString with one table used in both directions. Only
 * bytes 0x80 to 0x9F need it, as the others equal their Unicode values.
 */
#include "text/ansicodec.h"

namespace {

// Windows-1252 codes 128..159; 0 marks the five codes the code page leaves undefined.
const char16_t kHighTable[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

namespace Ansi {

// Each byte gives exactly one QChar, so the uninitialized buffer is filled completely. Byte 0x80
// becomes U+20AC, while the undefined 0x81 becomes U+0081.
QString toUnicode(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b < 0xA0 && kHighTable[b - 0x80] != 0)
            *dst++ = QChar(kHighTable[b - 0x80]);
        else
            *dst++ = QChar(char16_t(b));
    }
    return out;
}

unsigned char code(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return static_cast<unsigned char>(u);
    if (u >= 0x80 && u < 0xA0) {
        // Only the undefined codes decode to C1 controls; keep them as they came.
        if (kHighTable[u - 0x80] == 0)
            return static_cast<unsigned char>(u);
        // For example U+0080: byte 0x80 already stands for U+20AC and would not decode back to it.
        return '?';
    }
    // The character is above 0xFF here, so the zero entries cannot match.
    for (int i = 0; i < 32; ++i) {
        if (kHighTable[i] == u)
            return static_cast<unsigned char>(0x80 + i);
    }
    return '?';
}

// Works per UTF-16 unit, so a character outside the basic plane becomes two question marks.
QByteArray fromUnicode(const QString &text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char *dst = out.data();
    for (const QChar c : text)
        *dst++ = static_cast<char>(code(c));
    return out;
}

} // namespace Ansi
