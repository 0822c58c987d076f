/*
 * Turns catalogue offers into the pages and JSON replies of one demo shop. sells() decides which
 * offers belong to it, and offers(), find() and offerAt() all go through that test, so what they
 * hand out has a price of zero or more. handle() and productPath() build an offer's address, and
 * offerAt() finds the offer again by building the same address for each one and comparing. The
 * static helpers take request paths apart and give finished text its content type.
 */
#include "webshop.h"

#include "pricedays.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QByteArray kHtmlType = QByteArrayLiteral("text/html; charset=utf-8");
const QByteArray kJsonType = QByteArrayLiteral("application/json; charset=utf-8");
// Far above any price, and far below where minor units would overflow.
const double kMaxDollars = 1e12;

} // namespace

// Only the title is escaped here. headExtra and body go in as markup, so callers escape the texts
// they put into them and pass the title raw.
ShopReply WebShop::htmlPage(const QString &title, const QString &headExtra, const QString &body)
{
    return html(u"<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"_s
            + title.toHtmlEscaped() + u"</title>\n"_s + headExtra + u"</head>\n<body>\n"_s + body
            + u"<p><small>A Cartolan demo shop: nothing here is for sale.</small></p>\n</body>\n</html>\n"_s);
}

// The catalogue is kept by reference and has to outlive the shop.
WebShop::WebShop(const Catalogue &catalogue, Settings settings, const QString &address, const QDate &date)
    : m_catalogue(catalogue)
    , m_settings(std::move(settings))
    , m_address(address)
    , m_date(date)
{
}

bool WebShop::sells(const Offer &offer) const
{
    // A web shop's data always has an amount: an offer whose price is no number stays away.
    return m_settings.categories.contains(offer.category, Qt::CaseInsensitive) && minorPrice(offer) >= 0;
}

QList<Offer> WebShop::offers() const
{
    QList<Offer> sold;
    for (const Offer &offer : m_catalogue.offers()) {
        if (sells(offer))
            sold.append(offer);
    }
    return sold;
}

QList<Offer> WebShop::find(const QString &terms) const
{
    static const QRegularExpression space(u"\\s+"_s);
    const QStringList keywords = terms.split(space, Qt::SkipEmptyParts);
    QList<Offer> found = offers();
    found.removeIf([&keywords](const Offer &offer) { return !offer.matches(keywords); });
    return found;
}

qint64 WebShop::minorPrice(const Offer &offer) const
{
    bool ok = false;
    const double dollars = offer.price.toDouble(&ok);
    return ok && std::isfinite(dollars) && dollars >= 0 && dollars < kMaxDollars
            ? std::llround(dollars * m_settings.minorUnitsPerDollar)
            : -1;
}

bool WebShop::inStock(const Offer &offer) const
{
    return !soldOutOn(offer, m_date);
}

// Each run of other characters becomes one dash: "Red Fire-Truck!" with id 199 gives
// "red-fire-truck-199". An item without a single a-z or digit leaves no words, and the id alone is
// the handle.
QString WebShop::handle(const Offer &offer)
{
    static const QRegularExpression notWord(u"[^a-z0-9]+"_s);
    QString words = offer.item.toLower().replace(notWord, u"-"_s);
    while (words.startsWith(QLatin1Char('-')))
        words.remove(0, 1);
    if (!words.isEmpty() && !words.endsWith(QLatin1Char('-')))
        words += QLatin1Char('-');
    return words + QString::number(offer.id);
}

QString WebShop::productPath(const Offer &offer) const
{
    return m_settings.productPath.arg(handle(offer));
}

// The route is compared undecoded, which works for handles because they hold only a-z, digits and
// dashes. A matching offer that the shop does not sell ends the search with nullptr.
const Offer *WebShop::offerAt(const QByteArray &path) const
{
    const QString wanted = QString::fromUtf8(route(path));
    for (const Offer &offer : m_catalogue.offers()) {
        if (productPath(offer) == wanted)
            return sells(offer) ? &offer : nullptr;
    }
    return nullptr;
}

ShopReply WebShop::homePage(const QString &headExtra) const
{
    QString body = u"<h1>"_s + m_settings.name.toHtmlEscaped() + u"</h1>\n<p>Prices in "_s + m_settings.currency
            + u". We sell:</p>\n<ul>\n"_s;
    for (const QString &category : m_settings.categories)
        body += u"<li>"_s + category.toHtmlEscaped() + u"</li>\n"_s;
    return htmlPage(m_settings.name, headExtra, body + u"</ul>\n"_s);
}

ShopReply WebShop::productPage(const Offer &offer, const QString &headExtra) const
{
    const QString body = u"<h1>"_s + offer.item.toHtmlEscaped() + u"</h1>\n<p>"_s + offer.description.toHtmlEscaped()
            + u"</p>\n<p>By "_s + offer.vendor.toHtmlEscaped() + u"</p>\n<p>"_s + decimal(minorPrice(offer))
            + QLatin1Char(' ') + m_settings.currency + u" - "_s + (inStock(offer) ? u"In stock"_s : u"Sold out"_s)
            + u"</p>\n<p><a href=\"/\">"_s + m_settings.name.toHtmlEscaped() + u"</a></p>\n"_s;
    return htmlPage(offer.item + u" - "_s + m_settings.name, headExtra, body);
}

ShopReply WebShop::productPageOrNotFound(const QByteArray &path) const
{
    const Offer *offer = offerAt(path);
    return offer ? productPage(*offer) : notFound();
}

QString WebShop::queryValue(const QByteArray &path, const QString &key)
{
    const qsizetype mark = path.indexOf('?');
    if (mark < 0)
        return {};
    // A literal '+' arrives as %2B, so every '+' left is a space.
    QByteArray query = path.mid(mark + 1);
    // QUrlQuery does not read '+' as a space, so it is rewritten before decoding: "fire+truck%2B"
    // becomes "fire truck+".
    query.replace('+', "%20");
    const QList<QPair<QString, QString>> items = QUrlQuery(QString::fromLatin1(query)).queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items) {
        // The first field of that name wins. One without a value comes back empty but not null,
        // which keeps it apart from an absent field.
        if (name == key)
            return value.isNull() ? u""_s : value;
    }
    return {};
}

QByteArray WebShop::route(const QByteArray &path)
{
    const qsizetype mark = path.indexOf('?');
    return mark < 0 ? path : path.left(mark);
}

// Expects zero or more; the remainder is padded to two digits, so 1005 gives "10.05".
QString WebShop::decimal(qint64 minor)
{
    return u"%1.%2"_s.arg(minor / 100).arg(minor % 100, 2, 10, QLatin1Char('0'));
}

ShopReply WebShop::json(const QJsonDocument &document)
{
    return ShopReply::page(document.toJson(QJsonDocument::Compact), kJsonType);
}

ShopReply WebShop::html(const QString &page)
{
    return ShopReply::page(page.toUtf8(), kHtmlType);
}

ShopReply WebShop::notFound()
{
    ShopReply reply = ShopReply::error(ShopReply::NotFound, {});
    // error() leaves the type empty, which would mean Windows-1252.
    reply.contentType = kHtmlType;
    return reply;
}
