#pragma once

// Stand-ins for the engine's collaborators: an adapter whose search is a script, and
// prompts that record what the user would have been shown.

#include "common/mockclock.h"
#include "providers/adapterfactory.h"
#include "providers/searchadapter.h"
#include "results/resultlist.h"
#include "search/dispatch.h"
#include "search/searchengine.h"
#include "search/sequentialrun.h"
#include "search/userprompts.h"
#include "sources/sourcedefinition.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <functional>

// The service's name as the report shows it, e.g. "ShopFind".
inline QString serviceName(int step)
{
    const AdapterFactory::Row *row = AdapterFactory::rowFor(step);
    return row ? QLatin1String(row->name) : QString();
}

class FakeAdapter : public SearchAdapter
{
public:
    FakeAdapter(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
    }

    std::function<void(FakeAdapter *)> script;
    // Called as CancelSearch reaches the adapter.
    std::function<void()> onCancel;
    // The engine's simulated clock, when it has one: the adapter's waits move it on.
    MockClock *clock = nullptr;
    QString lastTerms;
    QString lastCategory;

    bool cancelled() const { return m_cancelled; }
    QString name() const { return m_name; }
    void status(const QString &text) { emit StatusUpdate(text); }
    void item(const QString &name, const QString &url, const QString &vendor = QStringLiteral("Shop"),
              const QString &price = QStringLiteral("9.99"))
    {
        emit ItemUpdate(Offer{name, vendor, price, url, QStringLiteral("http://shop.example/")});
    }
    // Lets the event loop run for ms milliseconds (timers fire, Stop arrives).
    static void pause(int ms)
    {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Lets ms milliseconds pass: simulated ones, firing the engine's timers that fall due,
    // when the engine runs on a simulated clock; real ones otherwise.
    void wait(int ms)
    {
        if (!clock) {
            pause(ms);
            return;
        }
        clock->advance(ms);
        // In a lane the time moves on in the engine's thread; the lane only gives way
        // meanwhile, so how long that takes decides nothing.
        if (QThread::currentThread() != clock->thread())
            QThread::msleep(1);
        QCoreApplication::processEvents();
    }
    // What a source's fetch ended with, as a source's adapter records it.
    void http(const HttpOutcome &outcome) { setHttpOutcome(outcome); }
    // Waits, without spinning, until CancelSearch arrives.
    void waitUntilCancelled()
    {
        while (!m_cancelled)
            wait(2);
    }

protected:
    void RunSearch() override
    {
        lastTerms = m_searchTerms;
        lastCategory = m_category;
        m_requestMade = true;
        if (m_log)
            m_log->append(m_name);
        if (script)
            script(this);
        finishSearch();
    }
    void parsePage(QByteArray &, int &) override {}
    void cancelWaits() override
    {
        if (onCancel)
            onCancel();
    }

private:
    QString m_name;
    QStringList *m_log;
};

// A source's definition as the engine is given it; no categories serves all.
inline SourceDefinition fakeSource(const QString &id, const QString &name, const QStringList &categories = {})
{
    SourceDefinition source;
    source.id = id;
    source.name = name;
    source.searchUrl = QStringLiteral("https://") + id + QStringLiteral(".example/search?q={query}");
    source.categories = categories;
    return source;
}

class RecordingPrompts : public UserPrompts
{
public:
    struct Message
    {
        Icon icon;
        QString title;
        QString text;
    };
    QList<Message> messages;
    Answer answer = Answer::Yes;
    int questions = 0;
    QString lastQuestion;
    QString lastQuestionTitle;
    int keywordSelections = 0;
    int beeps = 0;

    void message(Icon icon, const QString &title, const QString &text) override
    {
        messages.append({icon, title, text});
    }
    Answer askYesNoCancel(const QString &title, const QString &text) override
    {
        ++questions;
        lastQuestionTitle = title;
        lastQuestion = text;
        return answer;
    }
    void selectKeywords() override { ++keywordSelections; }
    void beep() override { ++beeps; }
};

// Whether the last search's run still has a watchdog or allowance running.
inline bool watchdogsActive(const SearchEngine &engine)
{
    return engine.run() && engine.run()->watchdogsActive();
}

// The last search's run when it asked the services in turn.
inline const SequentialRun *inTurn(const SearchEngine &engine)
{
    return qobject_cast<const SequentialRun *>(engine.run());
}

// An engine with a fake adapter in every step, short watchdog allowances on a simulated
// clock and no dial pause. The adapters log their names when their search starts.
template<typename DialerType>
struct EngineRig
{
    MockClock clock;
    ResultList list;
    RecordingPrompts prompts;
    DialerType dialer;
    SearchEngine engine{&list, &prompts, &dialer};
    QStringList log;
    FakeAdapter *adapters[5] = {};

    EngineRig()
    {
        static const char *names[] = {"", "BottomDollar", "VirtualOutlet", "ShopFind", "iMall"};
        SearchEngine::Timings t;
        t.firstItemMs = 200;
        t.nextItemMs = 100;
        t.dialPauseMs = 0;
        engine.setTimings(t);
        engine.setClock(&clock);
        for (int step = 1; step <= 4; ++step) {
            adapters[step] = new FakeAdapter(QLatin1String(names[step]), &log);
            adapters[step]->clock = &clock;
            engine.setAdapter(step, adapters[step]);
        }
    }
    void search(const QString &keywords, const QString &category = QStringLiteral("Toys"))
    {
        engine.setCategory(category);
        engine.setKeywordText(keywords);
        engine.FindClicked();
    }
};
