#include "imallpages.h"

#include "text/ansicodec.h"
#include "text/urltext.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kRoute = QByteArrayLiteral("/cgi-bin/alisearch");
// The adapter writes the service's ';' separators encoded; a browser may send them plain.
const QByteArray kSeparator = QByteArrayLiteral("%3B");
const QByteArray kPlainSeparator = QByteArrayLiteral(";");
const QByteArray kTermsKey = QByteArrayLiteral("search1=");

const QStringList &carriedCategories()
{
    static const QStringList categories = {
        u"Computer Hardware"_s, u"Computer Software"_s, u"Electronics"_s, u"Fragrances"_s, u"Greeting Cards"_s,
        u"Health"_s, u"Movies"_s, u"Outdoors"_s, u"Sporting Goods"_s, u"Toys"_s,
    };
    return categories;
}

QString storeName(const QString &vendor)
{
    QString name;
    for (const QChar c : vendor) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            name += c.toLower();
    }
    return name;
}

// iMall's pages link their stores' items in three ways; each offer keeps one of them.
QString itemLink(const Offer &offer)
{
    const QString store = storeName(offer.vendor);
    const QString id = QString::number(offer.id);
    switch (offer.id % 3) {
    case 0:
        return u"http://www.imall.example/stores/"_s + store + u"/item"_s + id + u".html"_s;
    case 1:
        return u"/cgi-bin/imall/store.cgi?store="_s + store + u"&item="_s + id;
    default:
        return u"www.imall.example/stores/"_s + store + u"/item"_s + id + u".html"_s;
    }
}

QString item(const Offer &offer)
{
    return u"<DT><A HREF=\""_s + itemLink(offer) + u"\"><B>"_s + offer.item + u"</B></A>\r\n<DD>"_s
            + offer.description + u"<BR><EM>Sold by "_s + offer.vendor + u"</EM> $"_s + offer.price
            + u"</DD>\r\n"_s;
}

const QString kPageHead = u"<HTML>\r\n<HEAD><TITLE>iMall Product Search</TITLE></HEAD>\r\n<BODY BGCOLOR=\"#FFFFFF\">\r\n"
                          "<H2>iMall Product Search</H2>\r\n"_s;
const QString kNothing = u"<P>Sorry, there is nothing matching your query in the iMall stores.</P>\r\n<DL>\r\n</DL>\r\n"_s;
const QString kPageFoot = u"<HR><FONT SIZE=1>iMall - thousands of stores, one search.</FONT>\r\n</BODY>\r\n</HTML>\r\n"_s;

} // namespace

IMallPages::IMallPages(const Catalogue &catalogue)
    : m_catalogue(catalogue)
{
}

QByteArray IMallPages::page(const QByteArray &path) const
{
    if (UrlText::route(path).compare(kRoute, Qt::CaseInsensitive) != 0 || !path.contains('?'))
        return {};
    const QByteArray query = path.mid(path.indexOf('?') + 1);
    // The terms are the last field and may hold escapes of their own: they run to the
    // final separator.
    const qsizetype termsAt = query.indexOf(kTermsKey);
    if (termsAt < 0)
        return {};
    QByteArray terms = query.mid(termsAt + kTermsKey.size());
    if (terms.toUpper().endsWith(kSeparator))
        terms.chop(kSeparator.size());
    else if (terms.endsWith(kPlainSeparator))
        terms.chop(kPlainSeparator.size());
    QByteArray head = query.left(termsAt);
    head.replace(kPlainSeparator, kSeparator);
    const int start = std::clamp(UrlText::fieldValue(head, "start", kSeparator).toInt(), 0, kMaxResults);

    const QList<Offer> found =
            m_catalogue.find(Service::IMall, carriedCategories(), UrlText::keywords(terms)).mid(0, kMaxResults);
    const QList<Offer> shown = found.mid(start, kPageSize);

    QString html = kPageHead;
    if (shown.isEmpty()) {
        html += kNothing;
    } else {
        html += u"<P>Results "_s + QString::number(start + 1) + u" - "_s + QString::number(start + shown.size())
                + u" of "_s + QString::number(found.size()) + u"</P>\r\n<DL>\r\n"_s;
        for (const Offer &offer : shown)
            html += item(offer);
        html += u"</DL>\r\n"_s;
    }
    return Ansi::fromUnicode(html + kPageFoot);
}
