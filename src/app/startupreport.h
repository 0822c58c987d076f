#pragma once

// For the start-up benchmark: once the first window has painted, report the resident memory
// on standard error and end. Header-only, so the benchmark's minimal window reports the same
// way without linking Cartolan.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

inline void reportStartupAndQuit()
{
    QTimer::singleShot(0, qApp, [] {
        QByteArray rss = "0";
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    rss = line.mid(6).trimmed().split(' ').value(0);
            }
        }
        std::fprintf(stderr, "painted rss_kb=%s\n", rss.constData());
        QCoreApplication::quit();
    });
}
