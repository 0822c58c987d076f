/*
 * Escapes a text in one pass from left to right, copying what comes before the query unchanged and
 * going through Ansi::code for each character that needs an escape.
 */
#include "text/escapequery.h"

#include "text/ansicodec.h"

namespace {

bool leftAlone(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '%';
}

} // namespace

void EscapeQuery(QString &text)
{
    const qsizetype question = text.indexOf(QLatin1Char('?'));
    // Starts just past the first question mark; a later one is escaped as %3F.
    const qsizetype start = question < 0 ? 0 : question + 1;
    static const char hex[] = "0123456789ABCDEF";

    QString out;
    out.reserve(text.size() + 16);
    out.append(QStringView(text).left(start));
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ')) {
            out.append(QLatin1Char('+'));
        } else if (leftAlone(c)) {
            out.append(c);
        } else {
            // The high and the low four bits each give one digit: U+00E9 has code 0xE9 and becomes
            // "%E9".
            const unsigned char code = Ansi::code(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[code >> 4]));
            out.append(QLatin1Char(hex[code & 0xF]));
        }
    }
    text = out;
}

QString escapedQuery(const QString &text)
{
    QString copy = text;
    EscapeQuery(copy);
    return copy;
}
