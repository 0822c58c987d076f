#pragma once

#include "providers/pageparse.h"

// Reads the ShopFind result page, one item per call (see providers/pageparse.h for the
// contract). The page lists its items after the "Previous" navigation link, each one like
//
//   <A HREF='/cgi-bin/sflink?...http://shop/item'>Item name</A>&nbsp;&nbsp;(from
//   <A HREF=http://shop/><FONT SIZE=2>Vendor</FONT></A>) <FONT COLOR="#005500"><B>$9.99</B>
//
// The item link runs from "http://" to the closing apostrophe; the vendor's name starts 13
// characters after "<FONT SIZE" and the price 13 characters after "#005500" (just past the
// "$"). A price cell of "&nbsp;" means no price. Only items whose link goes through
// "/cgi-bin/sflink" count: the page is finished when no such link follows the last price.
// Every item is reported as listed; the service's row decides on price and name.
namespace ShopFind {

void ParseNextItem(int &parsePos, const QByteArray &pageText, PageParse::State &state,
                   const PageParse::Sink &sink);

} // namespace ShopFind
