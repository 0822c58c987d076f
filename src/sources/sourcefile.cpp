/*
 * Turns the JSON of one source file into a checked SourceDefinition, or into a refusal naming the
 * file, the key and the reason. SourceFile::read() loads and parses the file, then readObject()
 * hands the keys it finds to the readers listed in kKeys. The readers share one Reading and fill
 * the same definition, so a later reader may rely on what an earlier one stored, above all the
 * format. The first fault ends the work, and the caller's definition is replaced only after the
 * checks have passed.
 */
#include "sources/sourcefile.h"

#include "search/dispatch.h"
#include "sources/sourceprice.h"
#include "text/printabletext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// A source file is a few lines; anything far larger is not one.
constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int kMaxPages = 100;

// What a reader or check reports. Success is an empty reason, whatever the key holds:
// readSearchUrl() returns its key even for a good address. Callers must therefore test the reason
// and not the key.
struct Fault
{
    QString key;
    QString reason;
};

// The state handed from reader to reader. It holds a pointer and a reference to things owned by
// readObject() and its caller, so it must not be kept beyond that call.
struct Reading
{
    SourceDefinition *definition;
    const SourceFile::RuleChecker &checkRule;
};

using KeyReader = Fault (*)(const QString &key, const QJsonValue &value, Reading &reading);

// Capitals, digits and hyphens do not count, so templateFault() takes "{Query}" or "{page1}" as
// literal text and not as an unknown placeholder.
bool isIdentifierChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_');
}

// A whole number in [low, high], or nothing.
bool readInteger(const QJsonValue &value, int low, int high, int *number)
{
    if (!value.isDouble())
        return false;
    // JSON has one number type, so 3.0 passes as 3 while 3.5 is refused. The range is compared as
    // a double, before the cast: converting a value such as 1e12 to int would be undefined.
    const double d = value.toDouble();
    if (d != std::floor(d) || d < low || d > high)
        return false;
    *number = static_cast<int>(d);
    return true;
}

// Blank text counts as empty unless mayBeEmpty is set, but what is stored is not trimmed: " Acme "
// keeps its spaces. On a fault *text is left as it was.
Fault stringValue(const QString &key, const QJsonValue &value, bool mayBeEmpty, QString *text)
{
    if (!value.isString())
        return {key, QStringLiteral("not a string")};
    if (!mayBeEmpty && value.toString().trimmed().isEmpty())
        return {key, QStringLiteral("empty")};
    *text = value.toString();
    return {};
}

// A key path: dot-separated names or array indexes, none of them empty.
QString keyPathFault(const QString &rule)
{
    // split() keeps empty parts, so "a..b" gives "a", "" and "b" and is refused, as are a leading
    // and a trailing dot.
    const QStringList segments = rule.split(QLatin1Char('.'));
    for (const QString &segment : segments) {
        if (segment.isEmpty())
            return QStringLiteral("key path with an empty part: \"%1\"").arg(rule);
    }
    return {};
}

// Common check of the rules in results, fields and price_minor_units. It depends on the format
// being stored already, so the readers calling it must come after readFormat() in kKeys.
Fault checkRule(const QString &key, const QString &rule, const Reading &reading)
{
    const SourceDefinition::Format format = reading.definition->format;
    if (format == SourceDefinition::Format::SchemaOrg)
        return {key, QStringLiteral("schema.org sources have no rules")};
    if (format == SourceDefinition::Format::Json && !rule.isEmpty()) {
        const QString fault = keyPathFault(rule);
        if (!fault.isEmpty())
            return {key, fault};
    }
    // The caller's checker may be an empty function; then the key path test above is the only
    // check of a rule's text. An empty rule, which readResults() lets through for JSON, skips
    // both.
    if (reading.checkRule && !rule.isEmpty()) {
        const QString fault = reading.checkRule(format, rule);
        if (!fault.isEmpty())
            return {key, fault};
    }
    return {};
}

// Gives the reason a search template is refused, or nothing. One pass over the text checks the
// position and name of each placeholder and builds a copy with "1" in its place, which is then
// tested as a real address.
QString templateFault(const QString &address)
{
    // The order matters: the first name is the one a template must contain, see hasQuery below.
    static const QStringList known = {QStringLiteral("query"), QStringLiteral("pageno")};
    // The keywords may only land in the path and the query: in the host they would choose
    // which server is asked, and in the fragment they would never be sent.
    const qsizetype schemeEnd = address.indexOf(QLatin1String("://"));
    // Without "://", or with nothing after the host, the path starts at the end of the text, so a
    // known placeholder is refused wherever it stands.
    qsizetype pathStart = address.size();
    if (schemeEnd >= 0) {
        static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
        const qsizetype end = address.indexOf(authorityEnd, schemeEnd + 3);
        pathStart = end < 0 ? address.size() : end;
    }
    const qsizetype fragmentStart = address.indexOf(QLatin1Char('#'), pathStart);
    // A placeholder is accepted from pathStart up to, but not including, pathEnd. When "#" follows
    // the host directly the two are equal and no position is left.
    const qsizetype pathEnd = fragmentStart < 0 ? address.size() : fragmentStart;
    QString filled;
    bool hasQuery = false;
    for (int i = 0; i < address.size(); ++i) {
        if (address.at(i) == QLatin1Char('{')) {
            int end = i + 1;
            while (end < address.size() && isIdentifierChar(address.at(end)))
                ++end;
            // Only a closed, non-empty run of identifier characters is a placeholder. Others, such
            // as "{}" or "{a-b}", fall through and are copied one character at a time.
            if (end < address.size() && address.at(end) == QLatin1Char('}') && end > i + 1) {
                const QString name = address.mid(i + 1, end - i - 1);
                if (!known.contains(name))
                    return QStringLiteral("unknown placeholder {%1}").arg(name);
                if (i < pathStart || i >= pathEnd)
                    return QStringLiteral("{%1} outside the path and query").arg(name);
                hasQuery = hasQuery || name == known.first();
                filled += QStringLiteral("1");
                // Leaves i on the closing brace; the loop's own increment then steps past it.
                i = end;
                continue;
            }
        }
        filled += address.at(i);
    }
    if (!hasQuery)
        return QStringLiteral("no {query} in the template");
    if (SourceFile::originOf(filled).isEmpty())
        return QStringLiteral("not an http or https address");
    return {};
}

Fault readName(const QString &key, const QJsonValue &value, Reading &reading)
{
    return stringValue(key, value, false, &reading.definition->name);
}

Fault readSearchUrl(const QString &key, const QJsonValue &value, Reading &reading)
{
    const Fault fault = stringValue(key, value, false, &reading.definition->searchUrl);
    if (!fault.reason.isEmpty())
        return fault;
    // The template was stored before this check. That does no harm on a fault, since readObject()
    // discards the whole working copy.
    return {key, templateFault(reading.definition->searchUrl)};
}

Fault readFormat(const QString &key, const QJsonValue &value, Reading &reading)
{
    static const SourceDefinition::Format formats[] = {
        SourceDefinition::Format::SchemaOrg, SourceDefinition::Format::Html, SourceDefinition::Format::Json};
    for (const SourceDefinition::Format format : formats) {
        if (value.toString() == SourceDefinition::formatName(format)) {
            reading.definition->format = format;
            return {};
        }
    }
    return {key, QStringLiteral("not one of \"schema.org\", \"html\", \"json\"")};
}

Fault readPages(const QString &key, const QJsonValue &value, Reading &reading)
{
    if (!readInteger(value, 1, kMaxPages, &reading.definition->pages))
        return {key, QStringLiteral("not a whole number from 1 to %1").arg(kMaxPages)};
    return {};
}

Fault readFirstPage(const QString &key, const QJsonValue &value, Reading &reading)
{
    // Zero is allowed because a shop may number its pages from 0.
    if (!readInteger(value, 0, 1000000, &reading.definition->firstPage))
        return {key, QStringLiteral("not a whole number from 0")};
    return {};
}

Fault readResults(const QString &key, const QJsonValue &value, Reading &reading)
{
    // Only a JSON source may give an empty rule here. For schema.org, checkRule() then refuses
    // whatever text was given.
    const bool json = reading.definition->format == SourceDefinition::Format::Json;
    Fault fault = stringValue(key, value, json, &reading.definition->results);
    if (!fault.reason.isEmpty())
        return fault;
    return checkRule(key, reading.definition->results, reading);
}

Fault readFields(const QString &key, const QJsonValue &value, Reading &reading)
{
    static const QStringList required = {QStringLiteral("item"), QStringLiteral("link"), QStringLiteral("price")};
    static const QStringList known = required
        + QStringList{QStringLiteral("currency"), QStringLiteral("vendor"), QStringLiteral("vendor_link"),
            QStringLiteral("availability")};
    if (reading.definition->format == SourceDefinition::Format::SchemaOrg)
        return {key, QStringLiteral("schema.org sources have no rules")};
    if (!value.isObject())
        return {key, QStringLiteral("not an object of rules")};
    const QJsonObject fields = value.toObject();
    // Unknown names are looked for first, so a slip such as "prise" is reported as an unknown
    // field and not as a missing "price".
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (!known.contains(it.key()))
            return {key + QLatin1Char('.') + it.key(), QStringLiteral("unknown field")};
    }
    // Goes by the fixed list and not by the file, which settles which fault is reported first:
    // item, link and price come before the optional fields. An optional field left out gets no
    // entry in the definition.
    for (const QString &field : known) {
        const QString fieldKey = key + QLatin1Char('.') + field;
        if (!fields.contains(field)) {
            if (required.contains(field))
                return {fieldKey, QStringLiteral("missing")};
            continue;
        }
        QString rule;
        Fault fault = stringValue(fieldKey, fields.value(field), false, &rule);
        if (fault.reason.isEmpty())
            fault = checkRule(fieldKey, rule, reading);
        if (!fault.reason.isEmpty())
            return fault;
        reading.definition->fields.insert(field, rule);
    }
    return {};
}

Fault readVendor(const QString &key, const QJsonValue &value, Reading &reading)
{
    return stringValue(key, value, false, &reading.definition->vendor);
}

Fault readVendorLink(const QString &key, const QJsonValue &value, Reading &reading)
{
    Fault fault = stringValue(key, value, false, &reading.definition->vendorLink);
    // originOf() serves only as the test here; the link itself is kept as written, with its path.
    if (fault.reason.isEmpty() && SourceFile::originOf(reading.definition->vendorLink).isEmpty())
        return {key, QStringLiteral("not an http or https address")};
    return fault;
}

Fault readCurrency(const QString &key, const QJsonValue &value, Reading &reading)
{
    // The pattern must match the whole value, so "usd" and "USDX" are refused. Only the shape is
    // checked, not whether such a currency exists.
    static const QRegularExpression code(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z]{3}")));
    if (!value.isString() || !code.match(value.toString()).hasMatch())
        return {key, QStringLiteral("not a three-letter currency code such as \"USD\"")};
    reading.definition->currency = value.toString();
    return {};
}

// The type of the value decides its meaning: a number is a fixed count of digits, a string is a
// rule, so "2" in quotes is a rule too. Each form fills its own member and leaves the other at its
// default. A schema.org source may give the count, but checkRule() refuses the string.
Fault readPriceMinorUnits(const QString &key, const QJsonValue &value, Reading &reading)
{
    if (value.isString()) {
        Fault fault = stringValue(key, value, false, &reading.definition->priceMinorRule);
        return fault.reason.isEmpty() ? checkRule(key, reading.definition->priceMinorRule, reading) : fault;
    }
    if (!readInteger(value, 0, SourcePrice::kMaxMinorDigits, &reading.definition->priceMinorDigits))
        return {key, QStringLiteral("neither a digit count from 0 to %1 nor a rule").arg(SourcePrice::kMaxMinorDigits)};
    return {};
}

Fault readDropParams(const QString &key, const QJsonValue &value, Reading &reading)
{
    if (!value.isArray())
        return {key, QStringLiteral("not an array of parameter names")};
    const QJsonArray names = value.toArray();
    for (const QJsonValue &name : names) {
        QString text;
        // The fault of a single name is replaced by one for the whole array. An empty array is
        // accepted and drops nothing.
        const Fault fault = stringValue(key, name, false, &text);
        if (!fault.reason.isEmpty())
            return {key, QStringLiteral("not an array of parameter names")};
        reading.definition->dropParams.append(text);
    }
    return {};
}

// An empty array is refused, as it would leave the source in no category; leaving the key out
// means all of them, see readObject().
Fault readCategories(const QString &key, const QJsonValue &value, Reading &reading)
{
    if (!value.isArray() || value.toArray().isEmpty())
        return {key, QStringLiteral("not an array of category names")};
    const QJsonArray names = value.toArray();
    QStringList categories;
    for (const QJsonValue &name : names) {
        // Case is ignored in the comparison, but the spelling of Dispatch::categories() is what
        // gets stored. Names differing only in case thus end up as one entry.
        const auto known = std::find_if(Dispatch::categories().begin(), Dispatch::categories().end(),
            [&](const QString &category) { return category.compare(name.toString(), Qt::CaseInsensitive) == 0; });
        if (!name.isString() || known == Dispatch::categories().end())
            return {key, QStringLiteral("unknown category \"%1\"").arg(name.toString())};
        if (!categories.contains(*known))
            categories.append(*known);
    }
    reading.definition->categories = categories;
    return {};
}

Fault readEnabled(const QString &key, const QJsonValue &value, Reading &reading)
{
    if (!value.isBool())
        return {key, QStringLiteral("neither true nor false")};
    reading.definition->enabled = value.toBool();
    return {};
}

Fault readTimeout(const QString &key, const QJsonValue &value, Reading &reading)
{
    // The upper bound is 3600000 ms, one hour; zero is refused.
    if (!readInteger(value, 1, 3600 * 1000, &reading.definition->timeoutMs))
        return {key, QStringLiteral("not a whole number of milliseconds")};
    return {};
}

// A header name is an HTTP token; a value holds no line break, so that no file can add a
// request line of its own. Values never appear in a refusal: they may be a shop's key.
Fault readHeaders(const QString &key, const QJsonValue &value, Reading &reading)
{
    // Anchored as a whole: "$" alone would let a name end in a line break.
    static const QRegularExpression token(
        QRegularExpression::anchoredPattern(QStringLiteral("[!#$%&'*+.^_`|~0-9A-Za-z-]+")));
    if (!value.isObject())
        return {key, QStringLiteral("not an object of header names and values")};
    const QJsonObject headers = value.toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QString headerKey = key + QLatin1Char('.') + it.key();
        if (!token.match(it.key()).hasMatch())
            return {headerKey, QStringLiteral("not a header name")};
        if (!it.value().isString())
            return {headerKey, QStringLiteral("not a string")};
        const QString text = it.value().toString();
        if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0)))
            return {headerKey, QStringLiteral("a line break or NUL in the value")};
        // toLatin1() loses nothing here, since the token pattern admits ASCII characters only. The
        // value has no such limit and is kept as UTF-8.
        reading.definition->headers.append({it.key().toLatin1(), text.toUtf8()});
    }
    return {};
}

// One key of the contract. checkKeys() looks at required before any reader runs, and read is
// called only for a key that is present, so readers need not handle absence.
struct KeyRow
{
    const char *key;
    bool required;
    KeyReader read;
};

// The contract's keys, in the order they are checked: the format before the rules it gives
// the language of, the search address before the vendor link that defaults to its origin.
const KeyRow kKeys[] = {
    {"name", true, readName},
    {"search_url", true, readSearchUrl},
    {"format", true, readFormat},
    {"pages", false, readPages},
    {"first_page", false, readFirstPage},
    {"results", false, readResults},
    {"fields", false, readFields},
    {"vendor", false, readVendor},
    {"vendor_link", false, readVendorLink},
    {"currency", false, readCurrency},
    {"price_minor_units", false, readPriceMinorUnits},
    {"drop_params", false, readDropParams},
    {"categories", false, readCategories},
    {"enabled", false, readEnabled},
    {"timeout_ms", false, readTimeout},
    {"headers", false, readHeaders},
};

Fault checkKeys(const QJsonObject &object)
{
    // Unknown keys come before missing ones: with "serch_url" in the file the refusal names that
    // slip, and not the search_url that is missing because of it.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const bool known = std::any_of(std::begin(kKeys), std::end(kKeys),
            [&](const KeyRow &row) { return it.key() == QLatin1String(row.key); });
        if (!known)
            return {it.key(), QStringLiteral("unknown key")};
    }
    for (const KeyRow &row : kKeys) {
        if (row.required && !object.contains(QLatin1String(row.key)))
            return {QString::fromLatin1(row.key), QStringLiteral("missing")};
    }
    return {};
}

// What the format needs beyond the keys each reader checks on its own.
Fault checkFormatNeeds(const QJsonObject &object, SourceDefinition::Format format)
{
    if (format == SourceDefinition::Format::SchemaOrg)
        return {};
    // A JSON source may leave results out, while html may not. Both need fields, whose required
    // entries readFields() has checked by now.
    if (format == SourceDefinition::Format::Html && !object.contains(QLatin1String("results")))
        return {QStringLiteral("results"), QStringLiteral("missing")};
    if (!object.contains(QLatin1String("fields")))
        return {QStringLiteral("fields"), QStringLiteral("missing")};
    return {};
}

} // namespace

QString SourceRefusal::text() const
{
    if (isEmpty())
        return {};
    // The key and the reason can quote text from the file, such as an unknown key, so the joined
    // text is put on one line as a whole.
    return Text::oneLine(key.isEmpty() ? file + QStringLiteral(": ") + reason
                                             : file + QStringLiteral(": ") + key + QStringLiteral(": ") + reason);
}

namespace SourceFile {

QString label(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().dirName() + QLatin1Char('/') + info.fileName();
}

QString idOf(const QString &path)
{
    QString name = QFileInfo(path).fileName();
    // Only a final lower-case ".json" is removed: "acme.v2.json" gives "acme.v2", and "acme.JSON"
    // stays whole.
    if (name.endsWith(QLatin1String(".json")))
        name.chop(5);
    return name;
}

// An empty result also tells callers that the link is no http or https address with a host. A user
// name and password in the link are dropped along with the path, query and fragment; a port that
// is given stays.
QString originOf(const QString &link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString();
}

SourceRefusal parseObject(const QByteArray &bytes, const QString &path, QJsonObject *object)
{
    QByteArray text = bytes;
    // A leading UTF-8 byte order mark is removed first, so the offset in a JSON error counts from
    // the byte after it.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        return {label(path), {},
            QStringLiteral("not valid JSON: %1 at offset %2").arg(error.errorString()).arg(error.offset)};
    }
    if (!document.isObject())
        return {label(path), {}, QStringLiteral("not a JSON object")};
    *object = document.object();
    return {};
}

// Works on a local definition and copies it out at the end, so a refusal leaves *definition
// untouched.
SourceRefusal readObject(const QJsonObject &object, const QString &path, const RuleChecker &checkRule,
    SourceDefinition *definition)
{
    SourceDefinition read;
    read.id = idOf(path);
    read.file = path;
    // The one member taken from the caller: shipped must be set in *definition before the call, or
    // the copy at the end carries over a wrong value.
    read.shipped = definition->shipped;
    Reading reading{&read, checkRule};
    Fault fault = checkKeys(object);
    // Follows the order of kKeys, not that of the file. Keys left out keep the defaults of
    // SourceDefinition.
    for (const KeyRow &row : kKeys) {
        if (!fault.reason.isEmpty())
            break;
        const QString key = QString::fromLatin1(row.key);
        if (object.contains(key))
            fault = row.read(key, object.value(key), reading);
    }
    if (fault.reason.isEmpty())
        fault = checkFormatNeeds(object, read.format);
    if (!fault.reason.isEmpty())
        return {label(path), fault.key, fault.reason};

    // These defaults derive from other keys, so they are filled once the readers are done.
    if (!object.contains(QLatin1String("vendor")))
        read.vendor = read.name;
    // originOf() needs an address without placeholders, so the template is filled with sample
    // values. Which ones does not matter: templateFault() has kept placeholders out of the host.
    if (!object.contains(QLatin1String("vendor_link")))
        read.vendorLink = originOf(read.searchAddress(QStringLiteral("1"), 1));
    // Empty can only mean that the key was left out, because readCategories() refuses an empty
    // array.
    if (read.categories.isEmpty())
        read.categories = Dispatch::categories();
    *definition = read;
    return {};
}

SourceRefusal readJsonFile(const QString &path, QJsonObject *object)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {label(path), {}, QStringLiteral("cannot be read: %1").arg(file.errorString())};
    // Checked before readAll(), so an oversized file is not loaded into memory. A file of exactly
    // 1 MiB still passes.
    if (file.size() > kMaxFileBytes)
        return {label(path), {}, QStringLiteral("over 1 MiB, too large for a source")};
    return parseObject(file.readAll(), path, object);
}

SourceRefusal read(const QString &path, const RuleChecker &checkRule, SourceDefinition *definition)
{
    QJsonObject object;
    const SourceRefusal refusal = readJsonFile(path, &object);
    return refusal.isEmpty() ? readObject(object, path, checkRule, definition) : refusal;
}

} // namespace SourceFile
