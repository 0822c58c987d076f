/*
 * Finds, cuts and cleans pieces of 8-bit page text, and decodes the finished pieces into an Offer.
 * The plain searches start afresh on each call, while PageSearch wraps them with a memory per
 * marker for pages that grow. The cutting functions take the positions the searches return and
 * clamp them, so bad bounds give shorter or empty text. Work stays in bytes until offer() converts
 * everything at the end.
 */
#include "providers/pagetext.h"

#include "text/ansicodec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// The first place from at up to end that holds c or c2. The parsers spend most of their time
// here, so the scan is memchr's. It goes a block at a time: a letter whose other case never
// comes again would otherwise send memchr to the end of the page on every search.
const char *nextOf(const char *at, const char *end, char c, char c2)
{
    // A character without another case, such as '<', needs just one scan.
    if (c == c2)
        return static_cast<const char *>(std::memchr(at, c, size_t(end - at)));
    constexpr std::ptrdiff_t kBlock = 256;
    while (at < end) {
        const char *blockEnd = end - at > kBlock ? at + kBlock : end;
        const auto *one = static_cast<const char *>(std::memchr(at, c, size_t(blockEnd - at)));
        const char *before = one ? one : blockEnd;
        // c2 is looked for only in front of the hit for c, so whichever of the two comes first
        // wins.
        if (const auto *other = static_cast<const char *>(std::memchr(at, c2, size_t(before - at))))
            return other;
        if (one)
            return one;
        at = blockEnd;
    }
    return nullptr;
}

} // namespace

namespace PageText {

int find(const QByteArray &text, const QByteArray &marker, int from)
{
    if (from < 1)
        return 0;
    const qsizetype n = text.size();
    const qsizetype m = marker.size();
    // An empty marker matches where the search starts, even just behind the text: in "abc"
    // position 4 is found and 5 is not.
    if (m == 0)
        return from <= n + 1 ? from : 0;
    // Past this test at least one start is left to try. Without it end could lie before at, and
    // nextOf would turn the negative distance into a huge length.
    if (from - 1 + m > n)
        return 0;
    const char *t = text.constData();
    const char *k = marker.constData();
    const char first = lower(k[0]);
    const char firstUpper = upper(first);
    const char *end = t + (n - m) + 1; // the last place a match can start, plus one
    for (const char *at = t + (from - 1); (at = nextOf(at, end, first, firstUpper)); ++at) {
        qsizetype j = 1;
        while (j < m && lower(at[j]) == lower(k[j]))
            ++j;
        if (j == m)
            return int(at - t + 1);
    }
    return 0;
}

int findExact(const QByteArray &text, const QByteArray &marker, int from)
{
    // QByteArray::indexOf counts a negative start from the end of the text, so position 0 must not
    // reach it as -1.
    if (from < 1)
        return 0;
    const qsizetype i = text.indexOf(marker, from - 1);
    return i < 0 ? 0 : int(i + 1);
}

int PageSearch::find(const QByteArray &text, const QByteArray &marker, int from)
{
    return search(text, marker, from, false);
}

int PageSearch::findExact(const QByteArray &text, const QByteArray &marker, int from)
{
    return search(text, marker, from, true);
}

void PageSearch::reset()
{
    m_progress.clear();
    m_textSize = 0;
}

// The reference points into m_progress and is good only until an entry is added or reset() clears
// them, which is why search() does its reset first. Whole-page searches have their own entry
// because a moving search of the same marker would keep discarding their progress.
PageSearch::Progress &PageSearch::progressOf(const QByteArray &marker, bool exact,
                                             bool wholePage)
{
    for (Progress &progress : m_progress) {
        if (progress.exact == exact && progress.wholePage == wholePage && progress.marker == marker)
            return progress;
    }
    Progress progress;
    progress.marker = marker;
    progress.exact = exact;
    progress.wholePage = wholePage;
    m_progress.push_back(progress);
    return m_progress.back();
}

int PageSearch::search(const QByteArray &text, const QByteArray &marker, int from, bool exact)
{
    const auto plain = [&](int start) {
        return exact ? PageText::findExact(text, marker, start)
                     : PageText::find(text, marker, start);
    };
    if (from < 1 || marker.isEmpty())
        return plain(from);
    if (text.size() < m_textSize)
        reset();
    m_textSize = text.size();

    Progress &progress = progressOf(marker, exact, from == 1);
    // An entry vouches only for positions from progress.from on; an earlier start would cover text
    // it never looked at.
    const bool known = progress.from >= 1 && from >= progress.from;
    if (known && progress.found != 0 && from <= progress.found)
        return progress.found;
    // Start over when the entry does not cover from, when its match lies behind from, or when from
    // is past the searched stretch, where resuming at searchedTo could return a match before from.
    if (!known || progress.found != 0 || from > progress.searchedTo) {
        progress.from = from;
        progress.searchedTo = from;
        progress.found = 0;
    }
    // After a miss in 100 bytes with a 4-byte marker, 97 was the last start tried and searchedTo
    // is 98. Once the page has grown, the search resumes there and finds a marker that began in
    // bytes 98 to 100.
    const int start = progress.searchedTo;
    const int found = plain(start);
    if (found != 0) {
        progress.found = found;
        progress.searchedTo = found;
        return found;
    }
    // Every start that leaves room for the whole marker has been tried; the later ones
    // wait for more text.
    progress.searchedTo = std::max(start, int(text.size() - marker.size()) + 2);
    return 0;
}

QByteArray mid(const QByteArray &text, int a, int b)
{
    if (a < 1)
        a = 1;
    if (b > text.size() + 1)
        b = int(text.size()) + 1;
    // Also catches an end of 0 from a failed search. A length of -1 would make QByteArray::mid
    // return the whole rest of the text.
    if (b <= a)
        return QByteArray();
    return text.mid(a - 1, b - a);
}

QByteArray between(const QByteArray &text, int a, int b)
{
    return trimSpaces(mid(text, a, b));
}

QByteArray left(const QByteArray &text, int n)
{
    return text.left(n);
}

void CleanText(QByteArray &text, bool keepLinkCharacters)
{
    for (char &c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code > 122) {
            if (keepLinkCharacters && code >= 123 && code <= 126)
                continue;
            c = ' ';
        }
    }
    // Trimming comes last because it removes spaces only: line breaks at the ends have to become
    // spaces first.
    text = trimSpaces(text);
}

QByteArray cleaned(const QByteArray &text, bool keepLinkCharacters)
{
    QByteArray copy = text;
    CleanText(copy, keepLinkCharacters);
    return copy;
}

// Only a space begins a new word, and any other character uses up the word start: "3COM o'NEIL"
// becomes "3com O'neil".
QByteArray properCase(const QByteArray &text)
{
    QByteArray out = text;
    bool wordStart = true;
    for (char &c : out) {
        if (c == ' ') {
            wordStart = true;
            continue;
        }
        if (wordStart) {
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
            wordStart = false;
        } else if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return out;
}

// A '%' stays, so text that is already encoded passes unchanged and a second call does no harm.
// "/s?q=red hat;" becomes "/s?q=red+hat%3B".
void EncodeQuery(QByteArray &path)
{
    const qsizetype question = path.indexOf('?');
    const qsizetype start = question < 0 ? 0 : question + 1;
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out = path.left(start);
    out.reserve(path.size() + 16);
    for (qsizetype i = start; i < path.size(); ++i) {
        const char c = path.at(i);
        // Where char is signed, a byte above 127 would be negative and index hex out of range.
        const auto code = static_cast<unsigned char>(c);
        if (c == ' ') {
            out.append('+');
        } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                   || c == '+' || c == '&' || c == '=' || c == '%') {
            out.append(c);
        } else {
            out.append('%');
            out.append(hex[code >> 4]);
            out.append(hex[code & 0xF]);
        }
    }
    path = out;
}

Offer offer(const QByteArray &item, const QByteArray &vendor, const QByteArray &price,
            const QByteArray &url, const QByteArray &vendorUrl)
{
    return {Ansi::toUnicode(item), Ansi::toUnicode(vendor), Ansi::toUnicode(price),
            Ansi::toUnicode(url), Ansi::toUnicode(vendorUrl)};
}

} // namespace PageText
