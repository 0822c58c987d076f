#pragma once

#include "catalogue.h"

#include <QByteArray>

// The ShopFind search: "/cgi-bin/shopfind?first=1&count=30&categ=<word>&q=<terms>".
// After the page's "Previous" navigation text each item reads
//
//   <A HREF='http://<this server>/cgi-bin/sflink?m=<id>&url=<store link>&'>Item</A>
//   &nbsp;&nbsp;(from <A HREF=<store home>/><FONT SIZE=2>Vendor</FONT></A>)
//   &nbsp;<FONT COLOR="#005500"><B>$Price</B></FONT>
//
// The item link is ShopFind's click counter with the store's address encoded in its
// last parameter; the counter runs on this server and leads to the offer's page. The
// vendor link is unquoted. A page without items has "Previous" but
// no "/cgi-bin/sflink".
class ShopFindPages
{
public:
    // address is the server's own, "http://127.0.0.1:<port>", where its click counter runs.
    ShopFindPages(const Catalogue &catalogue, const QString &address);

    // Empty for anything but a search request.
    QByteArray page(const QByteArray &path) const;
    // The offer a click-counter request "/cgi-bin/sflink?m=<id>&url=...&" leads to; nullptr
    // for anything else.
    const Offer *clickedOffer(const QByteArray &path) const;

    static constexpr int kDefaultCount = 30;
    static constexpr int kMaxCount = 100;

private:
    QString itemLink(const Offer &offer) const;
    QString item(const Offer &offer) const;

    const Catalogue &m_catalogue;
    QString m_address;
};
