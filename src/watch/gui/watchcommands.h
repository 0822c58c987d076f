#pragma once

#include <QObject>

class CommandWindow;
class WatchModule;

// The window's side of watched searches: it loads the watch module (modules/libcartolan-watch.so)
// on first use, so that opening the window maps neither Qt Sql nor Qt D-Bus, and hands it
// what it needs of the window. The S&earch menu's "Watch This Search..." and "Watch List..."
// call it.
class WatchCommands : public QObject
{
    Q_OBJECT

public:
    explicit WatchCommands(CommandWindow *window);

    // Part of the window's load: a while after the window is up, when the user has watches,
    // the module starts the runs that fell due while the window was closed.
    void load();

    void watchSearch(const QString &category, const QString &keywords);
    // The watch list, showing the watch when one is named.
    void showList(qint64 watchId = 0);

    // The module, loading it on first use; null, after telling the user, when it cannot be.
    WatchModule *module();

    // Before the first paint the start-up does nothing; after it, this much later, the due
    // watches run.
    static constexpr int kStartDelayMs = 3000;
    void setStartDelay(int ms) { m_startDelayMs = ms; }

private:
    void showOffers(const QString &status, const QList<struct WatchShownOffer> &offers);

    CommandWindow *m_window;
    WatchModule *m_module = nullptr;
    int m_startDelayMs = kStartDelayMs;
};
