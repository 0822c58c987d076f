// The json reader on arbitrary answers, under the key paths of the Shopify and WooCommerce
// presets and of a source reading by array indexes with a fixed minor-unit count.

#include "sourcepage.h"

namespace {

SourceDefinition shopifyRules()
{
    SourceDefinition d = Fuzzing::fuzzSource(SourceDefinition::Format::Json);
    d.results = QStringLiteral("resources.results.products");
    d.fields = {{QStringLiteral("item"), QStringLiteral("title")},
                {QStringLiteral("link"), QStringLiteral("url")},
                {QStringLiteral("price"), QStringLiteral("price")},
                {QStringLiteral("vendor"), QStringLiteral("vendor")},
                {QStringLiteral("availability"), QStringLiteral("available")}};
    d.dropParams = {QStringLiteral("_pos"), QStringLiteral("_sid"), QStringLiteral("_ss")};
    return d;
}

SourceDefinition wooCommerceRules()
{
    SourceDefinition d = Fuzzing::fuzzSource(SourceDefinition::Format::Json);
    d.fields = {{QStringLiteral("item"), QStringLiteral("name")},
                {QStringLiteral("link"), QStringLiteral("permalink")},
                {QStringLiteral("price"), QStringLiteral("prices.price")},
                {QStringLiteral("currency"), QStringLiteral("prices.currency_code")},
                {QStringLiteral("availability"), QStringLiteral("is_in_stock")}};
    d.priceMinorRule = QStringLiteral("prices.currency_minor_unit");
    return d;
}

SourceDefinition indexRules()
{
    SourceDefinition d = Fuzzing::fuzzSource(SourceDefinition::Format::Json);
    d.results = QStringLiteral("data.0.items");
    d.fields = {{QStringLiteral("item"), QStringLiteral("0")},
                {QStringLiteral("link"), QStringLiteral("1.href")},
                {QStringLiteral("price"), QStringLiteral("2")},
                {QStringLiteral("vendor_link"), QStringLiteral("3")}};
    d.priceMinorDigits = 2;
    d.currency = QStringLiteral("JPY");
    return d;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<SourceDefinition> definitions{shopifyRules(), wooCommerceRules(), indexRules()};
    Fuzzing::readPage(data, size, definitions);
    return 0;
}
