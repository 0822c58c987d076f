#pragma once

// Simulated time for a whole search through the real adapters against FaultServers. The
// search runs inside FindClicked, so the test cannot move the clock from its own body: this
// driver looks in from the event loop the search keeps running and moves the MockClock on to
// its next timer only once the outcome is settled: every service being asked is held by its
// server on purpose (silent, never closing, trickling between two pieces), the client has
// read all that was written, and the test's own condition holds (e.g. every offer of a
// never-closing page is in the list). After each move it waits for a sign of its effect (a
// service ended, or a server wrote) before it looks again, so one due time is never taken
// twice. How soon it looks is a matter of speed only: on a busy machine it looks later, and
// the same things happen at the same simulated times.

#include "common/faultserver.h"
#include "common/mockclock.h"

#include "results/resultlist.h"
#include "search/searchengine.h"
#include "search/sequentialrun.h"

#include <QSet>
#include <QTimer>

#include <functional>

class FaultTimeDriver : public QObject
{
public:
    // settled(step): whether the service of that step, while asked, waits for nothing but time.
    // The search's rows are known by their places; the driver hands on their services' steps.
    FaultTimeDriver(MockClock &clock, SearchEngine &engine, QList<const FaultServer *> servers,
                    std::function<bool(int step)> settled)
        : m_clock(clock)
        , m_engine(engine)
        , m_servers(std::move(servers))
        , m_settled(std::move(settled))
    {
        connect(&engine, &SearchEngine::serviceEnded, this, [this](int row) { m_ended.insert(row); });
        connect(&engine, &SearchEngine::searchStarted, this, [this] { m_ended.clear(); });
        connect(&m_look, &QTimer::timeout, this, [this] { look(); });
        m_look.start(1);
    }

    int moves() const { return m_moves; }

    // The offers of a step's service in the list, by the item names the fault pages give them.
    static int rowsFrom(const ResultList &list, int step)
    {
        static const char *const names[] = {"", "Bottomdollar Item ", "Virtualoutlet Item ", "Shopfind Item ",
                                            "Imall Item "};
        int count = 0;
        for (const ResultRow &row : list.rows())
            count += row.text.startsWith(QLatin1String(names[step])) ? 1 : 0;
        return count;
    }

private:
    int writes() const
    {
        int sum = 0;
        for (const FaultServer *server : m_servers)
            sum += server->writeCount();
        return sum;
    }

    // The services being asked now wait for nothing but time.
    bool ready() const
    {
        if (!m_engine.isRunning() || !m_engine.run())
            return false;
        const SearchRows &rows = m_engine.rows();
        if (!m_engine.isConcurrent()) {
            const auto *run = static_cast<const SequentialRun *>(m_engine.run());
            const int row = run->currentRow();
            return row >= 0 && !m_ended.contains(row) && m_settled(rows.at(row).step);
        }
        bool asking = false;
        for (int row = 0; row < rows.size(); ++row) {
            if (m_ended.contains(row))
                continue;
            if (!m_settled(rows.at(row).step))
                return false;
            asking = true;
        }
        return asking;
    }

    void look()
    {
        if (m_moving)
            return;
        const int writesNow = writes();
        if (m_moves > 0 && writesNow == m_writesAtMove && m_ended.size() == m_endedAtMove)
            return;
        if (!ready())
            return;
        m_writesAtMove = writesNow;
        m_endedAtMove = m_ended.size();
        m_moving = true;
        if (m_clock.advanceToNext())
            ++m_moves;
        m_moving = false;
    }

    MockClock &m_clock;
    SearchEngine &m_engine;
    QList<const FaultServer *> m_servers;
    std::function<bool(int step)> m_settled;
    QSet<int> m_ended;
    QTimer m_look;
    bool m_moving = false;
    int m_moves = 0;
    int m_writesAtMove = 0;
    int m_endedAtMove = 0;
};
