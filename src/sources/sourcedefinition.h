#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

// One source: a shop searched over HTTP(S) as a JSON file describes it. The file's id is its
// name without ".json"; the keys are those of the file, checked when it is read (an unknown
// key is an error, so a typing slip is caught). The reading and checking live beside this
// record, in the core (Qt's JSON only); fetching and reading pages is cartolan_sources'.
struct SourceDefinition
{
    enum class Format { SchemaOrg, Html, Json };

    QString id;   // the file name without ".json"
    QString file; // where it was read from
    bool shipped = false; // from a data folder, not the user's own

    QString name;
    // A template with {query} (the trimmed keywords, percent-encoded as UTF-8, spaces as "+")
    // and optionally {pageno}.
    QString searchUrl;
    Format format = Format::SchemaOrg;
    int pages = 1;
    int firstPage = 1;

    // html: an XPath 1.0 expression selecting one node per offer; json: the key path of the
    // array of offers, empty when the answer is the array itself. Unused for schema.org.
    QString results;
    // Rules by field name: "item", "link", "price", and optionally "currency", "vendor",
    // "vendor_link", "availability"; XPath relative to a result node, or a key path inside
    // one element.
    QMap<QString, QString> fields;

    // Fixed values, used where fields has no rule for them.
    QString vendor;     // default: name
    QString vendorLink; // default: the scheme and host of searchUrl
    QString currency = QStringLiteral("USD");

    // Prices given in the currency's smallest unit: a fixed digit count, or a rule giving it
    // per offer; neither set means prices are read as written.
    int priceMinorDigits = 0;
    QString priceMinorRule;
    // Query parameters dropped from links, so that a link stays one offer's identity.
    QStringList dropParams;

    // The category names it serves; all thirteen by default.
    QStringList categories;
    bool enabled = true;
    // 0: the default allowance for one request.
    int timeoutMs = 0;
    // Extra request headers. They may carry a shop's key: never logged, shown or reported.
    QList<QPair<QByteArray, QByteArray>> headers;

    // The address of one page of a search: the template with {query} and {pageno} (page, the
    // page's own number: firstPage for the first) filled in.
    QString searchAddress(const QString &keywords, int page) const;

    // The format as files write it: "schema.org", "html", "json".
    static QString formatName(Format format);
};
