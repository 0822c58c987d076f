#pragma once

// Simulated time for the search's watchdogs, allowances and report, after KeePassXC's
// MockClock: time stands still until a test (or a fake service, as it "waits") moves it on,
// and every timer that falls due on the way fires then, in order of its due time. A busy
// machine can change nothing in such a test.

#include "search/clock.h"

#include <QCoreApplication>
#include <QList>
#include <QThread>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class MockClock;

class MockTimer : public ClockTimer
{
public:
    MockTimer(MockClock *clock, bool singleShot);
    ~MockTimer() override;

    void start(int ms) override;
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }

private:
    friend class MockClock;
    MockClock *m_clock;
    bool m_singleShot;
    bool m_active = false;
    int m_interval = 0;
    qint64 m_due = 0;
    quint64 m_order = 0; // among timers due at the same time, the one started first fires first
};

class MockClock : public QObject, public Clock
{
public:
    qint64 msecsSinceStart() const override { return m_now.load(); }
    std::unique_ptr<ClockTimer> createTimer(bool singleShot) override
    {
        return std::make_unique<MockTimer>(this, singleShot);
    }

    // Moves time on by ms. From another thread (a service asked at once, in its lane) the
    // move is queued to the clock's thread, where the timers live.
    void advance(qint64 ms)
    {
        if (QThread::currentThread() != thread()) {
            QMetaObject::invokeMethod(this, [this, ms] { advance(ms); }, Qt::QueuedConnection);
            return;
        }
        const qint64 target = m_now.load() + ms;
        while (MockTimer *next = nextDue(target)) {
            m_now.store(qMax(m_now.load(), next->m_due));
            if (next->m_singleShot)
                next->m_active = false;
            else
                next->start(next->m_interval);
            emit next->timeout();
        }
        if (m_now.load() < target)
            m_now.store(target);
    }

    // Moves time on to the first timer due, firing it (and any due with it); false when no
    // timer is running, so nothing would ever happen.
    bool advanceToNext()
    {
        MockTimer *next = nextDue(std::numeric_limits<qint64>::max());
        if (!next)
            return false;
        advance(qMax<qint64>(0, next->m_due - m_now.load()));
        return true;
    }

    // Time passes with nothing handled; what fell due fires at the next advance.
    void sleep(int ms) override { m_now += qMax(ms, 0); }

    // Calls f once ms of simulated time have passed.
    void singleShot(int ms, std::function<void()> f)
    {
        auto timer = createTimer(true);
        QObject::connect(timer.get(), &ClockTimer::timeout, this, std::move(f));
        timer->start(ms);
        m_oneShots.push_back(std::move(timer));
    }

private:
    friend class MockTimer;

    MockTimer *nextDue(qint64 target) const
    {
        MockTimer *next = nullptr;
        for (MockTimer *t : m_timers) {
            if (!t->m_active || t->m_due > target)
                continue;
            if (!next || t->m_due < next->m_due || (t->m_due == next->m_due && t->m_order < next->m_order))
                next = t;
        }
        return next;
    }

    std::atomic<qint64> m_now{0};
    quint64 m_starts = 0;
    QList<MockTimer *> m_timers;
    std::vector<std::unique_ptr<ClockTimer>> m_oneShots;
};

inline MockTimer::MockTimer(MockClock *clock, bool singleShot)
    : m_clock(clock)
    , m_singleShot(singleShot)
{
    m_clock->m_timers.append(this);
}

inline MockTimer::~MockTimer()
{
    m_clock->m_timers.removeOne(this);
}

inline void MockTimer::start(int ms)
{
    m_interval = ms;
    m_active = true;
    // A repeating timer of no interval still lets time move on.
    m_due = m_clock->msecsSinceStart() + qMax(ms, m_singleShot ? 0 : 1);
    m_order = ++m_clock->m_starts;
}
