/*
 * Answers requests to BottomDollar's two servers with HTML converted to ANSI bytes. A client first
 * gets the discovery page, whose link names the search server's port, and then asks that server
 * for the search page. There the category word is turned into catalogue categories, the catalogue
 * is searched, and the offers become table rows with redirect links. Both pages accept a path only
 * if isSearchPath does, and return an empty array for other requests.
 */
#include "bottomdollarpages.h"

#include "text/ansicodec.h"
#include "text/urltext.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kRoute = QByteArrayLiteral("/fastsearch");
const QByteArray kTypeSearch = QByteArrayLiteral("Search");
const QByteArray kDiscoveryTerms = QByteArrayLiteral("QIP");

// Store addresses in BottomDollar's redirects keep '.', '-' and '_' and use lower-case hex.
const char kRedirectKeeps[] = ".-_";
const QString kRedirectMarker = u"URL=http%3a%2f%2f"_s;

struct CategoryWord
{
    QString word;
    QStringList categories;
};

// The search server's category words; "General" holds what has no word of its own.
const QList<CategoryWord> &categoryWords()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<CategoryWord> table = {
        {u"Books"_s, {u"Books"_s}},
        {u"Magazines"_s, {u"Magazines"_s}},
        {u"Software"_s, {u"Computer Software"_s}},
        {u"Hardware"_s, {u"Computer Hardware"_s}},
        {u"CDs"_s, {u"Music"_s}},
        {u"Videos"_s, {u"Movies"_s}},
        {u"Sports"_s, {u"Sporting Goods"_s}},
        {u"Toys"_s, {u"Toys"_s}},
        {u"General"_s, {u"Electronics"_s, u"Fragrances"_s, u"Greeting Cards"_s, u"Health"_s, u"Outdoors"_s}},
    };
    return table;
}

// An unknown or missing word gives an empty list. Catalogue::find matches nothing in no
// categories, so such a search ends in the "No records" page rather than in an error.
QStringList categoriesFor(const QString &word)
{
    for (const CategoryWord &row : categoryWords()) {
        if (row.word.compare(word, Qt::CaseInsensitive) == 0)
            return row.categories;
    }
    return {};
}

// The route is compared ignoring case, the Type value exactly. The test for '?' matters: without
// one, indexOf gives -1 and mid(0) would read the whole path as fields.
bool isSearchPath(const QByteArray &path)
{
    return UrlText::route(path).compare(kRoute, Qt::CaseInsensitive) == 0 && path.contains('?')
            && UrlText::fieldValue(path.mid(path.indexOf('?') + 1), "Type", "&") == kTypeSearch;
}

QString redirect(const QString &kind, int id, const QString &storeAddress)
{
    return u"/fastsearch?Type="_s + kind + u"&Offer="_s + QString::number(id) + u"&"_s + kRedirectMarker
            + UrlText::percentEncoded(UrlText::withoutScheme(storeAddress), kRedirectKeeps, UrlText::HexCase::Lower)
            + u"&"_s;
}

const QString kPageHead = u"<HTML>\r\n<HEAD><TITLE>BottomDollar Search Results</TITLE></HEAD>\r\n"
                          "<BODY BGCOLOR=\"#FFFFFF\" LINK=\"#003399\">\r\n"
                          "<IMG SRC=\"/images/nav_head_front.gif\" WIDTH=600 HEIGHT=48 ALT=\"BottomDollar\"><BR>\r\n"_s;
// Keep this text free of "$": a reader of the rows would take one for another price.
const QString kPageFoot = u"<P><IMG SRC=\"/images/nav_foot_front.gif\" WIDTH=600 HEIGHT=30 ALT=\"BottomDollar\"><BR>\r\n"
                          "<FONT SIZE=1>Copyright 1999 BottomDollar. Prices are set by the stores.</FONT>\r\n"
                          "</BODY>\r\n</HTML>\r\n"_s;

QString rowsTable(const QList<Offer> &offers)
{
    // The capital MORE has to stay in front of the first store link, because it marks where the
    // rows begin.
    QString html = u"<TABLE WIDTH=600 BORDER=0 CELLPADDING=3 CELLSPACING=0>\r\n"
                   "<TR><TD COLSPAN=4><FONT SIZE=2>Click a store name to learn MORE about the store.</FONT></TD></TR>\r\n"
                   "<TR BGCOLOR=\"#FFCC33\"><TD><B>Store</B></TD><TD><B>Product</B></TD>"
                   "<TD ALIGN=RIGHT><B>Price</B></TD><TD></TD></TR>\r\n"_s;
    for (const Offer &offer : offers) {
        // The service names a store's home without the closing "/".
        const QString storeHome = offer.home.chopped(1);
        // Vendor, item and price go in unescaped. That works because the catalogue loader refuses
        // lines whose texts hold quotes, angle brackets or "$".
        html += u"<TR><TD><FONT SIZE=2><A HREF=\""_s + redirect(u"Store"_s, offer.id, storeHome) + u"\">"_s
                + offer.vendor + u"</A></FONT></TD>\r\n<TD>"_s + offer.item + u"</TD>\r\n<TD ALIGN=RIGHT>$"_s
                + offer.price + u"</TD>\r\n<TD><FONT SIZE=2><A HREF=\""_s + redirect(u"Click"_s, offer.id, offer.link)
                + u"\">details</A></FONT></TD></TR>\r\n"_s;
    }
    return html + u"</TABLE>\r\n"_s;
}

const QString kNoRecords =
        u"<P><FONT SIZE=2>No records were found that match your search. Try fewer or MORE general words.</FONT></P>\r\n"_s;

} // namespace

// The catalogue is held by reference: it must outlive this object, and offers set on it later show
// up in the next search.
BottomDollarPages::BottomDollarPages(const Catalogue &catalogue)
    : m_catalogue(catalogue)
{
}

QByteArray BottomDollarPages::discoveryPage(const QByteArray &path, quint16 searchPort)
{
    // The terms must be exactly "QIP", in capitals; an ordinary search sent here gets an empty
    // answer.
    if (!isSearchPath(path) || UrlText::fieldValue(path.mid(path.indexOf('?') + 1), "SearchFor", "&") != kDiscoveryTerms)
        return {};
    const QString server = u"http://127.0.0.1:"_s + QString::number(searchPort);
    const QString html = u"<HTML>\r\n<HEAD><TITLE>BottomDollar</TITLE></HEAD>\r\n<BODY>\r\n<a href=\""_s + server
            + u"/fastsearch?Type=Search\">BottomDollar QIP search server</a>\r\n</BODY>\r\n</HTML>\r\n"_s;
    return Ansi::fromUnicode(html);
}

QByteArray BottomDollarPages::searchPage(const QByteArray &path) const
{
    if (!isSearchPath(path))
        return {};
    const QByteArray fields = path.mid(path.indexOf('?') + 1);
    const QByteArray terms = UrlText::fieldValue(fields, "SearchFor", "&");
    // Null means that this is no search request. A value that yields no keywords goes on instead
    // and gets the "No records" page, since an offer never matches an empty keyword list.
    if (terms.isNull())
        return {};
    const QString word = UrlText::decodeTerms(UrlText::fieldValue(fields, "Category", "&"));
    // Rows beyond kMaxRows are dropped without a notice on the page; the first ones in catalogue
    // order stay.
    const QList<Offer> found = m_catalogue.find(Service::BottomDollar, categoriesFor(word), UrlText::keywords(terms))
                                       .mid(0, kMaxRows);
    const QString body = found.isEmpty() ? kNoRecords : rowsTable(found);
    return Ansi::fromUnicode(kPageHead + body + kPageFoot);
}
