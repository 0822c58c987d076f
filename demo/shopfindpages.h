#pragma once

#include "catalogue.h"

#include <QByteArray>

// The ShopFind search: "/cgi-bin/shopfind?first=1&count=30&categ=<word>&q=<terms>".
// After the page's "Previous" navigation text each item reads
//
//   <A HREF='http://www.shopfind.example/cgi-bin/sflink?...&url=<store link>&'>Item</A>
//   &nbsp;&nbsp;(from <A HREF=http://<store host>/><FONT SIZE=2>Vendor</FONT></A>)
//   &nbsp;<FONT COLOR="#005500"><B>$Price</B></FONT>
//
// The item link is ShopFind's click counter with the store's address encoded in its
// last parameter; the vendor link is unquoted. A page without items has "Previous" but
// no "/cgi-bin/sflink".
class ShopFindPages
{
public:
    explicit ShopFindPages(const Catalogue &catalogue);

    // Empty for anything but a search request.
    QByteArray page(const QByteArray &path) const;

    static constexpr int kDefaultCount = 30;
    static constexpr int kMaxCount = 100;

private:
    const Catalogue &m_catalogue;
};
