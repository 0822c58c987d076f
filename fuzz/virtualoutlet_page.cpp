// The VirtualOutlet item parser in each of its six layouts; the first input byte picks the
// layout, the rest is the page, fed in arbitrary pieces. The item link is the raw text
// between the quotes of the page's link (unwrapped from the redirect); every other text is
// cleaned.

#include "fuzzing.h"

#include "providers/virtualoutlet/voparser.h"

namespace {

constexpr VoLayout kLayouts[] = {VoLayout::Product, VoLayout::Books,     VoLayout::Music,
                                 VoLayout::Wine,    VoLayout::Fragrance, VoLayout::GreetingCard};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace Fuzzing;
    if (size == 0)
        return 0;
    const VoLayout layout = kLayouts[data[0] % std::size(kLayouts)];
    FuzzedDataProvider input(data + 1, size - 1);

    PageParser parser;
    bool finished = false;
    bool complete = false;
    PageText::PageSearch pageSearch;
    VoParser::Sink sink;
    sink.report = [&parser](const Offer &offer, bool listed) {
        ++parser.statuses;
        check(isPlainText(offer.item), "control characters in an item name", offer.item);
        if (!listed)
            return;
        ++parser.items;
        for (const QString *text : {&offer.item, &offer.vendor, &offer.price, &offer.vendorUrl})
            check(isPlainText(*text), "control characters in a reported text", *text);
        check(!offer.url.contains(QLatin1Char('"')), "a quote inside an item link", offer.url);
    };
    sink.yield = [] { QCoreApplication::processEvents(); };
    sink.pageComplete = [&complete] { return complete; };
    parser.parse = [&](QByteArray &pageText, int &parsePos) {
        VoParser::parseItem(layout, parsePos, pageText, finished, pageSearch, sink);
    };
    parser.finished = [&finished] { return finished; };
    parser.closeConnection = [&complete] { complete = true; };
    feedPage(input, parser);
    return 0;
}
