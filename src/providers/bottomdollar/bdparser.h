#pragma once

#include "providers/pageparse.h"

// Reads the BottomDollar result page, one row per call (see providers/pageparse.h for the
// contract). The page is a table whose rows start after the capital "MORE" of its header:
//
//   <TR><TD><A HREF="/...URL=http%3a%2f%2fvendor.site%2f&">Vendor</A></TD>
//   <TD>Item name</TD><TD>$9.99</TD>
//   <TD><A HREF="/...URL=http%3a%2f%2fvendor.site%2fitem">details</A></TD></TR>
//
// The first character of each link (its leading "/") is skipped; a link that is then not
// absolute is completed with host, the search server. Both addresses are taken from the
// part after "URL=http%3a%2f%2f" and stay encoded. When the page has "details" texts, a
// row without one before its item link's "</A>" is reported as not listed. The list ends
// where the "nav_foot_front.gif" footer follows with no further price. A page with "No
// records were found" has no rows.
namespace BottomDollar {

// Offers of this magazine seller are skipped; the comparison ignores letter case.
constexpr const char *kExcludedVendor = "Magazine Warehouse";

void ParseNextItem(int &parsePos, const QByteArray &pageText, const QByteArray &host,
                   PageParse::State &state, const PageParse::Sink &sink);

} // namespace BottomDollar
