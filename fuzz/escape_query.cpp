// The window's EscapeQuery on arbitrary text. The first input byte picks how the rest
// becomes text: UTF-8, Windows-1252, or raw UTF-16 (lone surrogates included).

#include "fuzzing.h"

#include "text/ansicodec.h"
#include "text/escapequery.h"

namespace {

bool leftAlone(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '%';
}

bool isUpperHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

QString textOf(const uint8_t *data, size_t size)
{
    if (size == 0)
        return QString();
    const char *rest = reinterpret_cast<const char *>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    switch (data[0] % 3) {
    case 0:
        return QString::fromUtf8(rest, length);
    case 1:
        return Ansi::toUnicode(QByteArray(rest, length));
    default: {
        QString text(length / 2, Qt::Uninitialized);
        std::memcpy(text.data(), rest, size_t(length / 2) * 2);
        return text;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Fuzzing::check;
    const QString text = textOf(data, size);
    const QString escaped = escapedQuery(text);
    const QString shown = QString::fromLatin1(text.toUtf8().toPercentEncoding());

    // The text up to the first '?' stays; after it, each character becomes itself, '+' for a
    // space, or '%' and two upper-case hex digits of its Windows-1252 code.
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    const qsizetype start = question < 0 ? 0 : question + 1;
    check(escaped.left(start) == text.left(start), "the text before the query changed", shown);
    qsizetype o = start;
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        check(o < escaped.size(), "the escaped text is too short", shown);
        if (c == QLatin1Char(' ')) {
            check(escaped.at(o) == QLatin1Char('+'), "a space not turned into '+'", shown);
            o += 1;
        } else if (leftAlone(c)) {
            check(escaped.at(o) == c, "a character that stays was changed", shown);
            o += 1;
        } else {
            check(o + 2 < escaped.size() && escaped.at(o) == QLatin1Char('%') && isUpperHex(escaped.at(o + 1))
                      && isUpperHex(escaped.at(o + 2))
                      && escaped.mid(o + 1, 2).toUInt(nullptr, 16) == Ansi::code(c),
                  "a character not escaped as %XX", shown);
            o += 3;
        }
    }
    check(o == escaped.size(), "the escaped text is too long", shown);

    // In place and as a copy give the same.
    QString inPlace = text;
    EscapeQuery(inPlace);
    check(inPlace == escaped, "EscapeQuery and escapedQuery differ", shown);
    return 0;
}
