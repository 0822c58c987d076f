// The bundled demo catalogue, read as data: its links must not send a user of the demo to
// somebody's real shop, and its partner offers must keep exercising the affiliate rules.
// Links of the demo's own shops are paths, served behind the demo's address.

#include "providers/virtualoutlet/vovendors.h"
#include "results/partnerconfig.h"
#include "results/partners.h"

#include <QFile>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <optional>
#include <utility>

namespace {

struct Line
{
    int number = 0;
    QString services;
    QString vendor;
    QString link;
};

QList<Line> catalogueLines()
{
    QList<Line> lines;
    QFile file(QStringLiteral(TEST_DATA_DIR "/../../demo/catalogue.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    const QStringList texts = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (int i = 0; i < texts.size(); ++i) {
        const QStringList fields = texts.at(i).split(QLatin1Char('\t'));
        if (texts.at(i).startsWith(QLatin1Char('#')) || fields.size() != 7)
            continue;
        QString link = fields.at(6).trimmed();
        if (link.startsWith(QLatin1Char('/')))
            link.prepend(QStringLiteral("http://127.0.0.1:18082"));
        lines.append({i + 1, fields.at(1).trimmed(), fields.at(2).trimmed(), link});
    }
    return lines;
}

QString hostOf(const QString &link)
{
    return QUrl(link).host();
}

// The store link as the services hand it on: percent-encoded after the scheme, BottomDollar
// keeping '-' and '_', the others only '.'.
QString deliveredLink(const Line &line)
{
    const bool bottomDollarOnly = line.services.contains(QLatin1Char('B'))
            && !line.services.contains(QLatin1Char('V')) && !line.services.contains(QLatin1Char('S'));
    const QByteArray encodeAlso = bottomDollarOnly ? "~" : "-_~";
    const QString rest = line.link.mid(QStringLiteral("http://").size());
    return QStringLiteral("http://") + QString::fromLatin1(QUrl::toPercentEncoding(rest, {}, encodeAlso));
}

// The partner whose rule decides the offer's vendor link, if any.
std::optional<Partner> partnerTaking(const Line &line, QString *itemLink = nullptr)
{
    QString vendor = line.vendor;
    QString vendorUrl = QStringLiteral("(the store's own)");
    QString url = deliveredLink(line);
    Partners::applyPartnerRules(vendor, vendorUrl, url);
    if (itemLink)
        *itemLink = url;
    for (int p = 0; p <= int(Partner::A1Books); ++p) {
        if (vendorUrl == PartnerConfig::vendorLink(Partner(p)))
            return Partner(p);
    }
    return std::nullopt;
}

bool onReservedDomain(const QString &host)
{
    return host.endsWith(QStringLiteral(".example")) || host.endsWith(QStringLiteral(".test"))
            || host == QStringLiteral("127.0.0.1");
}

} // namespace

class TestDemoCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void linksStayOnReservedDomainsOrGoToPartners();
    void virtualOutletKnowsNoInventedShop();
    void everyPartnerRuleRewritesAnOffer();

private:
    QList<Line> m_lines;
};

void TestDemoCatalogue::initTestCase()
{
    m_lines = catalogueLines();
    QVERIFY(m_lines.size() > 200);
}

void TestDemoCatalogue::linksStayOnReservedDomainsOrGoToPartners()
{
    for (const Line &line : std::as_const(m_lines)) {
        const QString host = hostOf(line.link);
        if (onReservedDomain(host))
            continue;
        QVERIFY2(partnerTaking(line).has_value(),
                 qPrintable(QStringLiteral("line %1: %2 links to %3").arg(line.number).arg(line.vendor, host)));
    }
}

void TestDemoCatalogue::virtualOutletKnowsNoInventedShop()
{
    // A name in one of VirtualOutlet's store tables gets that store's real home page as its
    // vendor link; only a partner rule replaces it afterwards.
    const VoLayout layouts[] = {VoLayout::Product, VoLayout::Books,    VoLayout::Music,
                                VoLayout::Wine,    VoLayout::Fragrance, VoLayout::GreetingCard};
    for (const Line &line : std::as_const(m_lines)) {
        if (partnerTaking(line))
            continue;
        const QByteArray host = hostOf(line.link).toLatin1();
        for (const VoLayout layout : layouts) {
            QByteArray vendor = line.vendor.toLatin1();
            const QByteArray page = VoVendors::vendorPage(layout, vendor, "http://" + host + "%2Fitem");
            const QString where = QStringLiteral("line %1, %2: ").arg(line.number).arg(line.vendor);
            QCOMPARE(where + QString::fromLatin1(page), where + QStringLiteral("HTTP://") + QString::fromLatin1(host));
        }
    }
}

void TestDemoCatalogue::everyPartnerRuleRewritesAnOffer()
{
    QSet<int> rewritten;
    for (const Line &line : std::as_const(m_lines)) {
        QString itemLink;
        const std::optional<Partner> partner = partnerTaking(line, &itemLink);
        if (partner && itemLink != deliveredLink(line))
            rewritten.insert(int(*partner));
    }
    for (int p = 0; p <= int(Partner::A1Books); ++p)
        QVERIFY2(rewritten.contains(p), qPrintable(PartnerConfig::vendorLink(Partner(p))));
}

QTEST_GUILESS_MAIN(TestDemoCatalogue)
#include "tst_democatalogue.moc"
