#pragma once

#include "catalogue.h"

#include <QByteArray>

// The iMall product search over all iMall stores:
// "/cgi-bin/alisearch?index%5Fname=prod%3B...%3Bstart=0%3Bsearch1=<terms>%3B", asked
// again with start=50 for the next results (at most search_size, 100, in all). Items:
//
//   <DL>
//   <DT><A HREF="link"><B>Name</B></A>
//   <DD>Description<BR><EM>Sold by Store</EM> $Price</DD>
//   ...
//   </DL>
//
// Links are iMall's store pages on this server, written absolute, relative ("/cgi-bin/...")
// or bare (host and path without "http://"); each leads to the offer's page. A search
// without results says "nothing matching your query" below a <DL>. iMall carries no books, music or magazines.
class IMallPages
{
public:
    // host is the server's own, "127.0.0.1:<port>", where its stores' pages are.
    IMallPages(const Catalogue &catalogue, const QString &host);

    // Empty for anything but a search request.
    QByteArray page(const QByteArray &path) const;
    // The offer of a store page the result page links ("/stores/<store>/item<id>.html" or
    // "/cgi-bin/imall/store.cgi?store=<store>&item=<id>"); nullptr for anything else.
    const Offer *clickedOffer(const QByteArray &path) const;
    // The offers iMall carries, for its home page.
    QList<Offer> carriedOffers() const;

    static constexpr int kPageSize = 50;
    static constexpr int kMaxResults = 100;

private:
    QString itemLink(const Offer &offer) const;
    QString item(const Offer &offer) const;

    const Catalogue &m_catalogue;
    QString m_host;
};
