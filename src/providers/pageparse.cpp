/*
 * Applies a service's list rule to an offer and, for pages still arriving, tracks through
 * State::endUnsettled whether the item just read was the last.
 */
#include "providers/pageparse.h"

namespace PageParse {

namespace {

const QString kLinkScheme = QStringLiteral("http://");

} // namespace

bool isListed(const ListRule &rule, const Offer &offer)
{
    // The parsers clean every text they report, so a price of spaces alone is already empty.
    if (rule.needsPrice && offer.price.isEmpty())
        return false;
    return !(rule.nameNotLink && offer.item.startsWith(kLinkScheme, Qt::CaseInsensitive));
}

void advanceToNextItem(State &state, const Sink &sink, const QByteArray &pageText, int nextPos,
                       const QByteArray &nextItemMarker, int &parsePos)
{
    parsePos = nextPos;
    if (state.pageSearch.find(pageText, nextItemMarker, parsePos))
        return;
    // A missing marker proves the end of the list only in a complete page; before that the next
    // item may still be on its way.
    if (sink.pageComplete())
        state.parseFinished = true;
    else
        state.endUnsettled = true;
}

bool waitForNextItem(State &state, const Sink &sink, const QByteArray &pageText,
                     const QByteArray &nextItemMarker, int parsePos)
{
    if (!state.endUnsettled)
        return true;
    if (!state.pageSearch.find(pageText, nextItemMarker, parsePos)) {
        // parsePos stays put either way, so the caller's loop sees no progress and stops.
        if (sink.pageComplete())
            state.parseFinished = true;
        return false;
    }
    state.endUnsettled = false;
    return true;
}

} // namespace PageParse
