#pragma once

#include "sources/sourcedefinition.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>

// Why a source file was not read: one line naming the file (its folder's last part and its
// name, "sources/acme.json"), the key ("fields.price") and the reason. A fault of the whole
// file (not JSON, not an object, unreadable) has no key. Never holds a header's value.
struct SourceRefusal
{
    QString file;
    QString key;
    QString reason;

    bool isEmpty() const { return reason.isEmpty(); }
    // "sources/acme.json: fields.price: XPath error: ...", on one line.
    QString text() const;
};

// Reading and checking one source file, a UTF-8 JSON object whose keys are these (every
// other key is refused, so that a typing slip is caught):
//   {"name": "Acme",                                        required
//    "search_url": "https://acme.example/s?q={query}&p={pageno}",  required, http or https
//    "format": "schema.org" | "html" | "json",              required
//    "pages": 1, "first_page": 1,
//    "results": "//li[@class='product']",  html: XPath, required; json: key path, "" = the answer
//    "fields": {"item": ..., "link": ..., "price": ...,     html and json: rules only, these
//               "currency", "vendor", "vendor_link", "availability"},   three required
//    "vendor": "Acme", "vendor_link": "https://acme.example", "currency": "USD",
//    "price_minor_units": 2 | "prices.currency_minor_unit", "drop_params": ["_pos"],
//    "categories": ["Books"], "enabled": true, "timeout_ms": 20000,
//    "headers": {"X-Api-Key": "..."}}
// schema.org sources have no rules: the page's own data names every field.
namespace SourceFile {

// Checks one rule of a format; gives the reason it is wrong ("XPath error: ..."), or nothing.
using RuleChecker = std::function<QString(SourceDefinition::Format, const QString &rule)>;

// "sources/acme.json" of ".../Cartolan/sources/acme.json".
QString label(const QString &path);
// "acme" of ".../acme.json".
QString idOf(const QString &path);

// The scheme, host and port of an http or https link ("https://acme.example"), or nothing.
QString originOf(const QString &link);

// The bytes of a file as a JSON object, or the refusal saying why they are not one.
SourceRefusal parseObject(const QByteArray &bytes, const QString &path, QJsonObject *object);
// The file at path as a JSON object (a source is small: a file over 1 MiB is refused).
SourceRefusal readJsonFile(const QString &path, QJsonObject *object);

// Checks an object into a definition (id and file from path); fills the defaults.
SourceRefusal readObject(const QJsonObject &object, const QString &path, const RuleChecker &checkRule,
    SourceDefinition *definition);

// Reads and checks the file at path.
SourceRefusal read(const QString &path, const RuleChecker &checkRule, SourceDefinition *definition);

} // namespace SourceFile
