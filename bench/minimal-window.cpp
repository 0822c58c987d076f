// The yardstick for Cartolan's start-up: the smallest Qt Widgets window, started the same
// way and reporting the same two figures once it has painted.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.resize(560, 323);
    window.show();
    QTimer::singleShot(0, &app, [] {
        QFile status(QStringLiteral("/proc/self/status"));
        QByteArray rss = "0";
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    rss = line.mid(6).trimmed().split(' ').value(0);
            }
        }
        std::fprintf(stderr, "painted rss_kb=%s\n", rss.constData());
        QCoreApplication::quit();
    });
    return app.exec();
}
