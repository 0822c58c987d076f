#pragma once

#include "search/searchrun.h"

#include <memory>

class ClockTimer;

// The services asked one after another, on the engine's adapters, in this thread. A search
// runs inside the engine's FindClicked and lets the event loop run between its steps, so
// Stop, the watchdog and the adapters' signals arrive nested.
//
// The watchdog gives each service the first-item allowance, and the next-item allowance
// after every offer placed; when it runs out the service is cancelled and the next one asked
// (iMall's case also marks the search as stopping). The whole allowance gives up on a service
// however often its offers come. When the last service of the row is given up on, or has
// returned, the search is stopped.
class SequentialRun : public SearchRun
{
    Q_OBJECT

public:
    explicit SequentialRun(const Setup &setup, QObject *parent = nullptr);
    ~SequentialRun() override;

    void run(const QString &terms, const QString &category) override;
    void cancel() override;
    void finish() override;
    bool watchdogsActive() const override;

    // The step of the service asked last.
    int SearchStep() const { return m_searchStep; }
    const ClockTimer &watchdog() const { return *m_watchdog; }

private:
    void watchdogFired();

    std::unique_ptr<ClockTimer> m_watchdog;
    std::unique_ptr<ClockTimer> m_allowance;
    QString m_category;
    int m_searchStep = 0;
    bool m_finished = false;
};
