#pragma once

// The cartolan-demo-shops program on five free ports in a row, for tests that go through the
// demo as a user would. Never on the demo's fixed ports: tests run side by side.

#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QTcpServer>

#include <memory>
#include <vector>

class DemoShops
{
public:
    enum Shop { Engine, Search, Outlet, Find, Mall, ShopCount };

    ~DemoShops()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

    static QString program() { return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-demo-shops"); }

    // False, with what the program said in output, when no attempt got all five ports.
    bool start(QString *output)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const quint16 base = freeBasePort();
            if (base == 0)
                continue;
            m_process.start(program(), {QStringLiteral("--base-port"), QString::number(base)});
            QByteArray printed;
            if (m_process.waitForStarted(kWaitMs)) {
                while (printed.count("listening on") < ShopCount && m_process.waitForReadyRead(kWaitMs))
                    printed += m_process.readAllStandardOutput();
            }
            *output = QString::fromLocal8Bit(printed + m_process.readAllStandardError());
            if (printed.count("listening on") == ShopCount) {
                m_base = base;
                return true;
            }
            // A port taken in the meantime: try elsewhere.
            m_process.kill();
            m_process.waitForFinished();
        }
        return false;
    }

    quint16 port(Shop shop) const { return quint16(m_base + shop); }
    // "127.0.0.1:port", the form of a host setting.
    QString host(Shop shop) const { return QStringLiteral("127.0.0.1:%1").arg(port(shop)); }

private:
    static constexpr int kWaitMs = 5000;

    // Below the ephemeral range, where the connections of tests running beside this one
    // take their local ports.
    static quint16 freeBasePort()
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto base = quint16(10000 + QRandomGenerator::global()->bounded(22000));
            std::vector<std::unique_ptr<QTcpServer>> held;
            for (int i = 0; i < ShopCount; ++i) {
                auto server = std::make_unique<QTcpServer>();
                if (!server->listen(QHostAddress::LocalHost, quint16(base + i)))
                    break;
                held.push_back(std::move(server));
            }
            if (held.size() == ShopCount)
                return base;
        }
        return 0;
    }

    QProcess m_process;
    quint16 m_base = 0;
};
