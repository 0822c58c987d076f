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
    PageText::PageSearch pageSearch;
    VoParser::Sink sink;
    sink.status = [&parser](const QByteArray &item) {
        ++parser.statuses;
        check(isPlainText(item), "control characters in an item name", QString::fromLatin1(item));
    };
    sink.item = [&parser](const QByteArray &item, const QByteArray &vendor, const QByteArray &price,
                          const QByteArray &url, const QByteArray &vendorUrl) {
        ++parser.items;
        for (const QByteArray *text : {&item, &vendor, &price, &vendorUrl})
            check(isPlainText(*text), "control characters in a reported text", QString::fromLatin1(*text));
        check(!url.contains('"'), "a quote inside an item link", QString::fromLatin1(url));
    };
    sink.yield = [] { QCoreApplication::processEvents(); };
    parser.parse = [&](QByteArray &pageText, int &parsePos) {
        VoParser::parseItem(layout, parsePos, pageText, finished, pageSearch, sink);
    };
    parser.finished = [&finished] { return finished; };
    parser.closeConnection = [] {};
    feedPage(input, parser);
    return 0;
}
