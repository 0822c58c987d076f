#pragma once

// For the start-up benchmark: once the first window has painted and the program has
// reached its event loop, report the resident memory on standard error and end. When the
// starter put its monotonic clock (in nanoseconds) in CARTOLAN_REPORT_STARTUP, the time from
// then to this moment is reported too: start-up without the program's exit.
// Header-only, so the benchmark's minimal window reports the same way without linking
// Cartolan.

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

class StartupReport : public QObject
{
public:
    // Made before the window shows, so that its first paint is seen.
    explicit StartupReport(QWidget *window)
        : m_window(window)
    {
        qApp->installEventFilter(this);
    }

    // Reports at the first turn of the event loop after the window's first paint.
    void quitWhenPainted()
    {
        m_waiting = true;
        if (m_painted)
            reportSoon();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_painted && event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window) {
            m_painted = true;
            if (m_waiting)
                reportSoon();
        }
        return false;
    }

private:
    void reportSoon()
    {
        qApp->removeEventFilter(this);
        QTimer::singleShot(0, qApp, [] {
            QByteArray rss = "0";
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : status.readAll().split('\n')) {
                    if (line.startsWith("VmRSS:"))
                        rss = line.mid(6).trimmed().split(' ').value(0);
                }
            }
            const qint64 startedNs = qEnvironmentVariable("CARTOLAN_REPORT_STARTUP").toLongLong();
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
            const double ms = startedNs > 1 ? double(nowNs - startedNs) / 1e6 : 0.0;
            std::fprintf(stderr, "painted rss_kb=%s ms=%.2f\n", rss.constData(), ms);
            QCoreApplication::quit();
        });
    }

    QPointer<QWidget> m_window;
    bool m_painted = false;
    bool m_waiting = false;
};
