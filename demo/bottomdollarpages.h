#pragma once

#include "catalogue.h"

#include <QByteArray>

// The BottomDollar price comparison service. Its engine server answers the discovery
// request "/fastsearch?Type=Search&SearchFor=QIP" with a page whose first <a href> names
// the search server ("http://127.0.0.1:<port>/..."). The search server answers
// "/fastsearch?Type=Search&...&Category=<word>&SearchFor=<terms>" with rows like
//
//   MORE (in capitals, before the first row)
//   <TR><TD><A HREF="/...URL=http%3a%2f%2f<store host>&">Vendor</A></TD>
//   <TD>Item</TD><TD>$Price</TD><TD><A HREF="/...URL=http%3a%2f%2f<store link>&">details</A></TD></TR>
//   ... nav_foot_front.gif after the last row, with no "$" after it
//
// or "No records were found". Links are relative; the store's address follows the
// redirect marker lower-case encoded and ends in the redirect's own "&".
class BottomDollarPages
{
public:
    explicit BottomDollarPages(const Catalogue &catalogue);

    // The engine's answer; empty for anything but the discovery request.
    static QByteArray discoveryPage(const QByteArray &path, quint16 searchPort);
    // The search server's answer; empty for anything but a search request.
    QByteArray searchPage(const QByteArray &path) const;

    static constexpr int kMaxRows = 40;

private:
    const Catalogue &m_catalogue;
};
