// The "html" format: a page read by libxml2's HTML parser and picked apart by XPath 1.0
// rules. `results` selects one node per offer; each of `fields` is evaluated with that node
// as the context node, and a node-set gives its first node's string value, e.g.
//   "results": "//li[@class='product']",
//   "fields": {"item": ".//h2", "link": ".//a/@href", "price": ".//span[@class='price']"}

#include "sources/libxmlpage.h"
#include "sources/sourceoffer.h"
#include "sources/sourcereaders.h"

#include <QMap>

#include <vector>

namespace SourceReaders {

namespace {

// A field's rule, compiled once and then run for each result node. The name picks the text to fill
// in FoundOffer and labels errors.
struct CompiledField
{
    QString name;
    LibxmlPage::Compiled rule;
};

} // namespace

// Compiles every rule before evaluating one, so a bad rule is reported under its key even when the
// page has no results.
Reading readHtml(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page)
{
    Reading reading;
    LibxmlPage::Document doc = LibxmlPage::parse(utf8, page);
    // No document means an empty reading without an error text.
    if (!doc)
        return reading;
    LibxmlPage::Context context = LibxmlPage::context(doc.get(), kXPathOpLimit);

    QString error;
    LibxmlPage::Compiled results = LibxmlPage::compile(context.get(), definition.results, &error);
    if (!results) {
        reading.error = QStringLiteral("results: ") + error;
        return reading;
    }
    std::vector<CompiledField> fields;
    for (auto it = definition.fields.cbegin(); it != definition.fields.cend(); ++it) {
        LibxmlPage::Compiled rule = LibxmlPage::compile(context.get(), it.value(), &error);
        if (!rule) {
            reading.error = QStringLiteral("fields.") + it.key() + QStringLiteral(": ") + error;
            return reading;
        }
        fields.push_back({it.key(), std::move(rule)});
    }
    // Stays empty when the definition has no such rule, and the loop below then skips it.
    LibxmlPage::Compiled minorRule;
    if (!definition.priceMinorRule.isEmpty()) {
        minorRule = LibxmlPage::compile(context.get(), definition.priceMinorRule, &error);
        if (!minorRule) {
            reading.error = QStringLiteral("price_minor_units: ") + error;
            return reading;
        }
    }

    // The root element is the context node, so a relative `results` rule starts there.
    LibxmlPage::Object nodes = LibxmlPage::evaluate(context.get(), results.get(),
                                                    xmlDocGetRootElement(doc.get()), &error);
    if (!nodes) {
        reading.error = QStringLiteral("results: ") + error;
        return reading;
    }
    // A valid XPath rule can also give a number, a string or a boolean: count(//li) compiles and
    // evaluates, but has no nodes to read offers from.
    if (nodes->type != XPATH_NODESET) {
        reading.error = QStringLiteral("results: the rule gives no nodes");
        return reading;
    }
    const xmlNodeSet *set = nodes->nodesetval;
    // libxml2 may give a null set for no matches; that counts as 0 and is not an error.
    reading.matched = set ? set->nodeNr : 0;
    for (int i = 0; i < reading.matched; ++i) {
        xmlNode *node = set->nodeTab[i];
        if (i == 0) {
            // The cast returns a newly allocated string that the caller must release with xmlFree.
            xmlChar *value = xmlXPathCastNodeToString(node);
            reading.firstNodeText = diagnosisText(LibxmlPage::text(value));
            xmlFree(value);
        }
        FoundOffer found;
        for (const CompiledField &field : fields) {
            LibxmlPage::Object value = LibxmlPage::evaluate(context.get(), field.rule.get(), node, &error);
            if (!value) {
                reading.error = QStringLiteral("fields.") + field.name + QStringLiteral(": ") + error;
                // Offers added from earlier nodes are dropped, so an error never comes with a
                // partial list; matched and firstNodeText stay.
                reading.offers.clear();
                return reading;
            }
            // A name FoundOffer has no place for gives null and its value is discarded, though its
            // rule was still evaluated and could have ended the reading.
            if (QString *text = found.field(field.name))
                *text = LibxmlPage::stringValue(value.get());
        }
        if (minorRule) {
            LibxmlPage::Object value = LibxmlPage::evaluate(context.get(), minorRule.get(), node, &error);
            bool ok = false;
            const int digits = LibxmlPage::stringValue(value.get()).trimmed().toInt(&ok);
            // " 2 " gives 2, while an empty text, "two" or "2.0" is no whole number and gives -1.
            found.minorDigits = ok ? digits : -1;
        }
        // Nodes are numbered from 1 here, so the node at index 0 is passed as 1.
        addFound(reading, definition, found, page, i + 1);
    }
    return reading;
}

} // namespace SourceReaders
