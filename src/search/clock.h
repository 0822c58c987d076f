#pragma once

#include <QObject>

#include <memory>

// A timer of a Clock: the watchdogs and the whole allowances of a search are these, so that a
// test can run them on simulated time. It fires on the thread that made it.
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
    // Starts again with the last interval.
    void restart() { start(interval()); }

signals:
    void timeout();
};

// Where a search reads the time and gets its timers. The system clock is the real one; tests
// put a simulated one in its place (tests/common/mockclock.h), which moves only when told.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds from a fixed start, never going back.
    virtual qint64 msecsSinceStart() const = 0;
    // A stopped timer; a repeating one fires every interval until stopped.
    virtual std::unique_ptr<ClockTimer> createTimer(bool singleShot) = 0;
    // Blocks this thread for ms: no event, no timer is handled meanwhile.
    virtual void sleep(int ms) = 0;

    static Clock *system();
};
