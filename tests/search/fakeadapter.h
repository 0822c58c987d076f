#pragma once

// Stand-ins for the engine's collaborators: an adapter whose search is a script, and
// prompts that record what the user would have been shown.

#include "providers/searchadapter.h"
#include "results/resultlist.h"
#include "search/searchengine.h"
#include "search/userprompts.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <functional>

class FakeAdapter : public SearchAdapter
{
public:
    FakeAdapter(const QString &name, QStringList *log)
        : m_name(name)
        , m_log(log)
    {
    }

    std::function<void(FakeAdapter *)> script;
    QString lastTerms;
    QString lastCategory;

    bool cancelled() const { return m_cancelled; }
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
    // Waits, without spinning, until CancelSearch arrives.
    void waitUntilCancelled()
    {
        while (!m_cancelled)
            pause(2);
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

private:
    QString m_name;
    QStringList *m_log;
};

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

// An engine with a fake adapter in every step, short watchdog allowances and no dial pause.
// The adapters log their names when their search starts.
template<typename DialerType>
struct EngineRig
{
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
        for (int step = 1; step <= 4; ++step) {
            adapters[step] = new FakeAdapter(QLatin1String(names[step]), &log);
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
