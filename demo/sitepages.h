#pragma once

#include "catalogue.h"
#include "shopserver.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

// The pages a browser reaches from the demo's offers, served on every demo port after the
// service's own requests:
//
//   /cgi-bin/redirect.cgi?goto=<target>   the stand-in for the maker's click-through (any
//                                         path ending in "/redirect.cgi" will do)
//   /<shop>/...                           an offer's page: the path the catalogue gives it
//   /<shop>/ or /<shop>                   a shop's home page: the shop and its offers
//   /                                     the demo shops, each with its home page
//
// Cartolan writes the target after "goto=" with its link encoder: up to a first '?' as it
// was, after it percent-encoded with '+' for a space, or all of it encoded when it held no
// '?'. Decoded once, it is the link again. A target on this machine's demo ports gets a
// redirect to it; any other gets a page that names it and offers it as a plain link, so
// the demo never sends a browser on to somebody else's site by itself.
//
// Anything else gets a 404 page, a missing, malformed or over-long target a 400 page.
// Every text from a request or the catalogue is written escaped.
class SitePages
{
public:
    // ownPorts are the demo's ports on 127.0.0.1: the click-through redirects to them only.
    SitePages(const Catalogue &catalogue, const QList<quint16> &ownPorts);

    ShopReply reply(const QByteArray &path) const;

    // What a service's click counter answers for one of its offers: a redirect to the
    // offer's page, or the click-through's page for a store elsewhere.
    ShopReply offerReply(const Offer &offer) const;

    // A shop's home page under another name (iMall's, which sells its stores' offers).
    static ShopReply shopPage(const QString &title, const QList<Offer> &offers);

    static constexpr int kMaxTargetBytes = 2048;

private:
    ShopReply clickThrough(const QByteArray &path) const;
    ShopReply leadTo(const QUrl &target) const;
    ShopReply directoryPage() const;

    const Catalogue &m_catalogue;
    QList<quint16> m_ownPorts;
};
