#pragma once

#include "sources/sourcecatalog.h"
#include "sources/sourcedefinition.h"
#include "sources/httpfetch.h"

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkAccessManager;

// Finds out how to search a shop from its address alone, for cartolan-source add and the
// window's Add... dialog. It fetches the home page, then tries in turn:
//   1. the Shopify preset: predictive search answers a JSON object holding
//      resources.results.products (an array);
//   2. the WooCommerce preset: the Store API answers a JSON array of products (objects with
//      "prices");
//   3. the home page's OpenSearch description (<link rel="search"
//      type="application/opensearchdescription+xml">): a text/html Url template with
//      {searchTerms};
//   4. the home page's schema.org SearchAction (WebSite.potentialAction in JSON-LD): a
//      target urlTemplate holding the query-input's placeholder;
//   5. the schema.org preset: the shop's /search page carries schema.org data (JSON-LD or
//      microdata).
// A kind is recognised by the shape of the answer, never by whether the keywords find
// offers; the first one recognised ends the tries and gives a checked source. Templates
// found (3, 4) are read as schema.org pages.
//
// Every try is reported by tryStarted() and tryFinished(); finished() comes once, with every
// try's answer, also when none was recognised, the address was not one or abort() was called.
class SourceDetection : public QObject
{
    Q_OBJECT

public:
    enum class Kind { None, Shopify, WooCommerce, OpenSearch, SearchAction, SchemaOrg };

    // One request and what it answered, as the user reads it.
    struct Try
    {
        QString what;    // "home page", "Shopify predictive search", ...
        QUrl address;    // the page asked; the home page's for a look into it
        QString answer;  // "HTTP 404", "a JSON array of 3 products", ...
        bool recognised = false;

        // "Shopify predictive search (https://shop.example/search/suggest.json?q=gift&...): HTTP
        // 404", on one line whatever the shop sent, as cartolan-source prints it.
        QString line() const;
    };

    struct Request
    {
        QString address;  // the shop's, "https://shop.example" (https when no scheme is given)
        QString name;     // the source's name; empty: what the shop calls itself
        QString currency; // when the shop does not say; empty: the source default (USD)
        QString keywords; // what the tries search for; empty: "gift"
    };

    struct Result
    {
        Kind kind = Kind::None;
        QString id;              // a suggested id, made of the name
        QJsonObject source;      // the source file, ready for SourceCatalog::add
        SourceDefinition definition; // the same, checked
        QList<Try> tries;
        // Why nothing could be tried or the recognised kind gave no usable source.
        QString error;

        bool recognised() const { return kind != Kind::None; }
    };

    static constexpr int kDefaultTryTimeoutMs = 20000;
    static const QString kDefaultKeywords;

    explicit SourceDetection(QObject *parent = nullptr);
    ~SourceDetection() override;

    // The presets the tries fill in (by id: shopify, woocommerce, schemaorg); the catalog's
    // own by default.
    void setPresets(const QList<SourcePreset> &presets) { m_presets = presets; }
    // The allowance of one request.
    void setTryTimeout(int ms) { m_tryTimeoutMs = ms; }

    // Starts; a detection already running is aborted first.
    void start(const Request &request);
    // Ends at once; finished() follows with what was tried so far.
    void abort();
    bool isRunning() const { return m_running; }
    const Result &result() const { return m_result; }

    // "Shopify shop", "WooCommerce shop", "OpenSearch description", "schema.org SearchAction",
    // "schema.org pages", or "none".
    static QString kindName(Kind kind);

signals:
    void tryStarted(const QString &what, const QUrl &address);
    void tryFinished(const SourceDetection::Try &attempt);
    void finished(const SourceDetection::Result &result);

private:
    struct HomePage;
    enum class Step { Home, Shopify, WooCommerce, OpenSearch, SearchAction, SchemaOrg, Done };

    void runStep();
    void fetch(const QString &what, const QUrl &address);
    void onFetched();
    void onTimeout();
    void answerStep(const HttpFetch::Result &fetched);
    // What the home page tells: the shop's name and currency, its OpenSearch description and
    // SearchAction.
    void readHomePage(const HttpFetch::Result &fetched);
    // Ends the step with its answer, and either the detection (recognised) or moves on.
    void finishTry(const QString &answer, bool recognised);
    void finishDetection();
    // The preset of this id filled in for the shop; false (the try answered) when it cannot be.
    bool fillPreset(const QString &presetId, const QString &currency);
    // A schema.org source for a search template found on the shop.
    bool fillTemplate(const QString &searchUrl, int firstPage);
    bool keepSource(const QJsonObject &object, const QString &file);
    QString sourceName() const;
    QString probeKeywords() const;

    QList<SourcePreset> m_presets;
    int m_tryTimeoutMs = kDefaultTryTimeoutMs;
    Request m_request;
    QString m_origin;
    Result m_result;
    Step m_step = Step::Done;
    bool m_running = false;
    Try m_current;
    std::unique_ptr<HomePage> m_home;
    QNetworkAccessManager *m_manager = nullptr;
    std::unique_ptr<HttpFetch> m_fetch;
    // Read once for all the tries: the system's certificates take a while to load.
    std::optional<QSslConfiguration> m_ssl;
    QTimer m_timer;
};

Q_DECLARE_METATYPE(SourceDetection::Try)
Q_DECLARE_METATYPE(SourceDetection::Result)
