#pragma once

#include "catalogue.h"

#include <QByteArray>

// The VirtualOutlet shopping search: "/proresult.asp?searchType=N&...&Keyword=<terms>&...".
// The search type selects the category and one of six page layouts. Every layout lists
// its items after the "<!-- Results Table Header -->" comment, one row per item:
//
//   <TR><TD VALIGN=TOP><FONT SIZE=2>Vendor</FONT></TD>
//   cells of the layout: <TD><FONT SIZE=2><A HREF="...">link text</A></FONT></TD>
//                    or <TD><FONT SIZE=2>detail</FONT></TD>
//   <TD ALIGN=RIGHT><FONT SIZE=2>$Price</FONT></TD>
//   <TD><A HREF="http://...URL=http%3A%2F%2F<store link>">...</A></TD></TR>
//   <!--Search Item End-->
//
// product: one link (the item); books and wine: two links and a detail; music: two links
// and three details; fragrance: a link and a detail; greeting card: two details (front
// and inside). The item text's " - " parts fill the cells in order. No "<TD VALIGN=TOP>"
// follows the last row, and nothing quoted stands between a price and its link. A search
// without results shows "No Items Found." below the header.
class VirtualOutletPages
{
public:
    explicit VirtualOutletPages(const Catalogue &catalogue);

    // Empty for anything but a search request.
    QByteArray page(const QByteArray &path) const;

    static constexpr int kMaxRows = 50;

private:
    const Catalogue &m_catalogue;
};
