#pragma once

// Result pages of thousands of items, built in the tests, for checking that a large page is
// read whole, in order and exactly as a small page of the same shape. Item i of a page is
// made by the test from number(i), which it writes into the item's name, links and vendor;
// an item of a large page then yields what the item of the same kind yields on a small
// page, with the number changed.

#include "common/testserver.h"
#include "providers/bottomdollar/clsbottomdollar.h"
#include "providers/virtualoutlet/vopages.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace LargePage {

// Enough items that reading the page over and over from its start would show in the run
// time, few enough for a debug build.
constexpr int kItems = 3000;

// "N" and five digits: no item's number occurs inside another's or in the page's own text.
inline QByteArray number(int i)
{
    return QByteArrayLiteral("N") + QByteArray::number(10000 + i);
}

inline QByteArray page(const QByteArray &head, const std::function<QByteArray(int)> &item,
                       int count, const QByteArray &tail)
{
    QByteArray text = head;
    for (int i = 0; i < count; ++i)
        text += item(i);
    return text + tail;
}

// The four services' pages. Item i is of kind i % kinds; the comments say which kinds are
// reported.

// A priced item, one with "&nbsp;" for a price (not reported), one from another vendor.
constexpr int kShopFindKinds = 3;
inline QByteArray shopFindPage(int count)
{
    const auto item = [](int i) {
        const QByteArray n = number(i);
        const QByteArray vendor = i % 3 == 2 ? "Kite Corner " + n : "Toy Barn " + n;
        const QByteArray price = i % 3 == 1 ? QByteArray("&nbsp;") : QByteArray("$12.99");
        return "<LI><A HREF='/cgi-bin/sflink?n=" + n + "&u=http://www.toybarn.example/" + n
            + ".html'>" + n + " red TRUCK</A>&nbsp;&nbsp;(from <A HREF=http://" + n
            + ".shop.example/><FONT SIZE=2>" + vendor
            + "</FONT></A>)<BR>\n<FONT COLOR=\"#005500\"><B>" + price + "</B></FONT>\n";
    };
    return page("<HTML><BODY>\n<P><A HREF='/cgi-bin/shopfind?first=1'>Previous</A></P>\n<OL>\n",
                item, count, "</OL>\n</BODY></HTML>\n");
}

// An item with a description, one with an empty price (not reported), one with a bare link.
constexpr int kIMallKinds = 3;
inline QByteArray iMallPage(int count)
{
    const auto item = [](int i) {
        const QByteArray n = number(i);
        switch (i % 3) {
        case 0:
            return "<DT><A HREF=\"/cgi-bin/imall/item?id=" + n + "\"><B>" + n
                + " red FIRE truck</B></A>\n<DD>Metal " + n + "<BR><EM>Toy Barn</EM> $12.99</DD>\n";
        case 1:
            return "<DT><A HREF=\"/cgi-bin/imall/item?id=" + n + "\"><B>" + n
                + " whistle</B></A>\n<DD>Plastic<BR><EM>Party Shop</EM> $</DD>\n";
        default:
            return "<DT><A HREF=\"www.kites.example/" + n + ".html\"><B>" + n
                + " DELTA KITE</B></A>\n<DD><BR><EM>Kite Store</EM> $ 24.00 </DD>\n";
        }
    };
    return page("<HTML><BODY>\n<H2>products</H2>\n<DL>\n", item, count,
                "</DL>\n<P>Page 1 of 2</P>\n</BODY></HTML>\n");
}

// A row with "details", one without (not reported), one of the excluded seller (passed
// over without a status).
constexpr int kBottomDollarKinds = 3;
inline QByteArray bottomDollarPage(int count)
{
    const auto item = [](int i) {
        const QByteArray n = number(i);
        const QByteArray vendor = i % 3 == 2 ? QByteArray(clsBottomDollar::kExcludedVendor)
                                             : "Toy Barn " + n;
        const QByteArray linkText = i % 3 == 1 ? "buy now" : "details";
        return "<TR><TD><A HREF=\"/fastsearch?Type=Store&URL=http%3a%2f%2fwww." + n
            + ".example%2f&\">" + vendor + "</A></TD><TD>" + n
            + " red TRUCK</TD><TD>$12.99</TD>\n<TD><A HREF=\"/fastsearch?Type=Click&URL=http%3a"
              "%2f%2fwww."
            + n + ".example%2ftruck\">" + linkText + "</A></TD></TR>\n";
    };
    return page("<HTML><BODY>\n<TABLE>\n<TR><TH>Store</TH><TH>Product</TH><TH>Price</TH>"
                "<TH>MORE</TH></TR>\n",
                item, count,
                "</TABLE>\n<IMG SRC=\"/images/nav_foot_front.gif\">\n</BODY></HTML>\n");
}

// A block with a price, one without (not reported); product layout.
constexpr int kVirtualOutletKinds = 2;
inline QByteArray virtualOutletPage(int count)
{
    const auto item = [](int i) {
        const QByteArray n = number(i);
        return VoPages::block("Shop " + n, n + " camp TENT", i % 2 == 0 ? "$150" : "Call for price",
                              VoPages::redirect("www." + n + ".example%2Ftent"));
    };
    return page(VoPages::head(), item, count, VoPages::tail());
}

// What an adapter reported: its status texts and its items.
struct Reported
{
    QStringList statuses;
    QList<Offer> items;
};

inline Reported reported(const AdapterRecorder &recorder)
{
    return {recorder.statuses, recorder.items};
}

// Whether a status text, or any text of an offer, holds a text; and the same with one text
// changed for another everywhere.
inline bool holds(const QString &text, const QString &part)
{
    return text.contains(part);
}

inline bool holds(const Offer &offer, const QString &part)
{
    return holds(offer.item, part) || holds(offer.vendor, part) || holds(offer.price, part)
        || holds(offer.url, part) || holds(offer.vendorUrl, part);
}

inline QString replaced(QString text, const QString &before, const QString &after)
{
    return text.replace(before, after);
}

inline Offer replaced(const Offer &offer, const QString &before, const QString &after)
{
    return {replaced(offer.item, before, after), replaced(offer.vendor, before, after),
            replaced(offer.price, before, after), replaced(offer.url, before, after),
            replaced(offer.vendorUrl, before, after)};
}

// What a page of count items should report, from what a page of its first kinds items (one
// of each kind; item i is of kind i % kinds) reported. The texts before the first item's
// and after the last item's (the fetch's own statuses) stay where they are.
inline Reported scaled(const Reported &small, int kinds, int count)
{
    const auto scale = [kinds, count](const auto &texts) {
        const auto itemOf = [kinds](const auto &text) {
            for (int k = 0; k < kinds; ++k) {
                if (holds(text, QString::fromLatin1(number(k))))
                    return k;
            }
            return -1;
        };
        qsizetype first = 0;
        while (first < texts.size() && itemOf(texts.at(first)) < 0)
            ++first;
        qsizetype last = texts.size();
        while (last > first && itemOf(texts.at(last - 1)) < 0)
            --last;
        auto out = texts.mid(0, first);
        for (int i = 0; i < count; ++i) {
            const QString own = QString::fromLatin1(number(i % kinds));
            for (qsizetype t = first; t < last; ++t) {
                if (itemOf(texts.at(t)) == i % kinds)
                    out.append(replaced(texts.at(t), own, QString::fromLatin1(number(i))));
            }
        }
        return out + texts.mid(last);
    };
    return {scale(small.statuses), scale(small.items)};
}

} // namespace LargePage
