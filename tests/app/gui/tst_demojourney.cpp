// The whole journey of a new user, in the window against the real demo shops: search Toys
// for "red truck", double-click the first offer, and land on a page about it. The browser is
// played by the test: the link opener records the link, and the test follows it over HTTP
// the way a browser would, redirects included.

// Mouse input goes through the window, as the platform's would: two clicks make a double-click.
#define QTEST_QPA_MOUSE_HANDLING

#include "common/demoshops.h"
#include "search/fakeadapter.h"

#include "app/frmmain.h"
#include "gui/linkopener.h"
#include "results/resultlist.h"
#include "search/dialer.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QTreeView>

namespace {

constexpr int kWaitMs = 5000;
constexpr int kSearchMs = 60000;
// The click-through's redirect, then a service's click counter at most.
constexpr int kMaxRedirects = 3;

struct HostVariable
{
    const char *name;
    DemoShops::Shop shop;
};
const HostVariable kHostVariables[] = {
    {"CARTOLAN_BOTTOMDOLLAR_HOST", DemoShops::Engine},
    {"CARTOLAN_VIRTUALOUTLET_HOST", DemoShops::Outlet},
    {"CARTOLAN_SHOPFIND_HOST", DemoShops::Find},
    {"CARTOLAN_IMALL_HOST", DemoShops::Mall},
};
const char kClickThroughVariable[] = "CARTOLAN_CLICKTHROUGH";

struct HttpAnswer
{
    QByteArray statusLine;
    QByteArray location;
    QByteArray body;
};

// One request as a browser sends it; the demo shops answer HTTP/1.0 and close.
HttpAnswer httpGet(const QUrl &url)
{
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    if (!socket.waitForConnected(kWaitMs))
        return {};
    socket.write("GET " + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.0\r\nHost: "
                 + url.authority().toLatin1() + "\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(kWaitMs))
        answer += socket.readAll();
    answer += socket.readAll();

    HttpAnswer http;
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> head = answer.left(headEnd).split('\n');
    http.statusLine = head.first().trimmed();
    for (const QByteArray &line : head) {
        if (line.startsWith("Location: "))
            http.location = line.mid(10).trimmed();
    }
    http.body = headEnd < 0 ? QByteArray() : answer.mid(headEnd + 4);
    return http;
}

} // namespace

class TestDemoJourney : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(DemoShops::program()), qPrintable(DemoShops::program()));
        QVERIFY2(m_shops.start(), qPrintable(m_shops.output()));
        // The window's services and its click-through all lead to the demo shops on their
        // free ports, as the build's defaults lead to them on the fixed ones.
        for (const HostVariable &variable : kHostVariables)
            qputenv(variable.name, m_shops.host(variable.shop).toLatin1());
        qputenv(kClickThroughVariable,
                "http://" + m_shops.host(DemoShops::Outlet).toLatin1() + "/cgi-bin/redirect.cgi?goto=");
    }

    void cleanupTestCase()
    {
        for (const auto &variable : kHostVariables)
            qunsetenv(variable.name);
        qunsetenv(kClickThroughVariable);
    }

    void doubleClickedOfferOpensItsPage()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        QList<QUrl> opened;
        setWebLinkOpener([&opened](const QUrl &url) {
            opened << url;
            return true;
        });
        const auto restoreOpener = qScopeGuard([] { setWebLinkOpener(nullptr); });
        w.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));

        const MainLayout::Controls &c = w.controlsForTesting();
        c.cmbCategories->setCurrentIndex(c.cmbCategories->findText(QStringLiteral("Toys")));
        QCOMPARE(c.cmbCategories->currentText(), QStringLiteral("Toys"));
        c.cmbSearchTerms->setFocus();
        QTest::keyClicks(c.cmbSearchTerms->lineEdit(), QStringLiteral("red truck"));
        QTest::mouseClick(c.cmdFind, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(c.cmdFind->isEnabled() && !c.cmdStop->isEnabled(), kSearchMs);
        QVERIFY(prompts.messages.isEmpty());
        const ResultList &list = *w.results();
        QVERIFY(list.rowCount() > 1);
        const ResultRow first = list.row(0);
        QVERIFY2(first.text.contains(QStringLiteral("Red"), Qt::CaseInsensitive), qPrintable(first.text));

        const QRect rowRect = w.resultView()->visualRect(w.resultView()->model()->index(0, 0));
        QTest::mouseDClick(w.resultView()->viewport(), Qt::LeftButton, {}, rowRect.center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), QUrl(first.key));
        QVERIFY2(first.key.startsWith(qEnvironmentVariable(kClickThroughVariable)), qPrintable(first.key));

        // The browser's part. Services that append a part of the description to the name
        // ("Name: description") keep the name before it.
        const QString name = first.text.section(QStringLiteral(": "), 0, 0).toHtmlEscaped();
        QString where;
        const QByteArray itemPage = landingPage(opened.first(), &where);
        QVERIFY2(QString::fromLatin1(itemPage).contains(QStringLiteral("<H1>") + name + QStringLiteral("</H1>"),
                                                         Qt::CaseInsensitive),
                 qPrintable(name + QStringLiteral(" on ") + where + QStringLiteral(":\n") + QString::fromLatin1(itemPage)));
        QVERIFY(itemPage.contains("demo offer"));

        // Go to Vendor lands on a page about the vendor.
        w.selectRow(0);
        w.findChild<QAction *>(QStringLiteral("mnuIOpenVPage"))->trigger();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last(), QUrl(first.tag));
        const QByteArray vendorPage = landingPage(opened.last(), &where);
        QVERIFY2(vendorPage.contains("<H1>" + first.vendor.toHtmlEscaped().toLatin1()),
                 qPrintable(first.vendor + QStringLiteral(" on ") + where));
    }

private:
    // Follows the click-through's redirect and any service counter's after it, never away
    // from this machine, to a page that answers 200; empty when none does.
    QByteArray landingPage(QUrl url, QString *where)
    {
        HttpAnswer page = httpGet(url);
        for (int hop = 0; hop < kMaxRedirects && page.statusLine.contains(" 302 "); ++hop) {
            url = url.resolved(QUrl::fromEncoded(page.location));
            if (url.host() != QStringLiteral("127.0.0.1"))
                return {};
            page = httpGet(url);
        }
        *where = url.toString();
        return page.statusLine == "HTTP/1.0 200 OK" ? page.body : QByteArray();
    }

    DemoShops m_shops;
};

QTEST_MAIN(TestDemoJourney)
#include "tst_demojourney.moc"
