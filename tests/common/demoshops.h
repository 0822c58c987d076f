#pragma once

// The cartolan-demo-shops program on eight free ports in a row (the four services' five
// servers, then the Shopify, WooCommerce and schema.org web shops, in --base-port order), for
// tests that go through the demo as a user or a script would. Never on the demo's fixed ports:
// tests run side by side.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <memory>
#include <vector>

class DemoShops
{
public:
    enum Shop { Engine, Search, Outlet, Find, Mall, Shopify, WooCommerce, SchemaOrg, ShopCount };

    ~DemoShops() { stop(); }

    static QString program() { return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-demo-shops"); }

    // Starts the shops with these further options (a catalogue, a date, a request timeout).
    // The first start takes free ports; a later one keeps them, since the links of offers a
    // test has kept name them. False, with what the program said in output(), when no
    // attempt got all eight ports.
    bool start(const QStringList &options = {})
    {
        stop();
        for (int attempt = 0; attempt < 10; ++attempt) {
            const quint16 base = m_started ? m_base : freeBasePort();
            if (base != 0 && startOn(base, options)) {
                m_base = base;
                m_started = true;
                return true;
            }
            stop();
            if (m_started)
                return false;
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Starts a second copy on the ports in use, which must refuse them; its output and exit
    // code then show how.
    bool startSecondCopy(QProcess &second, QString *output) const
    {
        return startProcess(second, m_base, {}, output);
    }

    quint16 base() const { return m_base; }
    quint16 port(Shop shop) const { return quint16(m_base + shop); }
    // "127.0.0.1:port", the form of a host setting.
    QString host(Shop shop) const { return QStringLiteral("127.0.0.1:%1").arg(port(shop)); }
    // "http://127.0.0.1:port", a web shop's origin.
    QString origin(Shop shop) const { return QStringLiteral("http://") + host(shop); }
    QString output() const { return m_output; }

    // The given environment with every service pointed at the shops.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("CARTOLAN_BOTTOMDOLLAR_HOST"), host(Engine));
        env.insert(QStringLiteral("CARTOLAN_VIRTUALOUTLET_HOST"), host(Outlet));
        env.insert(QStringLiteral("CARTOLAN_SHOPFIND_HOST"), host(Find));
        env.insert(QStringLiteral("CARTOLAN_IMALL_HOST"), host(Mall));
        return env;
    }

private:
    static constexpr int kWaitMs = 30000;

    bool startOn(quint16 base, const QStringList &options)
    {
        return startProcess(m_process, base, options, &m_output);
    }

    static bool startProcess(QProcess &process, quint16 base, const QStringList &options, QString *output)
    {
        process.start(program(), QStringList{QStringLiteral("--base-port"), QString::number(base)} + options);
        QByteArray printed;
        if (process.waitForStarted(kWaitMs)) {
            while (printed.count("listening on") < ShopCount && process.waitForReadyRead(kWaitMs))
                printed += process.readAllStandardOutput();
        }
        *output = QString::fromLocal8Bit(printed + process.readAllStandardError());
        return printed.count("listening on") == ShopCount;
    }

    // Below the ephemeral range, where the connections of tests running beside this one
    // take their local ports, and away from the demo's own fixed ports.
    static quint16 freeBasePort()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto base = quint16(10000 + QRandomGenerator::global()->bounded(22000));
            if (base + ShopCount > 18000 && base <= 18100)
                continue;
            std::vector<std::unique_ptr<QTcpServer>> held;
            for (int i = 0; i < ShopCount; ++i) {
                auto server = std::make_unique<QTcpServer>();
                if (!server->listen(QHostAddress::LocalHost, quint16(base + i)))
                    break;
                held.push_back(std::move(server));
            }
            if (int(held.size()) == ShopCount)
                return base;
        }
        return 0;
    }

    QProcess m_process;
    quint16 m_base = 0;
    bool m_started = false;
    QString m_output;
};
