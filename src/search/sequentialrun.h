#pragma once

#include "search/searchrun.h"

#include <memory>
#include <vector>

class ClockTimer;

// The rows asked one after another, in this thread: the services on the engine's adapters, a
// source on an adapter the run makes when it comes to it. A search runs inside the engine's
// FindClicked and lets the event loop run between its steps, so Stop, the watchdog and the
// adapters' signals arrive nested.
//
// The watchdog gives each row the first-item allowance, and the next-item allowance after
// every offer placed; when it runs out the row is cancelled and the next one asked (a row
// that stops the search when given up on as the last, iMall, also marks the search as
// stopping). The whole allowance gives up on a row however often its offers come. When the
// last row is given up on, or has returned, the search is stopped.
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

    // The place of the row asked last; -1 before the first.
    int currentRow() const { return m_current; }
    // The step of the service asked last; 0 before the first, and while a source is asked.
    int SearchStep() const { return m_current < 0 ? 0 : m_setup.rows.at(m_current).step; }
    const ClockTimer &watchdog() const { return *m_watchdog; }

private:
    void watchdogFired();
    // The row's adapter: the engine's for a service, one made now for a source.
    SearchAdapter *adapterFor(int row);
    void listenTo(int row, SearchAdapter *adapter);

    std::unique_ptr<ClockTimer> m_watchdog;
    std::unique_ptr<ClockTimer> m_allowance;
    // The adapters made for this search (the sources'), kept until the run goes: the report
    // may read one of them when the search is stopped while it runs.
    std::vector<std::unique_ptr<SearchAdapter>> m_made;
    // By row; nullptr until asked.
    QList<SearchAdapter *> m_asked;
    int m_current = -1;
    bool m_finished = false;
};
