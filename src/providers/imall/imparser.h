#pragma once

#include "providers/pageparse.h"

// Reads an iMall result page, one item per call (see providers/pageparse.h for the
// contract). A result page holds its items in a definition list:
//
//   <DL>
//   <DT><A HREF="/cgi-bin/...item link..."><B>Item name</B></A>
//   <DD>Description text<BR><EM>Store</EM> $9.99</DD>
//   <DT>...
//
// The four characters before "<EM>" (a line break tag) are not part of the description,
// and only its first 25 characters are added to the name. A link that is not absolute is
// completed with host (the iMall host setting) when it starts with "/cgi-bin", else with
// "http://" alone. Every item is sold by "iMall", whose page is "HTTP://" and host. A page
// without any match says "nothing matching your query"; the list ends with the last "<DT>".
// Every item is reported as listed; the service's row decides on price and name.
namespace IMall {

void ParseNextItem(int &parsePos, const QByteArray &pageText, const QByteArray &host,
                   PageParse::State &state, const PageParse::Sink &sink);

} // namespace IMall
