#pragma once

// For the start-up benchmark: once the first window has painted and the program has
// reached its event loop, report the resident memory on standard error and end.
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
            std::fprintf(stderr, "painted rss_kb=%s\n", rss.constData());
            QCoreApplication::quit();
        });
    }

    QPointer<QWidget> m_window;
    bool m_painted = false;
    bool m_waiting = false;
};
