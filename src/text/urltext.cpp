/*
 * Takes apart and builds URL text. Field values are cut out of the raw bytes and stay encoded
 * until decodeTerms() is called, so an escaped separator inside a value does not split it.
 */
#include "text/urltext.h"

#include "text/ansicodec.h"

#include <cstring>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isAsciiAlphaNumeric(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const QString kScheme = QStringLiteral("http://");

} // namespace

namespace UrlText {

QByteArray route(const QByteArray &path)
{
    const qsizetype question = path.indexOf('?');
    return question < 0 ? path : path.left(question);
}

// Returns the first matching field, still encoded. A missing field gives a null array and a
// present but empty one a non-null array, so callers can tell them apart. The search advances by
// the separator's length, so the separator must not be empty.
QByteArray fieldValue(const QByteArray &query, const QByteArray &key, const QByteArray &separator)
{
    // Including the equals sign keeps the key "a" from matching the field "ab=1".
    const QByteArray lead = key + '=';
    qsizetype from = 0;
    while (from <= query.size()) {
        qsizetype end = query.indexOf(separator, from);
        if (end < 0)
            end = query.size();
        const QByteArray field = query.mid(from, end - from);
        if (field.startsWith(lead)) {
            QByteArray value = field.mid(lead.size());
            if (value.isNull())
                value = QByteArray("");
            return value;
        }
        from = end + separator.size();
    }
    return {};
}

// Collects bytes first and decodes them as Windows-1252 at the end, so "%80" becomes U+20AC. An
// incomplete or invalid escape such as "%4" or "%zz" stays as written.
QString decodeTerms(const QByteArray &encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%' && i + 2 < encoded.size() && hexValue(encoded.at(i + 1)) >= 0
                   && hexValue(encoded.at(i + 2)) >= 0) {
            bytes.append(char(hexValue(encoded.at(i + 1)) * 16 + hexValue(encoded.at(i + 2))));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    return Ansi::toUnicode(bytes);
}

// Splits after decoding, so '+' and "%20" both separate words: "a+%20b" gives "a" and "b".
QStringList keywords(const QByteArray &encodedTerms)
{
    return decodeTerms(encodedTerms).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Unlike EscapeQuery, this turns a space into "%20" and escapes '%' too, unless keep lists them.
QString percentEncoded(const QString &text, const char *keep, HexCase hexCase)
{
    const char *digits = hexCase == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    QString out;
    out.reserve(text.size() * 2);
    for (const QChar ch : text) {
        const unsigned char code = Ansi::code(ch);
        // The test for zero is needed because strchr also finds the terminating null of keep.
        if (isAsciiAlphaNumeric(code) || (code != 0 && std::strchr(keep, code) != nullptr)) {
            out.append(ch);
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(digits[code >> 4]));
            out.append(QLatin1Char(digits[code & 15]));
        }
    }
    return out;
}

QString withoutScheme(const QString &link)
{
    return link.startsWith(kScheme, Qt::CaseInsensitive) ? link.mid(kScheme.size()) : link;
}

QString hostOf(const QString &link)
{
    const QString rest = withoutScheme(link);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? rest : rest.left(slash);
}

} // namespace UrlText
