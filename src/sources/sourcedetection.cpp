/*
 * Works out how a shop can be searched by asking it, one try after another, and turns the first
 * answer it recognises into a checked source. start() fetches the home page, whose findings stay
 * in m_home for the later steps. runStep() begins a step, and its answer comes back through
 * onFetched() to answerStep(), or runs out of time in onTimeout(). The order is Shopify,
 * WooCommerce, OpenSearch, SearchAction, then a schema.org search page. finishTry() records a
 * step's outcome, and finishDetection() ends the run and emits the result.
 */
#include "sources/sourcedetection.h"

#include "sources/libxmlpage.h"
#include "sources/sourceadapter.h"
#include "sources/sourcereaders.h"
#include "text/printabletext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

namespace {

// Compared with the ids of the loaded presets, so these have to match the names of the preset
// files.
const QString kShopifyPreset = QStringLiteral("shopify");
const QString kWooCommercePreset = QStringLiteral("woocommerce");
const QString kSchemaOrgPreset = QStringLiteral("schemaorg");

const QString kHomeTry = QStringLiteral("home page");
const QString kShopifyTry = QStringLiteral("Shopify predictive search");
const QString kWooCommerceTry = QStringLiteral("WooCommerce Store API");
const QString kOpenSearchTry = QStringLiteral("OpenSearch description");
const QString kSearchActionTry = QStringLiteral("schema.org SearchAction");
const QString kSchemaOrgTry = QStringLiteral("schema.org search page");

QString mediaType(const QByteArray &contentType)
{
    // Keeps what stands before the first ';': "Text/HTML; charset=utf-8" becomes "text/html".
    const QString type = QString::fromLatin1(contentType).section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type.isEmpty() ? QStringLiteral("no content type") : type;
}

QString pageSummary(const HttpFetch::Result &result)
{
    return QStringLiteral("HTTP %1, %2, %3 bytes")
        .arg(result.status)
        .arg(mediaType(result.contentType))
        .arg(result.body.size());
}

// The answer as JSON; *answer says what it is when it is not.
std::optional<QJsonDocument> jsonAnswer(const HttpFetch::Result &result, QString *answer)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(result.body, &error);
    // *answer is written on failure only; after a success it is left for the caller's next check
    // to fill.
    if (error.error != QJsonParseError::NoError) {
        *answer = QStringLiteral("not JSON (%1)").arg(pageSummary(result));
        return std::nullopt;
    }
    return document;
}

QString plural(qsizetype count, const QString &one)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(one, count == 1 ? QString() : QStringLiteral("s"));
}

// Shopify's predictive search: {"resources": {"results": {"products": [...]}}}.
bool isShopifyAnswer(const QJsonDocument &document, QString *answer)
{
    // A missing key gives an undefined value, of which toObject() makes an empty object, so a gap
    // at any level ends in the one isArray() test below.
    const QJsonValue products =
        document.object().value(QLatin1String("resources")).toObject().value(QLatin1String("results")).toObject().value(
            QLatin1String("products"));
    // An empty list is accepted: the shape of the answer decides, not whether the keywords matched
    // a product.
    if (!products.isArray()) {
        *answer = QStringLiteral("JSON without resources.results.products");
        return false;
    }
    *answer = QStringLiteral("resources.results.products holds %1").arg(plural(products.toArray().size(), QStringLiteral("product")));
    return true;
}

// The Store API's products list: an array of objects, each with its "prices" object.
bool isStoreApiAnswer(const QJsonDocument &document, QString *answer)
{
    if (!document.isArray()) {
        *answer = QStringLiteral("JSON, but not an array of products");
        return false;
    }
    const QJsonArray products = document.array();
    // One element without a "prices" object refuses the whole array; an empty array passes the
    // loop and is reported as "a JSON array of 0 products".
    for (const QJsonValue &product : products) {
        if (!product.toObject().value(QLatin1String("prices")).isObject()) {
            *answer = QStringLiteral("a JSON array whose elements are not Store API products (no \"prices\")");
            return false;
        }
    }
    *answer = QStringLiteral("a JSON array of %1").arg(plural(products.size(), QStringLiteral("product")));
    return true;
}

// An OpenSearch 1.1 template's parameters as a source's: {searchTerms} the query, {startPage}
// the page, the encodings UTF-8 and the language any; an optional parameter ("{count?}") is
// left empty. A required one Cartolan cannot fill makes the template unusable (*unusable
// names it).
QString sourceTemplate(const QString &text, QString *unusable)
{
    static const struct
    {
        QLatin1String name;
        QLatin1String value;
    } filled[] = {
        {QLatin1String("searchTerms"), QLatin1String("{query}")},
        {QLatin1String("startPage"), QLatin1String("{pageno}")},
        {QLatin1String("inputEncoding"), QLatin1String("UTF-8")},
        {QLatin1String("outputEncoding"), QLatin1String("UTF-8")},
        {QLatin1String("language"), QLatin1String("*")},
    };
    // Group 1 is the name, group 2 the "?" of an optional parameter: "{count?}" gives "count" and
    // "?", while "{count}" leaves group 2 empty.
    static const QRegularExpression parameter(QStringLiteral("\\{([^{}?]+)(\\?)?\\}"));
    QString result;
    qsizetype from = 0;
    QRegularExpressionMatchIterator it = parameter.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A parameter of another namespace ("{geo:box}") is known by its local name.
        const QString name = match.captured(1).section(QLatin1Char(':'), -1);
        const auto known = std::find_if(std::begin(filled), std::end(filled),
                                        [&name](const auto &row) { return name == row.name; });
        // Only the first required parameter without a value is kept for the message, so *unusable
        // must be empty when passed in. The loop goes on, but the caller discards the text once a
        // name is set.
        if (known == std::end(filled) && match.captured(2).isEmpty() && unusable->isEmpty())
            *unusable = match.captured(0);
        // Copies the text since the previous match, then the value, if there is one:
        // "/find?q={searchTerms}&n={count?}" becomes "/find?q={query}&n=".
        result += text.mid(from, match.capturedStart() - from);
        if (known != std::end(filled))
            result += known->value;
        from = match.capturedEnd();
    }
    return result + text.mid(from);
}

struct OpenSearchTemplate
{
    QString shortName;
    QString searchUrl; // as a source's template
    int firstPage = 1;
    QString problem;   // why there is none
};

// <OpenSearchDescription><ShortName/><Url type="text/html" template="..." pageOffset="1"/>
OpenSearchTemplate readOpenSearch(const QByteArray &body)
{
    OpenSearchTemplate found;
    QXmlStreamReader xml(body);
    bool isDescription = false;
    QString unusable;
    // Reading stops at the first XML error, but a usable Url found before it still counts: the
    // checks after the loop look at what was found, not at the reader's state.
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        // The first element must be the description's root, so an HTML page sent in its place
        // stops here and is not searched for Url elements.
        if (!isDescription) {
            if (name != QLatin1String("OpenSearchDescription"))
                break;
            isDescription = true;
        } else if (name == QLatin1String("ShortName")) {
            found.shortName = xml.readElementText().simplified();
        } else if (name == QLatin1String("Url") && found.searchUrl.isEmpty()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            const QString type = attributes.value(QLatin1String("type")).toString().trimmed().toLower();
            const QString text = attributes.value(QLatin1String("template")).toString().trimmed();
            if ((type != QLatin1String("text/html") && type != QLatin1String("application/xhtml+xml"))
                || !text.contains(QLatin1String("{searchTerms}")))
                continue;
            QString problem;
            const QString searchUrl = sourceTemplate(text, &problem);
            if (!problem.isEmpty()) {
                // A later Url may still be usable, so the problem is only remembered, and reported
                // if none turns up.
                if (unusable.isEmpty())
                    unusable = QStringLiteral("its template asks for %1, which Cartolan cannot fill").arg(problem);
                continue;
            }
            found.searchUrl = searchUrl;
            // A missing or non-numeric pageOffset counts as 1; an explicit 0 is kept.
            bool ok = false;
            const int offset = attributes.value(QLatin1String("pageOffset")).toInt(&ok);
            found.firstPage = ok ? offset : 1;
        }
    }
    if (!isDescription)
        found.problem = QStringLiteral("not an OpenSearch description");
    else if (found.searchUrl.isEmpty())
        found.problem = unusable.isEmpty() ? QStringLiteral("no text/html Url template with {searchTerms}") : unusable;
    return found;
}

// A template written from the shop's root ("/search?q={searchTerms}") on the shop's origin.
QString absoluteTemplate(const QString &text, const QUrl &base)
{
    // The origin is put in front as plain text, so placeholders stay as written, and the path of
    // the base page plays no part. A text starting with "//" names a host of its own and is
    // returned unchanged.
    if (text.startsWith(QLatin1Char('/')) && !text.startsWith(QLatin1String("//")))
        return SourceFile::originOf(base.toString()) + text;
    return text;
}

// The placeholder a SearchAction's query-input names: "required name=search_term_string", or
// an object with its valueName.
QString queryPlaceholder(const QJsonValue &input)
{
    QString name;
    if (input.isObject()) {
        name = input.toObject().value(QLatin1String("valueName")).toString();
    } else {
        static const QRegularExpression named(QStringLiteral("name=([A-Za-z0-9_.-]+)"));
        name = named.match(input.toString()).captured(1);
    }
    // The braces are added because the template is searched for this exact text: "required name=q"
    // gives "{q}". Input without a name falls back to "{search_term_string}".
    return QLatin1Char('{') + (name.isEmpty() ? QStringLiteral("search_term_string") : name) + QLatin1Char('}');
}

// JSON-LD may write a type as a short name, as an address ending in "/SearchAction", or as a list;
// a list's elements must equal the short name exactly.
bool isType(const QJsonValue &type, const QString &wanted)
{
    if (type.isArray())
        return type.toArray().contains(wanted);
    const QString text = type.toString();
    return text == wanted || text.endsWith(QLatin1Char('/') + wanted);
}

// The first SearchAction's template anywhere in a JSON-LD value (WebSite.potentialAction,
// inside an @graph, ...), with the query's placeholder as {query}.
QString searchActionTemplate(const QJsonValue &value)
{
    // Goes depth first and returns the first template found. An object is tried as a SearchAction
    // itself before its members, which are visited in key order, not in the order the page wrote
    // them.
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            const QString found = searchActionTemplate(element);
            if (!found.isEmpty())
                return found;
        }
        return QString();
    }
    if (!value.isObject())
        return QString();
    const QJsonObject object = value.toObject();
    if (isType(object.value(QLatin1String("@type")), QStringLiteral("SearchAction"))) {
        const QString placeholder = queryPlaceholder(object.value(QLatin1String("query-input")));
        QJsonValue target = object.value(QLatin1String("target"));
        // A target may be a string, an object with urlTemplate, or a list, of which the first
        // element is used. An empty list becomes a null value and so an empty text.
        if (target.isArray())
            target = target.toArray().isEmpty() ? QJsonValue() : target.toArray().at(0);
        const QString text = target.isObject() ? target.toObject().value(QLatin1String("urlTemplate")).toString()
                                               : target.toString();
        // An action whose template lacks the named placeholder does not end the search, which goes
        // on through its members.
        if (text.contains(placeholder))
            return QString(text).replace(placeholder, QStringLiteral("{query}"));
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject() || it.value().isArray()) {
            const QString found = searchActionTemplate(it.value());
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}

// Whether an HTML page carries schema.org data: a JSON-LD script naming schema.org, or
// microdata with a schema.org itemtype.
QString schemaOrgData(const QByteArray &utf8)
{
    static const QRegularExpression microdata(QStringLiteral("itemtype\\s*=\\s*[\"']?https?://schema\\.org/"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The [^<]* keeps the match inside the script's own text, so schema.org mentioned after the
    // closing tag does not count.
    static const QRegularExpression jsonLd(QStringLiteral("<script[^>]*application/ld\\+json[^>]*>[^<]*schema\\.org"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(utf8);
    if (jsonLd.match(text).hasMatch())
        return QStringLiteral("JSON-LD");
    if (microdata.match(text).hasMatch())
        return QStringLiteral("microdata");
    return QString();
}

QString xpathText(xmlXPathContext *context, xmlNode *root, const char *expression)
{
    // An expression that does not compile gives an empty text, the same as one that finds nothing.
    const LibxmlPage::Compiled compiled = LibxmlPage::compile(context, QString::fromLatin1(expression), nullptr);
    if (!compiled)
        return QString();
    const LibxmlPage::Object object = LibxmlPage::evaluate(context, compiled.get(), root, nullptr);
    return LibxmlPage::stringValue(object.get()).simplified();
}

QList<QByteArray> xpathNodeTexts(xmlXPathContext *context, xmlNode *root, const char *expression)
{
    QList<QByteArray> texts;
    const LibxmlPage::Compiled compiled = LibxmlPage::compile(context, QString::fromLatin1(expression), nullptr);
    if (!compiled)
        return texts;
    const LibxmlPage::Object object = LibxmlPage::evaluate(context, compiled.get(), root, nullptr);
    // Only a node set has nodesetval to read, and libxml2 may leave it null when nothing matched.
    if (!object || object->type != XPATH_NODESET || !object->nodesetval)
        return texts;
    for (int i = 0; i < object->nodesetval->nodeNr; ++i) {
        // xmlNodeGetContent() returns a copy the caller owns. QByteArray copies it again, so it
        // can be freed in the same round.
        xmlChar *content = xmlNodeGetContent(object->nodesetval->nodeTab[i]);
        if (content)
            texts.append(QByteArray(reinterpret_cast<const char *>(content)));
        xmlFree(content);
    }
    return texts;
}

} // namespace

// Searched for when the request brings no keywords of its own.
const QString SourceDetection::kDefaultKeywords = QStringLiteral("gift");

// What the home page says about the shop.
struct SourceDetection::HomePage
{
    QString siteName;       // og:site_name, else the title
    QString currency;       // og:price:currency, else Shopify.currency.active
    QUrl openSearch;        // the OpenSearch description's address
    QString searchTemplate; // a SearchAction's, as a source's template
};
QString SourceDetection::Try::line() const
{
    // The three-argument arg() fills all places in one pass, so a "%2" inside a percent-encoded
    // address or an answer stays as text.
    return QStringLiteral("%1 (%2): %3")
        .arg(what, Text::oneLine(address.toDisplayString()), Text::oneLine(answer));
}

// The presets are read once, here, so a preset file added later is not seen by this object.
SourceDetection::SourceDetection(QObject *parent)
    : QObject(parent)
    , m_presets(SourceCatalog().presets())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SourceDetection::onTimeout);
}

// Defined here because destroying m_home needs the complete HomePage, which is defined above and
// not in the header.
SourceDetection::~SourceDetection() = default;

QString SourceDetection::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Shopify:
        return QStringLiteral("Shopify shop");
    case Kind::WooCommerce:
        return QStringLiteral("WooCommerce shop");
    case Kind::OpenSearch:
        return QStringLiteral("OpenSearch description");
    case Kind::SearchAction:
        return QStringLiteral("schema.org SearchAction");
    case Kind::SchemaOrg:
        return QStringLiteral("schema.org pages");
    case Kind::None:
        break;
    }
    return QStringLiteral("none");
}

void SourceDetection::start(const Request &request)
{
    // A detection still running is ended first, and its finished signal goes out before the new
    // request is taken over.
    if (m_running)
        abort();
    m_request = request;
    m_result = Result();
    m_home = std::make_unique<HomePage>();
    m_running = true;

    QString address = request.address.trimmed();
    // "shop.example" gets https in front. An address that names another scheme keeps it, and is
    // refused below when it is not http or https.
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("https://"));
    m_request.address = address;
    m_origin = SourceFile::originOf(address);
    if (m_origin.isEmpty()) {
        m_result.error = QStringLiteral("\"%1\" is not an http or https address").arg(Text::oneLine(request.address));
        // This refusal is emitted while start() is still running, so a listener has to be
        // connected before the call.
        finishDetection();
        return;
    }
    m_step = Step::Home;
    runStep();
}

void SourceDetection::abort()
{
    if (!m_running)
        return;
    m_timer.stop();
    if (m_fetch && !m_fetch->isFinished()) {
        // Disconnected first, so that an end caused by abort() is not handled as an answer; the
        // interrupted try is then recorded as "stopped".
        m_fetch->disconnect(this);
        m_fetch->abort();
        finishTry(QStringLiteral("stopped"), false);
    }
    if (m_result.error.isEmpty())
        m_result.error = QStringLiteral("stopped");
    finishDetection();
}

QString SourceDetection::probeKeywords() const
{
    return m_request.keywords.trimmed().isEmpty() ? kDefaultKeywords : m_request.keywords.trimmed();
}

// The request's name wins, then the one the home page or the OpenSearch description gave, then the
// host. The result can therefore change from step to step. It needs m_home, which start() creates.
QString SourceDetection::sourceName() const
{
    if (!m_request.name.trimmed().isEmpty())
        return m_request.name.trimmed();
    // What a page calls the shop goes into the file and the report: on one line.
    if (!m_home->siteName.isEmpty())
        return Text::oneLine(m_home->siteName).simplified();
    return QUrl(m_origin).host();
}

void SourceDetection::fetch(const QString &what, const QUrl &address)
{
    // This try stays open until finishTry() gives it an answer and adds it to the result.
    m_current = Try{what, address, {}, false};
    emit tryStarted(what, address);
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    if (!m_ssl)
        m_ssl = HttpFetch::sslConfiguration();
    m_fetch = std::make_unique<HttpFetch>(m_manager);
    m_fetch->setSslConfiguration(*m_ssl);
    // Queued because onFetched() can lead to the next fetch(), which destroys the HttpFetch that
    // sent the signal. A direct call would delete that object in the middle of its own emission.
    connect(m_fetch.get(), &HttpFetch::finished, this, &SourceDetection::onFetched, Qt::QueuedConnection);
    m_fetch->get(address, {});
    // One timer serves every try; starting it again gives the new fetch the full allowance.
    m_timer.start(m_tryTimeoutMs);
}

void SourceDetection::onTimeout()
{
    // The fetch may have finished while its queued call is still waiting. onFetched() then handles
    // the result, and the timeout does nothing.
    if (!m_fetch || m_fetch->isFinished())
        return;
    m_fetch->disconnect(this);
    m_fetch->abort();
    const bool reached = m_fetch->result().reached;
    // Divided by 1000.0, not 1000, so that 1500 ms reads as 1.5 s.
    finishTry(QStringLiteral("no answer within %1 s").arg(m_tryTimeoutMs / 1000.0), false);
    // A shop that sends nothing for its home page is not asked anything else.
    if (m_step == Step::Home && !reached) {
        m_result.error = QStringLiteral("the shop did not answer");
        finishDetection();
        return;
    }
    // The steps are numbered in the order they are tried, so the next is one higher. After
    // SchemaOrg comes Done, where runStep() ends the run.
    m_step = Step(int(m_step) + 1);
    runStep();
}

void SourceDetection::onFetched()
{
    // A queued call can still arrive after abort(), or after a newer fetch has replaced the one
    // that sent it; these tests let it pass without effect.
    if (!m_running || !m_fetch || !m_fetch->isFinished())
        return;
    m_timer.stop();
    answerStep(m_fetch->result());
}

// Begins the current step. A step that sends a request returns after fetch() and continues in
// answerStep() or onTimeout(); one with nothing to ask records its try and calls runStep() again
// for the next.
void SourceDetection::runStep()
{
    switch (m_step) {
    case Step::Home:
        fetch(kHomeTry, QUrl(m_request.address));
        return;
    case Step::Shopify:
    case Step::WooCommerce:
    case Step::SchemaOrg: {
        const QString presetId = m_step == Step::Shopify ? kShopifyPreset
                                 : m_step == Step::WooCommerce ? kWooCommercePreset
                                                               : kSchemaOrgPreset;
        const QString what = m_step == Step::Shopify ? kShopifyTry
                             : m_step == Step::WooCommerce ? kWooCommerceTry
                                                           : kSchemaOrgTry;
        // For Shopify the currency found on the home page comes before the request's; the other
        // two presets take the request's.
        const QString currency = m_step == Step::Shopify && !m_home->currency.isEmpty() ? m_home->currency
                                                                                        : m_request.currency;
        // Set before fillPreset(), whose failure reports use this label and address. On success
        // fetch() replaces it with the address really asked.
        m_current = Try{what, QUrl(m_origin), {}, false};
        if (!fillPreset(presetId, currency)) {
            m_step = Step(int(m_step) + 1);
            runStep();
            return;
        }
        // fillPreset() has put the filled definition into m_result, so the probe asks the very
        // source that is kept if the answer is recognised.
        fetch(what, SourceAdapter::pageAddress(m_result.definition, probeKeywords(), m_result.definition.firstPage));
        return;
    }
    case Step::OpenSearch:
        if (!m_home->openSearch.isValid()) {
            // No request is sent, but the try is still announced and closed, so that the report
            // says why this step found nothing.
            m_current = Try{kOpenSearchTry, QUrl(m_request.address), {}, false};
            emit tryStarted(m_current.what, m_current.address);
            finishTry(QStringLiteral("the home page names none"), false);
            m_step = Step::SearchAction;
            runStep();
            return;
        }
        fetch(kOpenSearchTry, m_home->openSearch);
        return;
    // This step sends no request: the template from the home page is accepted as soon as a source
    // made from it passes the checks. The search page itself is not fetched.
    case Step::SearchAction: {
        m_current = Try{kSearchActionTry, QUrl(m_request.address), {}, false};
        emit tryStarted(m_current.what, m_current.address);
        if (m_home->searchTemplate.isEmpty()) {
            finishTry(QStringLiteral("the home page has none"), false);
        } else if (fillTemplate(m_home->searchTemplate, 1)) {
            finishTry(QStringLiteral("a search template: %1").arg(m_home->searchTemplate), true);
            return;
        } else {
            // fillTemplate() failed, and keepSource() has left the reason in m_current.answer.
            finishTry(m_current.answer, false);
        }
        m_step = Step::SchemaOrg;
        runStep();
        return;
    }
    case Step::Done:
        finishDetection();
        return;
    }
}

void SourceDetection::readHomePage(const HttpFetch::Result &fetched)
{
    static const QRegularExpression currencyCode(QStringLiteral("^[A-Z]{3}$"));
    const QByteArray utf8 = SourceReaders::toUtf8(fetched.body, fetched.contentType);
    const LibxmlPage::Document doc = LibxmlPage::parse(utf8, fetched.url);
    // Declared after the document, so that it is destroyed before the document it works on.
    const LibxmlPage::Context context = LibxmlPage::context(doc.get(), SourceReaders::kXPathOpLimit);
    xmlNode *root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root && context) {
        // XPath's string() takes the first matching node and is empty when there is none, so a
        // missing tag needs no test of its own.
        m_home->siteName = xpathText(context.get(), root, "string(//meta[@property='og:site_name']/@content)");
        if (m_home->siteName.isEmpty())
            m_home->siteName = xpathText(context.get(), root, "string(//title)");
        m_home->currency = xpathText(context.get(), root, "string(//meta[@property='og:price:currency']/@content)");
        // rel is a list of words: with blanks put around it, "Search" matches ' search ' while
        // "research" does not. translate() does the lower-casing, for which XPath 1.0 has no
        // function.
        const QString link = xpathText(
            context.get(), root,
            "string(//link[contains(concat(' ', translate(@rel, 'SEARCH', 'search'), ' '), ' search ')"
            " and translate(@type, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')"
            " = 'application/opensearchdescription+xml']/@href)");
        // Only a web address is asked: a page must not have a local file read.
        const QUrl description = fetched.url.resolved(QUrl(link));
        // An empty link would resolve to the home page's own address, so it is ruled out
        // separately.
        if (!link.isEmpty() && !SourceFile::originOf(description.toString()).isEmpty())
            m_home->openSearch = description;
        for (const QByteArray &script : xpathNodeTexts(context.get(), root, "//script[@type='application/ld+json']")) {
            QJsonParseError error;
            const QJsonDocument data = QJsonDocument::fromJson(script.trimmed(), &error);
            if (error.error != QJsonParseError::NoError)
                continue; // one broken script does not hide the others
            const QString found =
                searchActionTemplate(data.isArray() ? QJsonValue(data.array()) : QJsonValue(data.object()));
            if (!found.isEmpty()) {
                m_home->searchTemplate = absoluteTemplate(found, fetched.url);
                break;
            }
        }
    }
    // Also reached when the page did not parse, as it needs only the text. The currency ends as
    // three capitals or empty: "usd" fails this test, and captured(1) is empty when the script has
    // no match either.
    if (!currencyCode.match(m_home->currency).hasMatch()) {
        static const QRegularExpression active(
            QStringLiteral("Shopify\\.currency\\s*=\\s*\\{[^}]*\"active\"\\s*:\\s*\"([A-Z]{3})\""));
        m_home->currency = active.match(QString::fromUtf8(utf8)).captured(1);
    }
}

void SourceDetection::answerStep(const HttpFetch::Result &fetched)
{
    // A result that is not a page has its failure text as the answer and skips the reading in each
    // step, so it is not recognised.
    const bool page = fetched.kind == HttpFetch::Result::Kind::Page;
    QString answer = page ? QString() : HttpFetch::failureText(fetched);
    bool recognised = false;
    switch (m_step) {
    case Step::Home: {
        if (page) {
            answer = pageSummary(fetched);
            readHomePage(fetched);
            // A shop whose address sends it elsewhere ("shop.example" to "www.shop.example")
            // is asked where it lives.
            const QString movedTo = SourceFile::originOf(fetched.url.toString());
            // The presets are filled with m_origin from the next step on, so it has to change
            // before runStep() is called.
            if (!movedTo.isEmpty() && movedTo != m_origin) {
                answer += QStringLiteral(", at %1").arg(movedTo);
                m_origin = movedTo;
            }
        }
        // The home page settles no kind by itself, so its try closes as not recognised. A shop
        // that was reached but sent no usable page is still asked the later steps, with m_home
        // left empty.
        finishTry(answer, false);
        // Nothing else can answer where the home page could not be reached.
        if (!fetched.reached) {
            m_result.error = QStringLiteral("the shop could not be reached: %1").arg(answer);
            finishDetection();
            return;
        }
        m_step = Step::Shopify;
        runStep();
        return;
    }
    case Step::Shopify:
    case Step::WooCommerce:
        if (page) {
            if (const std::optional<QJsonDocument> json = jsonAnswer(fetched, &answer))
                recognised = m_step == Step::Shopify ? isShopifyAnswer(*json, &answer) : isStoreApiAnswer(*json, &answer);
        }
        break;
    case Step::OpenSearch:
        if (page) {
            const OpenSearchTemplate found = readOpenSearch(fetched.body);
            if (!found.problem.isEmpty()) {
                answer = found.problem;
            } else {
                // The description's name serves only where the home page gave none. It has to be
                // set before fillTemplate(), which takes the source's name and id from
                // sourceName().
                if (m_home->siteName.isEmpty())
                    m_home->siteName = found.shortName;
                const QString searchUrl = absoluteTemplate(found.searchUrl, fetched.url);
                answer = QStringLiteral("a search template: %1").arg(searchUrl);
                // Recognised means that a source made from the template passed the checks; the
                // search page is not asked. On a refusal the reason in m_current replaces the
                // answer.
                recognised = fillTemplate(searchUrl, found.firstPage);
                if (!recognised)
                    answer = m_current.answer;
            }
        }
        break;
    case Step::SchemaOrg:
        if (page) {
            // m_result already holds the filled preset from runStep(); the data found here only
            // decides whether it is kept.
            const QString data = schemaOrgData(SourceReaders::toUtf8(fetched.body, fetched.contentType));
            recognised = !data.isEmpty();
            answer = recognised ? QStringLiteral("schema.org data (%1)").arg(data)
                                : QStringLiteral("no schema.org data (%1)").arg(pageSummary(fetched));
        }
        break;
    case Step::SearchAction:
    case Step::Done:
        break;
    }
    finishTry(answer, recognised);
    // finishTry() has already ended the run and emitted the result, so no further step may begin.
    if (recognised)
        return;
    m_step = Step(int(m_step) + 1);
    runStep();
}

// Closes the open try and, when it was recognised, ends the whole run. m_step must still be the
// step that answered, because the kind is taken from it.
void SourceDetection::finishTry(const QString &answer, bool recognised)
{
    m_current.answer = answer;
    m_current.recognised = recognised;
    m_result.tries.append(m_current);
    emit tryFinished(m_current);
    if (!recognised)
        return;
    // Indexed by the step's number, so it has to follow the order of Step: index 3, the OpenSearch
    // step, gives Kind::OpenSearch. Home and Done have no kind.
    static const Kind kinds[] = {Kind::None, Kind::Shopify, Kind::WooCommerce, Kind::OpenSearch, Kind::SearchAction,
                                 Kind::SchemaOrg, Kind::None};
    m_result.kind = kinds[int(m_step)];
    finishDetection();
}

void SourceDetection::finishDetection()
{
    m_timer.stop();
    m_step = Step::Done;
    // A second call for the same run returns here, so finished is emitted once per run.
    if (!m_running)
        return;
    m_running = false;
    // A preset step stores its source before the shop has answered, so a run without a match has
    // to drop the last candidate.
    if (!m_result.recognised()) {
        m_result.source = QJsonObject();
        m_result.definition = SourceDefinition();
        m_result.id.clear();
    }
    emit finished(m_result);
}

// Checks the object by the rules for source files and makes it the result's source. On a refusal
// m_result stays as it was, and the reason goes into m_current.answer for the caller to hand to
// finishTry().
bool SourceDetection::keepSource(const QJsonObject &object, const QString &file)
{
    SourceDefinition definition;
    const SourceRefusal refusal = SourceFile::readObject(object, file, SourceCatalog::ruleChecker(), &definition);
    if (!refusal.isEmpty()) {
        m_current.answer = QStringLiteral("its source cannot be used: %1").arg(refusal.text());
        return false;
    }
    m_result.source = object;
    m_result.definition = definition;
    m_result.id = SourceCatalog::idFor(sourceName());
    // A name without a character usable in an id gives an empty one; the host then stands in.
    if (m_result.id.isEmpty())
        m_result.id = SourceCatalog::idFor(QUrl(m_origin).host());
    return true;
}

// On success the source is in m_result and the try is still to be announced, which fetch() does.
// On failure the try has been announced and closed here, so the caller only moves on to the next
// step.
bool SourceDetection::fillPreset(const QString &presetId, const QString &currency)
{
    for (const SourcePreset &preset : std::as_const(m_presets)) {
        if (preset.id != presetId)
            continue;
        QJsonObject object;
        SourceDefinition definition;
        const SourceRefusal refusal =
            SourceCatalog::fillPreset(preset, m_origin, sourceName(), currency, &object, &definition);
        if (!refusal.isEmpty()) {
            emit tryStarted(m_current.what, m_current.address);
            finishTry(QStringLiteral("its preset cannot be used: %1").arg(refusal.text()), false);
            return false;
        }
        if (keepSource(object, preset.file))
            return true;
        emit tryStarted(m_current.what, m_current.address);
        finishTry(m_current.answer, false);
        return false;
    }
    emit tryStarted(m_current.what, m_current.address);
    finishTry(QStringLiteral("no preset %1.json was found").arg(presetId), false);
    return false;
}

bool SourceDetection::fillTemplate(const QString &searchUrl, int firstPage)
{
    // A bare schema.org source serves when the preset is absent or refused; otherwise the preset's
    // object replaces it below and brings its other settings along.
    QJsonObject object{{QStringLiteral("format"), SourceDefinition::formatName(SourceDefinition::Format::SchemaOrg)}};
    QString file = QStringLiteral("detected.json");
    for (const SourcePreset &preset : std::as_const(m_presets)) {
        if (preset.id == kSchemaOrgPreset && preset.refusal.isEmpty()) {
            object = preset.object;
            file = preset.file;
        }
    }
    // insert() replaces a value the preset already has, so the found template and the shop's name
    // win over the preset's.
    object.insert(QStringLiteral("search_url"), searchUrl);
    object.insert(QStringLiteral("name"), sourceName());
    // The number matters only where {pageno} is filled in, and 1 is the default. A pageOffset of 0
    // with {startPage} therefore writes first_page 0.
    if (firstPage != 1 && searchUrl.contains(QLatin1String("{pageno}")))
        object.insert(QStringLiteral("first_page"), firstPage);
    // Without a requested currency, the one in the preset stays, if it has one.
    if (!m_request.currency.isEmpty())
        object.insert(QStringLiteral("currency"), m_request.currency);
    return keepSource(object, file);
}
