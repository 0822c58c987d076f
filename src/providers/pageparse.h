#pragma once

#include "providers/offer.h"
#include "providers/pagetext.h"

#include <QByteArray>

#include <functional>

// What every service's page parser shares. A parser is a free function of the page text
// received so far, a 1-based position in it, the state it keeps between calls on one page,
// and a sink: it needs no socket and no adapter, so a test can hand it a page whole or in
// pieces. One call reads at most one item: it reports it and moves the position past it; or
// it decides that the page has no further item and sets State::parseFinished; or, missing a
// marker in the text so far, it changes nothing, so that a later call with more text tries
// again.
namespace PageParse {

// What a parse call reports (every item read, and whether the page itself lists its offer),
// how it lets pending events run in the middle of an item, and whether the whole page is in
// (the server has closed), which alone lets it decide that the item list has ended.
struct Sink
{
    std::function<void(const Offer &offer, bool listed)> report;
    std::function<void()> yield;
    std::function<bool()> pageComplete;
};

// What a parser keeps between its calls on one page; reset() before every page.
struct State
{
    bool parseFinished = false;
    // The repeated marker searches of this page.
    PageText::PageSearch pageSearch;
    // The item read last was the last one in the text so far while the page was still
    // arriving: whether the list goes on is decided by a later call.
    bool endUnsettled = false;

    void reset()
    {
        parseFinished = false;
        pageSearch.reset();
        endUnsettled = false;
    }
};

// Which offers of a service are put in the list, beyond the page's own verdict: a service's
// row says which of these it applies.
struct ListRule
{
    // An offer without a price is only shown in the status line.
    bool needsPrice = false;
    // A name that is itself a web address is a link the service could not describe.
    bool nameNotLink = false;
};

bool isListed(const ListRule &rule, const Offer &offer);

// The end of an item in a page whose items each start with nextItemMarker. After an item
// read up to nextPos, parsePos moves there; when no further item has arrived, the list is
// finished if the page is complete, else the next calls wait for the marker first:
// waitForNextItem is false (the call does nothing more) until it is there.
void advanceToNextItem(State &state, const Sink &sink, const QByteArray &pageText, int nextPos,
                       const QByteArray &nextItemMarker, int &parsePos);
bool waitForNextItem(State &state, const Sink &sink, const QByteArray &pageText,
                     const QByteArray &nextItemMarker, int parsePos);

} // namespace PageParse
