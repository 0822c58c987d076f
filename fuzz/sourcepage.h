#pragma once

// What the source readers promise about any page, whatever its bytes: a rule's error comes
// without offers, no more offers than matched nodes, every offer names an item, links are
// web addresses, and no text a terminal or a results file shows carries control characters.
// An input may start with the Content-Type line a server would send; the rest is the page.

#include "fuzzing.h"

#include "sources/sourcereaders.h"

#include <QList>
#include <QUrl>

namespace Fuzzing {

struct SourcePage
{
    QByteArray contentType;
    QByteArray body;
};

inline SourcePage sourcePage(const uint8_t *data, size_t size)
{
    static const QByteArray header = QByteArrayLiteral("Content-Type:");
    SourcePage page;
    page.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    if (page.body.startsWith(header)) {
        const qsizetype end = page.body.indexOf('\n');
        const qsizetype lineEnd = end < 0 ? page.body.size() : end;
        page.contentType = page.body.mid(header.size(), lineEnd - header.size()).trimmed();
        page.body.remove(0, end < 0 ? page.body.size() : end + 1);
    }
    return page;
}

// The address the fuzzed page came from.
inline QUrl sourcePageUrl()
{
    return QUrl(QStringLiteral("https://shop.example/search/results?q=gift&page=1"));
}

inline SourceDefinition fuzzSource(SourceDefinition::Format format)
{
    SourceDefinition definition;
    definition.id = QStringLiteral("fuzzshop");
    definition.name = QStringLiteral("Fuzz Shop");
    definition.searchUrl = QStringLiteral("https://shop.example/search/results?q={query}&page={pageno}");
    definition.format = format;
    definition.vendor = definition.name;
    definition.vendorLink = QStringLiteral("https://shop.example");
    return definition;
}

// Control characters, C1 among them: what a line of text output must not hold.
inline bool isOneLineText(const QString &text)
{
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

inline bool isWebLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

inline void checkReading(const SourceReaders::Reading &reading)
{
    check(reading.error.isEmpty() || reading.offers.isEmpty(), "offers beside a rule's error", reading.error);
    check(reading.offers.size() <= reading.matched, "more offers than matched nodes",
          QStringLiteral("%1 offers, %2 matched").arg(reading.offers.size()).arg(reading.matched));
    check(reading.matched > 0 || reading.firstNodeText.isEmpty(), "a first node's text without a node");
    check(reading.firstNodeText.size() <= 200, "a first node's text longer than its start");
    check(isOneLineText(reading.firstNodeText), "control characters in the first node's text",
          reading.firstNodeText);
    for (const Offer &offer : reading.offers) {
        check(!offer.item.trimmed().isEmpty(), "an offer without an item");
        for (const QString *text : {&offer.item, &offer.vendor, &offer.price, &offer.availability})
            check(isOneLineText(*text), "control characters in an offer's text", *text);
        check(offer.item == offer.item.simplified(), "an item not simplified", offer.item);
        check(isWebLink(offer.url), "an item link that is no web address", offer.url);
        check(isWebLink(offer.vendorUrl), "a vendor link that is no web address", offer.vendorUrl);
    }
}

// Reads the input as a page of every definition given, checking each reading.
inline void readPage(const uint8_t *data, size_t size, const QList<SourceDefinition> &definitions)
{
    const SourcePage page = sourcePage(data, size);
    for (const SourceDefinition &definition : definitions)
        checkReading(SourceReaders::read(definition, page.body, page.contentType, sourcePageUrl()));
}

} // namespace Fuzzing
