/*
 * Turns the raw texts gathered from one result into an Offer that can be listed. A FoundOffer is
 * filled by field name or directly, then addFound drops it if its item is blank and otherwise
 * appends what finishOffer builds. finishOffer flattens the texts to one line, resolves links
 * against the page and falls back to the definition's fixed values. Nothing is kept between calls.
 */
#include "sources/sourceoffer.h"

#include "sources/sourceprice.h"
#include "text/printabletext.h"

#include <QUrlQuery>

#include <iterator>

namespace {

// Only these open as a shop's page; anything else (javascript:, data:, file:) is not a link.
bool isWebLink(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

QString finishedLink(const SourceDefinition &definition, const QString &text, const QUrl &page)
{
    if (text.trimmed().isEmpty())
        return QString();
    QUrl url = page.resolved(QUrl(text.trimmed()));
    if (!isWebLink(url))
        return QString();
    if (!definition.dropParams.isEmpty() && url.hasQuery()) {
        QUrlQuery query(url);
        for (const QString &param : definition.dropParams)
            query.removeAllQueryItems(param);
        url.setQuery(query);
        // Dropping the last parameter leaves a query that is empty but present, which would print
        // as a trailing "?". Setting a null string removes it.
        if (url.query().isEmpty())
            url.setQuery(QString());
    }
    return url.toString(QUrl::FullyEncoded);
}

// A page's text as one line of the list, a terminal or a results file: a page may hold any
// control character (an escape sequence, a NUL, a bell), not only the line breaks and tabs
// that simplifying folds.
QString plainText(const QString &text)
{
    return Text::oneLine(text).simplified();
}

} // namespace

QString *FoundOffer::field(const QString &name)
{
    static const char *const names[] = {"item", "link", "price", "currency", "vendor",
                                        "vendor_link", "availability"};
    // Matched to names by index, so a new field needs the same position in both arrays. The
    // pointer returned points into this FoundOffer and lasts only as long as it does.
    QString *const texts[] = {&item, &link, &price, &currency, &vendor, &vendorLink, &availability};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (name == QLatin1String(names[i]))
            return texts[i];
    }
    return nullptr;
}

void addFound(SourceReaders::Reading &reading, const SourceDefinition &definition,
              const FoundOffer &found, const QUrl &page, int place)
{
    if (!plainText(found.item).isEmpty())
        reading.offers.append(finishOffer(definition, found, page, place));
}

QString diagnosisText(const QString &text)
{
    constexpr int kLength = 200;
    return plainText(text).left(kLength);
}

QString jsonValueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // Fifteen significant digits hide a double's binary rounding: 19.99 stays "19.99", where
        // seventeen would give "19.989999999999998".
        return QString::number(value.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString originOf(const QUrl &url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                        | QUrl::RemoveUserInfo)
        .toString(QUrl::FullyEncoded);
}

QString availabilityName(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QLatin1String("true"))
        return QStringLiteral("InStock");
    if (t == QLatin1String("false"))
        return QStringLiteral("OutOfStock");
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? t : t.mid(slash + 1);
}

Offer finishOffer(const SourceDefinition &definition, const FoundOffer &found, const QUrl &page,
                  int place)
{
    Offer offer;
    offer.item = plainText(found.item);
    offer.url = finishedLink(definition, found.link, page);
    // Also empty when the page gave a link that is not http or https. The place as fragment keeps
    // such offers apart: the second and third get "#2" and "#3".
    if (offer.url.isEmpty()) {
        QUrl here = page;
        here.setFragment(QString::number(place));
        offer.url = here.toString(QUrl::FullyEncoded);
    }
    offer.vendor = plainText(found.vendor);
    if (offer.vendor.isEmpty())
        offer.vendor = definition.vendor.isEmpty() ? definition.name : definition.vendor;
    offer.vendorUrl = finishedLink(definition, found.vendorLink, page);
    if (offer.vendorUrl.isEmpty())
        offer.vendorUrl = definition.vendorLink.isEmpty()
            ? originOf(QUrl(definition.searchUrl))
            : definition.vendorLink;
    const QString currency = found.currency.trimmed().isEmpty() ? definition.currency
                                                                : found.currency.trimmed();
    // Zero is a real answer from a rule, meaning whole units, so only a negative value falls back
    // to the definition.
    const int minorDigits = found.minorDigits >= 0 ? found.minorDigits : definition.priceMinorDigits;
    // listPrice keeps a text it cannot read, so control characters have to be gone before the
    // call.
    offer.price = SourcePrice::listPrice(plainText(found.price), currency, minorDigits);
    offer.availability = availabilityName(plainText(found.availability));
    return offer;
}
