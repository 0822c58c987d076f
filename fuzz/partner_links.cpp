// Partner link rewriting on arbitrary offers, and the product-id extraction on arbitrary
// links, markers and delimiters.

#include "fuzzing.h"

#include "results/partnerconfig.h"
#include "results/partners.h"
#include "text/ansicodec.h"

namespace {

QString consumeText(FuzzedDataProvider &input)
{
    // Takes at most 512 bytes and gives an empty text once the input has run out, so a short input
    // still goes through every step below.
    return Ansi::toUnicode(QByteArray::fromStdString(input.ConsumeRandomLengthString(512)));
}

// After the click-through prefix, what follows the first '?' has passed EscapeQuery.
void checkRoutedLink(const QString &link, const QString &shown)
{
    using Fuzzing::check;
    const QString prefix = PartnerConfig::clickThrough();
    check(link.startsWith(prefix), "a link not routed through the click-through address", shown);
    const QString rest = link.mid(prefix.size());
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    // Without a '?' the index is -1, so the loop starts at 0 and checks all of the rest. For
    // "a.b/c?d+e" it starts at the "d".
    for (qsizetype i = question + 1; i < rest.size(); ++i) {
        const char16_t u = rest.at(i).unicode();
        // A '%' passes whatever follows it, but a bare '&', '=' or a second '?' stops the run.
        const bool escaped = (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '%'
            || u == '+';
        check(escaped, "an unescaped character in a rewritten link's query", shown);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Fuzzing::check;
    FuzzedDataProvider input(data, size);
    const QString vendor = consumeText(input);
    const QString vendorUrl = consumeText(input);
    const QString url = consumeText(input);
    const QString shown = vendor + QLatin1Char('|') + vendorUrl + QLatin1Char('|') + url;

    // The rewriting changes its arguments in place, so it works on copies and the consumed texts
    // stay as they were for the second run and the extraction.
    QString v = vendor, vu = vendorUrl, u = url;
    RewritePartnerLinks(v, vu, u);
    checkRoutedLink(u, shown);
    checkRoutedLink(vu, shown);
    // Starts again from the original texts, not from the first result: equal input must give equal
    // output.
    QString v2 = vendor, vu2 = vendorUrl, u2 = url;
    RewritePartnerLinks(v2, vu2, u2);
    check(v == v2 && vu == vu2 && u == u2, "rewriting the same offer twice differs", shown);

    using K = Partners::Extraction;
    constexpr K kinds[] = {K::Between,      K::Rest,       K::RestLessOne, K::MarkerOnward,
                           K::MarkerOnwardLessOne, K::MarkerUpTo};
    const K kind = kinds[input.ConsumeIntegralInRange<size_t>(0, std::size(kinds) - 1)];
    const QString marker = consumeText(input);
    const QString delimiter = consumeText(input);
    const QString via = consumeText(input);
    // Searches the link as consumed, not the rewritten one. Finding no id is a valid outcome, and
    // an empty id passes the check too, since every text contains the empty one.
    const std::optional<QString> id = Partners::extractProductId(url, kind, marker, delimiter, via);
    if (id)
        check(url.contains(*id), "a product id that is not part of the link", shown + QLatin1Char('|') + *id);
    return 0;
}
