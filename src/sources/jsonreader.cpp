// The "json" format: an answer in JSON, its offers an array named by the `results` key path
// (empty when the answer is the array itself) and each field a key path inside one element.
// A key path is keys and array indexes joined by ".": "prices.price", "items.0.name". The
// shapes it is made for: Shopify's predictive search ("resources.results.products", each with
// "title", "url", "price", "vendor", "available") and WooCommerce's Store API products list
// (an array, each with "name", "permalink", "is_in_stock" and "prices" holding "price",
// "currency_code" and "currency_minor_unit").

#include "sources/sourceoffer.h"
#include "sources/sourcereaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace SourceReaders {

namespace {

QJsonValue valueAt(const QJsonValue &root, const QString &path)
{
    QJsonValue value = root;
    if (path.isEmpty())
        return value;
    const QStringList keys = path.split(QLatin1Char('.'));
    for (const QString &key : keys) {
        if (value.isObject()) {
            value = value.toObject().value(key);
        } else if (value.isArray()) {
            bool isIndex = false;
            const int index = key.toInt(&isIndex);
            if (!isIndex || index < 0)
                return QJsonValue(QJsonValue::Undefined);
            value = value.toArray().at(index);
        } else {
            return QJsonValue(QJsonValue::Undefined);
        }
    }
    return value;
}

// The text without its "\/" escapes, which mean "/" alone. PHP's json_encode writes every "/"
// so (WooCommerce's Store API answers are full of them), and Qt's parser builds a string that
// holds an escape character by character, more than twice as slow as one that holds none.
// A backslash takes the character after it along, so "\\/" (a backslash, then "/") stays.
QByteArray withoutSlashEscapes(const QByteArray &json)
{
    if (!json.contains("\\/"))
        return json;
    QByteArray plain;
    plain.reserve(json.size());
    const char *at = json.constData();
    const char *const end = at + json.size();
    while (at < end) {
        const char *backslash = static_cast<const char *>(std::memchr(at, '\\', size_t(end - at)));
        if (!backslash) {
            plain.append(at, end - at);
            break;
        }
        plain.append(at, backslash - at);
        const qsizetype escape = std::min<qsizetype>(2, end - backslash);
        if (escape == 2 && backslash[1] == '/')
            plain.append('/');
        else
            plain.append(backslash, escape);
        at = backslash + escape;
    }
    return plain;
}

} // namespace

Reading readJson(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page)
{
    Reading reading;
    QJsonParseError parseError;
    // Qt's parser refuses nesting beyond its limit with an error, so a hostile page cannot
    // exhaust the stack here.
    const QJsonDocument doc = QJsonDocument::fromJson(withoutSlashEscapes(utf8), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        reading.error = QStringLiteral("the page is not JSON: ") + parseError.errorString();
        return reading;
    }
    const QJsonValue root = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    const QJsonValue results = valueAt(root, definition.results);
    if (!results.isArray())
        return reading;
    const QJsonArray elements = results.toArray();
    reading.matched = int(elements.size());
    const QMap<QString, QString> &rules = definition.fields;
    for (int i = 0; i < elements.size(); ++i) {
        const QJsonValue element = elements.at(i);
        if (i == 0) {
            const QJsonDocument first = element.isObject() ? QJsonDocument(element.toObject())
                                                           : QJsonDocument(QJsonArray{element});
            reading.firstNodeText = diagnosisText(QString::fromUtf8(first.toJson(QJsonDocument::Compact)));
        }
        FoundOffer found;
        for (auto rule = rules.cbegin(); rule != rules.cend(); ++rule) {
            if (QString *text = found.field(rule.key()))
                *text = jsonValueText(valueAt(element, rule.value()));
        }
        if (!definition.priceMinorRule.isEmpty()) {
            const QJsonValue digits = valueAt(element, definition.priceMinorRule);
            bool ok = digits.isDouble();
            const int count = ok ? digits.toInt(-1) : jsonValueText(digits).toInt(&ok);
            found.minorDigits = ok ? count : -1;
        }
        addFound(reading, definition, found, page, i + 1);
    }
    return reading;
}

} // namespace SourceReaders
