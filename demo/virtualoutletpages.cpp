/*
 * Answers a request path with a complete search result page, or with an empty byte array when the
 * path is no search. The search type and the terms are pulled out of the query, the type is looked
 * up in a fixed table, and the catalogue is asked for offers in that type's category. Each offer
 * becomes one table row whose cells follow the layout stored with the type. Head, rows and foot
 * are joined as text and turned into bytes only at the end. A request changes nothing in the
 * object, which holds just a reference to the catalogue.
 */
#include "virtualoutletpages.h"

#include "text/ansicodec.h"
#include "text/urltext.h"

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kRoute = QByteArrayLiteral("/proresult.asp");

// A Link cell wraps its text in the offer's link, a Detail cell shows the text bare.
enum class Cell { Link, Detail };

struct SearchType
{
    int number;
    QString category;
    QList<Cell> cells; // the layout's cells between the vendor and the price
};

// The service's search types, their categories and the layout of their result pages.
const QList<SearchType> &searchTypes()
{
    const QList<Cell> product = {Cell::Link};
    const QList<Cell> books = {Cell::Link, Cell::Link, Cell::Detail};
    const QList<Cell> music = {Cell::Link, Cell::Link, Cell::Detail, Cell::Detail, Cell::Detail};
    const QList<Cell> wine = {Cell::Link, Cell::Link, Cell::Detail};
    const QList<Cell> fragrance = {Cell::Link, Cell::Detail};
    const QList<Cell> greetingCard = {Cell::Detail, Cell::Detail};
    // Built on the first call and kept for the program's life, so the row pointers that
    // searchTypeFor hands out stay valid. Numbers 11 and 13 have no row.
    static const QList<SearchType> table = {
        {1, u"Books"_s, books},
        {2, u"Music"_s, music},
        {3, u"Movies"_s, product},
        {4, u"Outdoors"_s, product},
        {5, u"Computer Hardware"_s, product},
        {6, u"Computer Software"_s, product},
        {7, u"Wine and Spirits"_s, wine},
        {8, u"Electronics"_s, product},
        {9, u"Sporting Goods"_s, product},
        {10, u"Magazines"_s, product},
        {12, u"Fragrances"_s, fragrance},
        {14, u"Toys"_s, product},
        {15, u"Office Supplies"_s, product},
        {16, u"Clothing"_s, product},
        {17, u"Food"_s, product},
        {18, u"Greeting Cards"_s, greetingCard},
    };
    return table;
}

// Gives null for text that is no integer as well as for a number without a row, such as 11.
const SearchType *searchTypeFor(const QByteArray &number)
{
    bool ok = false;
    const int n = number.toInt(&ok);
    for (const SearchType &row : searchTypes()) {
        if (ok && row.number == n)
            return &row;
    }
    return nullptr;
}

// Every item link leads through the service's redirect, which carries the store's address
// percent-encoded (only '.' kept, upper-case hex). Some go through its click tracker, where
// the redirect itself stands encoded in a parameter.
const char kRedirectKeeps[] = ".";
constexpr int kEveryTrackedLink = 5;

QString itemLink(const Offer &offer)
{
    const QString store =
            UrlText::percentEncoded(UrlText::withoutScheme(offer.link), kRedirectKeeps, UrlText::HexCase::Upper);
    const QString id = QString::number(offer.id);
    // An id of 10 goes through the tracker, 11 straight to the redirect. The store's address is
    // encoded once in either form; only the text in front of it differs.
    if (offer.id % kEveryTrackedLink == 0)
        return u"http://www.virtualoutlet.example/track.asp?vo="_s + id + u"&go=%2Fredirect.asp%3FURL%3Dhttp%3A%2F%2F"_s
                + store;
    return u"http://www.virtualoutlet.example/redirect.asp?vo="_s + id + u"&URL=http%3A%2F%2F"_s + store;
}

// The item's " - " parts spread over the cells: one part a cell, the last cell takes the
// rest; cells without a part stay empty.
QStringList cellTexts(const Offer &offer, int cellCount)
{
    QStringList parts = offer.itemParts();
    if (cellCount == 1)
        parts = {offer.item};
    // With three cells, the parts A, B, C, D, E lose D and then E to the third, which ends as "C -
    // D - E". Taking the part just past the last cell each time keeps the order. There must be at
    // least one cell, or the index turns negative.
    while (parts.size() > cellCount)
        parts[cellCount - 1] += u" - "_s + parts.takeAt(cellCount);
    // row reads one text per cell by index, so the list must be as long as the layout.
    while (parts.size() < cellCount)
        parts.append(QString());
    return parts;
}

QString row(const Offer &offer, const QList<Cell> &cells)
{
    const QString link = itemLink(offer);
    const QStringList texts = cellTexts(offer, int(cells.size()));
    QString html = u"<TR><TD VALIGN=TOP><FONT SIZE=2>"_s + offer.vendor + u"</FONT></TD>\r\n"_s;
    for (int i = 0; i < cells.size(); ++i) {
        if (cells.at(i) == Cell::Link) {
            // An empty link cell still gets a space as its link text, while an empty detail cell
            // stays blank.
            const QString text = texts.at(i).isEmpty() ? u"&nbsp;"_s : texts.at(i);
            html += u"<TD><FONT SIZE=2><A HREF=\""_s + link + u"\">"_s + text + u"</A></FONT></TD>\r\n"_s;
        } else {
            html += u"<TD><FONT SIZE=2>"_s + texts.at(i) + u"</FONT></TD>\r\n"_s;
        }
    }
    return html + u"<TD ALIGN=RIGHT><FONT SIZE=2>$"_s + offer.price + u"</FONT></TD>\r\n<TD><A HREF=\""_s + link
            + u"\"><IMG SRC=\"/images/buynow.gif\" BORDER=0 ALT=\"Buy\"></A></TD></TR>\r\n<!--Search Item End-->\r\n"_s;
}

const QString kPageHead = u"<HTML>\r\n<HEAD><TITLE>VirtualOutlet - Search Results</TITLE></HEAD>\r\n"
                          "<BODY BGCOLOR=#FFFFFF>\r\n<CENTER><IMG SRC=\"/images/vo_logo.gif\" ALT=\"VirtualOutlet\"></CENTER>\r\n"
                          "<TABLE WIDTH=100% BORDER=0 CELLSPACING=0 CELLPADDING=3>\r\n<!-- Results Table Header -->\r\n"
                          "<TR BGCOLOR=#003366><TD><FONT SIZE=2 COLOR=#FFFFFF><B>Store</B></FONT></TD>"
                          "<TD COLSPAN=5><FONT SIZE=2 COLOR=#FFFFFF><B>Item</B></FONT></TD></TR>\r\n"_s;
// Written as a table row because the table that kPageHead opens is closed only by kPageFoot.
const QString kNoItems = u"<TR><TD COLSPAN=6><FONT SIZE=2>No Items Found.</FONT></TD></TR>\r\n"_s;
const QString kPageFoot = u"</TABLE>\r\n<P><FONT SIZE=1>VirtualOutlet compares the stores of the Web for you.</FONT>\r\n"
                          "</BODY>\r\n</HTML>\r\n"_s;

} // namespace

// Only a reference is kept, so the catalogue must outlive this object.
VirtualOutletPages::VirtualOutletPages(const Catalogue &catalogue)
    : m_catalogue(catalogue)
{
}

QByteArray VirtualOutletPages::page(const QByteArray &path) const
{
    if (UrlText::route(path).compare(kRoute, Qt::CaseInsensitive) != 0 || !path.contains('?'))
        return {};
    const QByteArray fields = path.mid(path.indexOf('?') + 1);
    const QByteArray number = UrlText::fieldValue(fields, "searchType", "&");
    const QByteArray terms = UrlText::fieldValue(fields, "Keyword", "&");
    // The test is for null, not for empty: an empty value that is not null goes on to the search.
    if (number.isNull() || terms.isNull())
        return {};

    QString body;
    const SearchType *type = searchTypeFor(number);
    if (type) {
        // A list of more than kMaxRows offers is cut to its first ones; a shorter list comes back
        // whole.
        const QList<Offer> found =
                m_catalogue.find(Service::VirtualOutlet, {type->category}, UrlText::keywords(terms)).mid(0, kMaxRows);
        for (const Offer &offer : found)
            body += row(offer, type->cells);
    }
    // The body is empty for an unknown type as well as for a search without offers. Both get a
    // full page, since an empty answer means that the path was no search request.
    if (body.isEmpty())
        body = kNoItems;
    return Ansi::fromUnicode(kPageHead + body + kPageFoot);
}
