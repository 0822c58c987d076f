#pragma once

// The demo shops as their own program on five free ports in a row (never the fixed demo
// ports), selling a test's catalogue at a given day's prices; and the environment that
// points Cartolan's services at them.

#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>

#include <memory>
#include <vector>

class DemoShopsProcess
{
public:
    static constexpr int kShopCount = 5;

    explicit DemoShopsProcess(const QString &catalogue)
        : m_catalogue(catalogue)
    {
    }
    ~DemoShopsProcess() { stop(); }

    static QString program() { return qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan-demo-shops"); }

    // Starts the shops on the ports used before, or on new free ones the first time.
    bool start(const QString &date)
    {
        stop();
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (m_base == 0)
                m_base = freeBasePort();
            if (m_base != 0 && startOn(m_base, date))
                return true;
            stop();
            // Ports of an earlier start may be held by a straggler: the links would change
            // with them, so only a first start moves on.
            if (m_started)
                return false;
            m_base = 0;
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

    // The caller's environment with every service pointed at the shops.
    QProcessEnvironment environment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) const
    {
        env.insert(QStringLiteral("CARTOLAN_BOTTOMDOLLAR_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base));
        env.insert(QStringLiteral("CARTOLAN_VIRTUALOUTLET_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base + 2));
        env.insert(QStringLiteral("CARTOLAN_SHOPFIND_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base + 3));
        env.insert(QStringLiteral("CARTOLAN_IMALL_HOST"), QStringLiteral("127.0.0.1:%1").arg(m_base + 4));
        return env;
    }

    QString output() const { return m_output; }

private:
    static quint16 freeBasePort()
    {
        // Below the ephemeral range, where the connections of other tests take their ports.
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto base = quint16(10000 + QRandomGenerator::global()->bounded(22000));
            if (base >= 18000 && base <= 18100)
                continue;
            std::vector<std::unique_ptr<QTcpServer>> held;
            for (int i = 0; i < kShopCount; ++i) {
                auto server = std::make_unique<QTcpServer>();
                if (!server->listen(QHostAddress::LocalHost, quint16(base + i)))
                    break;
                held.push_back(std::move(server));
            }
            if (held.size() == kShopCount)
                return base;
        }
        return 0;
    }

    bool startOn(quint16 base, const QString &date)
    {
        QStringList arguments = {QStringLiteral("--base-port"), QString::number(base), QStringLiteral("--catalogue"),
                                 m_catalogue};
        if (!date.isEmpty())
            arguments << QStringLiteral("--date") << date;
        m_process.start(program(), arguments);
        if (!m_process.waitForStarted(30000))
            return false;
        QByteArray printed;
        while (printed.count("listening on") < kShopCount && m_process.waitForReadyRead(30000))
            printed += m_process.readAllStandardOutput();
        m_output = QString::fromLocal8Bit(printed + m_process.readAllStandardError());
        m_started = printed.count("listening on") == kShopCount;
        return m_started;
    }

    QString m_catalogue;
    QProcess m_process;
    quint16 m_base = 0;
    bool m_started = false;
    QString m_output;
};
