// A source file's bytes through parsing and the contract's checks, with the real rule
// checker (libxml2's XPath compiler, key paths). A refusal is one line naming the file and
// never holds a header's value; an accepted file gives a definition a search can use.

#include "sourcepage.h"

#include "search/dispatch.h"
#include "sources/sourcefile.h"
#include "sources/sourcereaders.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kPath = QStringLiteral("/fuzz/home/sources/fuzzshop.json");

// The header values of object that appear nowhere else in it: the only way such a text can
// reach a refusal's key is by being copied from the headers.
QStringList secretValues(const QJsonObject &object)
{
    const QJsonObject headers = object.value(QLatin1String("headers")).toObject();
    QJsonObject rest = object;
    rest.remove(QLatin1String("headers"));
    QString elsewhere = QString::fromUtf8(QJsonDocument(rest).toJson(QJsonDocument::Compact));
    for (auto it = headers.begin(); it != headers.end(); ++it)
        elsewhere += QLatin1Char(' ') + it.key();
    QStringList values;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QString value = it.value().toString();
        if (value.size() >= 6 && !elsewhere.contains(value) && !kPath.contains(value))
            values.append(value);
    }
    return values;
}

void checkRefusal(const SourceRefusal &refusal, const QJsonObject &object)
{
    using Fuzzing::check;
    const QString text = refusal.text();
    check(text.startsWith(QLatin1String("sources/fuzzshop.json: ")), "a refusal not naming the file", text);
    check(Fuzzing::isOneLineText(text), "a refusal on more than one line", text);
    // Headers are checked last, so only a refusal of theirs can have seen a value; its
    // reason is then one of the fixed words, and the rest of the line names the key alone.
    const QJsonValue headers = object.value(QLatin1String("headers"));
    const bool ofHeaders = refusal.key == QLatin1String("headers")
        || (refusal.key.startsWith(QLatin1String("headers.")) && headers.isObject()
            && headers.toObject().contains(refusal.key.mid(8)));
    if (!ofHeaders || refusal.reason == QLatin1String("unknown key"))
        return;
    static const QStringList reasons = {QStringLiteral("not an object of header names and values"),
                                        QStringLiteral("not a header name"), QStringLiteral("not a string"),
                                        QStringLiteral("a line break or NUL in the value")};
    check(reasons.contains(refusal.reason), "a header refused for an unknown reason", text);
    for (const QString &value : secretValues(object))
        check(!refusal.key.contains(value), "a header's value in a refusal", text);
}

void checkDefinition(const SourceDefinition &d)
{
    using Fuzzing::check;
    using Format = SourceDefinition::Format;
    check(d.id == QLatin1String("fuzzshop") && d.file == kPath, "the id or file not the path's");
    check(!d.name.trimmed().isEmpty(), "a source without a name");
    check(d.searchUrl.contains(QLatin1String("{query}")), "a search address without {query}", d.searchUrl);
    // The keyword the file's check fills in: the check does not look where {query} stands,
    // and one in the host or the port gives a web address for digits alone.
    const QString address = d.searchAddress(QStringLiteral("1"), d.firstPage);
    check(!SourceFile::originOf(address).isEmpty(), "a search address that is no web address", address);
    check(d.pages >= 1 && d.pages <= 100 && d.firstPage >= 0, "pages out of their bounds");
    check(!SourceFile::originOf(d.vendorLink).isEmpty(), "a vendor link that is no web address", d.vendorLink);
    check(d.currency.size() == 3, "a currency that is no code", d.currency);
    check(!d.categories.isEmpty(), "a source serving no category");
    for (const QString &category : d.categories)
        check(Dispatch::categories().contains(category), "an unknown category", category);
    if (d.format == Format::SchemaOrg) {
        check(d.fields.isEmpty() && d.results.isEmpty(), "rules on a schema.org source");
    } else {
        for (const char *field : {"item", "link", "price"})
            check(d.fields.contains(QLatin1String(field)), "a required field missing", QLatin1String(field));
        if (d.format == Format::Html)
            check(!d.results.trimmed().isEmpty(), "an html source without results");
        for (const QString &rule : d.fields)
            check(SourceReaders::checkRule(d.format, rule).isEmpty(), "a bad rule accepted", rule);
    }
    for (const auto &header : d.headers) {
        check(!header.first.isEmpty(), "a header without a name");
        for (const char c : header.first)
            check(c > ' ' && c < 127 && c != ':', "a header name that is no token", QString::fromLatin1(header.first));
        check(!header.second.contains('\r') && !header.second.contains('\n') && !header.second.contains('\0'),
              "a line break in a header's value");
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
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QJsonObject object;
    const SourceRefusal parsed = SourceFile::parseObject(bytes, kPath, &object);
    if (!parsed.isEmpty()) {
        Fuzzing::check(parsed.key.isEmpty(), "a parse refusal naming a key", parsed.text());
        checkRefusal(parsed, object);
        return 0;
    }
    SourceDefinition definition;
    const SourceRefusal refusal = SourceFile::readObject(object, kPath, SourceReaders::checkRule, &definition);
    if (!refusal.isEmpty())
        checkRefusal(refusal, object);
    else
        checkDefinition(definition);
    return 0;
}
