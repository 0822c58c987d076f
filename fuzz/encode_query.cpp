// The adapters' EncodeQuery on arbitrary request paths.

#include "fuzzing.h"

#include "providers/pagetext.h"

namespace {

bool leftAlone(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '+' || c == '&'
        || c == '=' || c == '%';
}

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Fuzzing::check;
    const QByteArray path(reinterpret_cast<const char *>(data), qsizetype(size));
    QByteArray encoded = path;
    PageText::EncodeQuery(encoded);
    const QString shown = QString::fromLatin1(path.toPercentEncoding());

    // The part up to the first '?' stays; after it, each character becomes itself, '+' for a
    // space, or '%' and two upper-case hex digits of its code.
    const qsizetype question = path.indexOf('?');
    const qsizetype start = question < 0 ? 0 : question + 1;
    check(encoded.left(start) == path.left(start), "the path before the query changed", shown);
    qsizetype o = start;
    for (qsizetype i = start; i < path.size(); ++i) {
        const char c = path.at(i);
        check(o < encoded.size(), "the encoded path is too short", shown);
        if (c == ' ') {
            check(encoded.at(o) == '+', "a space not turned into '+'", shown);
            o += 1;
        } else if (leftAlone(c)) {
            check(encoded.at(o) == c, "a character that stays was changed", shown);
            o += 1;
        } else {
            check(o + 2 < encoded.size() && encoded.at(o) == '%' && isUpperHex(encoded.at(o + 1))
                      && isUpperHex(encoded.at(o + 2))
                      && QByteArray::fromHex(encoded.mid(o + 1, 2)) == QByteArray(1, c),
                  "a character not escaped as %XX", shown);
            o += 3;
        }
    }
    check(o == encoded.size(), "the encoded path is too long", shown);

    // Encoding twice changes nothing more.
    QByteArray twice = encoded;
    PageText::EncodeQuery(twice);
    check(twice == encoded, "encoding is not idempotent", shown);
    return 0;
}
