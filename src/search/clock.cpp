/*
 * Implements Clock on Qt's event-loop timers, elapsed timer and thread sleep, with one instance
 * shared by the whole process.
 */
#include "search/clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

class SystemTimer : public ClockTimer
{
public:
    explicit SystemTimer(bool singleShot)
    {
        m_timer.setSingleShot(singleShot);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

class SystemClock : public Clock
{
public:
    // Started here because elapsed() on a QElapsedTimer never started is undefined.
    SystemClock() { m_start.start(); }
    qint64 msecsSinceStart() const override { return m_start.elapsed(); }
    std::unique_ptr<ClockTimer> createTimer(bool singleShot) override
    {
        return std::make_unique<SystemTimer>(singleShot);
    }
    void sleep(int ms) override
    {
        // Cast to unsigned long, -1 would become an enormous pause; zero or less returns at once.
        if (ms > 0)
            QThread::msleep(static_cast<unsigned long>(ms));
    }

private:
    QElapsedTimer m_start;
};

} // namespace

Clock *Clock::system()
{
    // Built on the first call and owned here, so callers must not delete it.
    static SystemClock clock;
    return &clock;
}
