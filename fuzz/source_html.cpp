// The html reader on arbitrary pages, under rule sets of the shapes sources use: a list of
// result nodes with relative fields, fields read from attributes and XPath functions, and a
// per-offer minor-unit rule.

#include "sourcepage.h"

namespace {

SourceDefinition listRules()
{
    SourceDefinition d = Fuzzing::fuzzSource(SourceDefinition::Format::Html);
    d.results = QStringLiteral("//li[@class='product']");
    d.fields = {{QStringLiteral("item"), QStringLiteral(".//h2")},
                {QStringLiteral("link"), QStringLiteral(".//a/@href")},
                {QStringLiteral("price"), QStringLiteral(".//span[@class='price']")},
                {QStringLiteral("availability"), QStringLiteral("string(.//span[@class='stock'])")}};
    d.dropParams = {QStringLiteral("utm_source")};
    return d;
}

SourceDefinition attributeRules()
{
    SourceDefinition d = Fuzzing::fuzzSource(SourceDefinition::Format::Html);
    d.results = QStringLiteral("//*[@data-price]|//article");
    d.fields = {{QStringLiteral("item"), QStringLiteral("normalize-space(concat(@title, ' ', .//h3))")},
                {QStringLiteral("link"), QStringLiteral("(.//a/@href|ancestor::a/@href)[1]")},
                {QStringLiteral("price"), QStringLiteral("@data-price")},
                {QStringLiteral("currency"), QStringLiteral("substring(@data-currency, 1, 3)")},
                {QStringLiteral("vendor"), QStringLiteral("..//*[@class='seller']")},
                {QStringLiteral("vendor_link"), QStringLiteral("..//*[@class='seller']/@href")},
                {QStringLiteral("availability"), QStringLiteral("boolean(.//*[@class='in-stock'])")}};
    return d;
}

SourceDefinition minorUnitRules()
{
    SourceDefinition d = Fuzzing::fuzzSource(SourceDefinition::Format::Html);
    d.results = QStringLiteral("//table//tr[td]");
    d.fields = {{QStringLiteral("item"), QStringLiteral("td[1]")},
                {QStringLiteral("link"), QStringLiteral("td[1]//@href")},
                {QStringLiteral("price"), QStringLiteral("td[2]")},
                {QStringLiteral("currency"), QStringLiteral("td[3]")}};
    d.priceMinorRule = QStringLiteral("td[4]");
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
    static const QList<SourceDefinition> definitions{listRules(), attributeRules(), minorUnitRules()};
    Fuzzing::readPage(data, size, definitions);
    return 0;
}
