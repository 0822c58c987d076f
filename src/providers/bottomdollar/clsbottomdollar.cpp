#include "providers/bottomdollar/clsbottomdollar.h"

#include "providers/bottomdollar/bdparser.h"
#include "providers/pagetext.h"
#include "net/socketcontrol.h"
#include "text/ansicodec.h"

namespace {

struct CategoryWord
{
    const char *category;
    const char *word;
};

// BottomDollar's own category words; every other category is searched as "General".
constexpr CategoryWord kCategories[] = {
    {"Books", "Books"},
    {"Magazines", "Magazines"},
    {"Computer Software", "Software"},
    {"Computer Hardware", "Hardware"},
    {"Music", "CDs"},
    {"Movies", "Videos"},
    {"Sporting Goods", "Sports"},
    {"Toys", "Toys"},
};
constexpr const char *kGeneralWord = "General";

constexpr int kEnginePort = 80;

const QString kContactingStatus = QStringLiteral("Contacting Internet...");

const QByteArray kDiscoveryRequest = QByteArrayLiteral("GET /fastsearch?Type=Search&SearchFor=QIP\r\n");
const QByteArray kSearchPath = QByteArrayLiteral(
    "/fastsearch?Type=Search&WebSite=BottomDollar&Template=BottomDollar&Category=");
const QByteArray kQueryField = QByteArrayLiteral("&SearchFor=");

QByteArray requestPath(const QByteArray &word, const QByteArray &terms)
{
    return kSearchPath + word + kQueryField + terms;
}

const QByteArray kServerLink = QByteArrayLiteral("<a href=");
const QByteArray kSlash = QByteArrayLiteral("/");
const char kPortSeparator = ':';
// The host starts after the "//" of the link's scheme; the "/" that ends it is looked
// for from two characters into the host.
constexpr int kSchemeSlashes = 2;
constexpr int kHostEndSearchOffset = 2;

// The leading digits of a text, as a port number; 0 when there are none.
int leadingNumber(const QByteArray &text)
{
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || value > 65535)
            break;
        value = value * 10 + (c - '0');
    }
    return value > 65535 ? 0 : value;
}

} // namespace

clsBottomDollar::clsBottomDollar(QObject *parent)
    : SearchAdapter(kServiceName, parent)
{
}

void clsBottomDollar::RunSearch()
{
    const CategoryWord *row = findCategoryRow(kCategories, m_category);
    const QByteArray word(row ? row->word : kGeneralWord);
    m_category = QLatin1String(word);
    const QByteArray terms = takeTrimmedTerms();
    yield();

    const QString server = FindServer();
    if (server.trimmed().isEmpty()) {
        finishSearch();
        return;
    }
    m_searchServer = Ansi::fromUnicode(server);
    if (!m_cancelled) {
        QByteArray pageText;
        int parsePos = 1;
        FetchPage(server, requestPath(word, terms), pageText, parsePos);
    }
    finishSearch();
}

QString clsBottomDollar::FindServer()
{
    emit StatusUpdate(kContactingStatus);
    // The engine server is always asked on its own port, whatever the last search used.
    Inet->setRemotePort(kEnginePort);
    if (!sendRequest(m_host, kDiscoveryRequest, true))
        return QString();
    QByteArray page;
    receiveWhole(page);
    if (m_cancelled)
        return QString();

    using PageText::find;
    const int link = find(page, kServerLink);
    const int slash = link ? find(page, kSlash, link) : 0;
    const int start = slash + kSchemeSlashes;
    const int end = slash ? find(page, kSlash, start + kHostEndSearchOffset) : 0;
    if (!end) {
        // The engine server's page names no search server: say so in the report.
        notePageEnd(PageEnd::NotUnderstood, page.size());
        return QString();
    }
    QByteArray host = PageText::mid(page, start, end);

    const qsizetype colon = host.indexOf(kPortSeparator);
    if (colon >= 0) {
        Inet->setRemotePort(leadingNumber(host.mid(colon + 1)));
        host.truncate(colon);
    }
    yield();
    return Ansi::toUnicode(host);
}

void clsBottomDollar::parsePage(QByteArray &pageText, int &parsePos)
{
    BottomDollar::ParseNextItem(parsePos, pageText, m_searchServer, m_parse, m_sink);
}
