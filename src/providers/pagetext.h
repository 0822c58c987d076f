#pragma once

#include "providers/offer.h"
#include "text/trimspaces.h"

#include <QByteArray>

#include <vector>

// Text helpers for reading result pages. Pages are 8-bit text; every marker search
// ignores letter case (ASCII), positions are 1-based and 0 means "not found". A search
// from a position includes that position. A start before position 1 is a failed search
// (0), which the parsers treat like a missing marker.
namespace PageText {

int find(const QByteArray &text, const QByteArray &marker, int from = 1);
// Case-sensitive variant, for the few markers that must match exactly.
int findExact(const QByteArray &text, const QByteArray &marker, int from = 1);

// Marker searches in a page that only grows between calls: text is appended, never changed.
// The parsers look for the same markers again and again, on every call (a "no results"
// text, a footer, the next item); each search remembers, per marker, how far the page has
// been searched and where the marker was found, and a later search from the same or a
// later position goes on from there instead of reading the page again. Searches of the
// whole page (from position 1) and searches from a moving position are remembered apart.
// A marker that straddles the old end of the page is found once the rest arrives. The
// results are those of find() and findExact(). Call reset() for every new page; a page
// shorter than the last one seen is taken as a new page too.
class PageSearch
{
public:
    int find(const QByteArray &text, const QByteArray &marker, int from = 1);
    int findExact(const QByteArray &text, const QByteArray &marker, int from = 1);
    void reset();

private:
    struct Progress
    {
        QByteArray marker;
        bool exact = false;
        bool wholePage = false;
        // No match starts at a position from `from` up to, not including, `searchedTo`;
        // `found` is the first one from `from` on, once known (then searchedTo == found).
        int from = 0;
        int searchedTo = 0;
        int found = 0;
    };

    int search(const QByteArray &text, const QByteArray &marker, int from, bool exact);
    Progress &progressOf(const QByteArray &marker, bool exact, bool wholePage);

    std::vector<Progress> m_progress;
    qsizetype m_textSize = 0;
};

// Characters from position a up to, not including, position b (1-based), untrimmed.
QByteArray mid(const QByteArray &text, int a, int b);
// The same, with leading and trailing spaces removed.
QByteArray between(const QByteArray &text, int a, int b);
// The first n characters (all of them when shorter).
QByteArray left(const QByteArray &text, int n);

// Removes leading and trailing spaces only (tabs and line breaks stay).
using Text::trimSpaces;

// Every character whose code is below 32 or above 122 becomes a space, then the text is
// trimmed. keepLinkCharacters leaves '{', '|', '}' and '~' alone: links need them.
void CleanText(QByteArray &text, bool keepLinkCharacters = false);
QByteArray cleaned(const QByteArray &text, bool keepLinkCharacters = false);

// In each space-separated word the first character upper case, the others lower case.
QByteArray properCase(const QByteArray &text);

// Percent-encodes the query part of a request path in place: after the first '?' (or from
// the start without one) a space becomes '+', letters, digits, '+', '&', '=' and '%' stay,
// anything else becomes '%' and two upper-case hex digits.
void EncodeQuery(QByteArray &path);

// An offer from the texts its page gives (Windows-1252), as they are.
Offer offer(const QByteArray &item, const QByteArray &vendor, const QByteArray &price,
            const QByteArray &url, const QByteArray &vendorUrl);

} // namespace PageText
