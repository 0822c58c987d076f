#pragma once

#include "providers/pageparse.h"
#include "providers/pagetext.h"
#include "providers/virtualoutlet/vovendors.h"

#include <QByteArray>

// Reads the VirtualOutlet result page, one offer per call, while the page is still
// arriving and after the connection has closed. The page it expects (markers ignore case):
//
//   <!-- Results Table Header -->                  nothing is read before this
//   <TD VALIGN=TOP><FONT ...>vendor</FONT>          an item block starts here
//     <A HREF=...>first link text</A>               not in the greeting-card layout
//     <A HREF=...>second link text</A>              books, wine, music
//     <FONT SIZE=2>detail</FONT>                    0 to 3 of them, by layout
//     ...$price</FONT> ... "item link" ...          the link through the service's redirect
//   <TD VALIGN=TOP>...                              the next item block
//   <!--Search Item End-->                          after the last block
//
// Any other cell of a block may carry the item start marker too; a block ends after its
// item link. The service may write the end-of-items marker after every block, so the list
// has ended only where that marker follows an item and no further block does in the whole
// page: while the page arrives, the next block may simply not be here yet. Or the page
// holds "No Items Found." anywhere. The layouts differ only in which link texts and details
// make up the item's name, and so in where the price is looked for. Every item is reported
// as listed; the service's row leaves out the offers without a price.
namespace VoParser {

// What a parse call reports, how it yields and whether the page is whole: the sink every
// service's parser is given (providers/pageparse.h).
using Sink = PageParse::Sink;

// One parser call: reads the item block at or after parsePos (1-based) and reports it,
// moving parsePos past its price; or sets parseFinished on a page without results, or once
// the page is complete and no block follows the last one read before the end-of-items
// marker; or, when the text so far does not hold the whole block, changes nothing so that
// a later call with more text tries again. Returns at once while parseFinished is set.
// pageSearch keeps the repeated searches of this page; it must be reset for another page.
void parseItem(VoLayout layout, int &parsePos, const QByteArray &pageText, bool &parseFinished,
               PageText::PageSearch &pageSearch, const Sink &sink);

// The store's address inside the service's redirect link, still percent-encoded, after
// "http://". A link without the redirect is kept as it is.
QByteArray unwrapLink(const QByteArray &rawLink);

} // namespace VoParser
