#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtPlugin>

#include <functional>

class QWidget;

// One offer of a watch's last run, as Show Offers hands it to the result list.
struct WatchShownOffer
{
    QString item;
    QString link;
    QString vendorLink;
    QString price;
    QString vendor;
};

// The watch list, its dialogs, its runs and its alerts: a module (the program folder's
// modules/libcartolan-watch.so) loaded on first use, because it brings Qt Sql and Qt D-Bus
// that the window's start does without.
class WatchModule
{
public:
    struct Host
    {
        QWidget *window = nullptr;   // the parent of the module's windows
        QString watchProgram;        // cartolan-watch
        QString databasePath;
        QStringList categories;      // what a watch's category may be, in the window's order
        // Show Offers: the status text and the offers, for the window's result list.
        std::function<void(const QString &status, const QList<WatchShownOffer> &offers)> showOffers;
    };

    virtual ~WatchModule() = default;

    // Called once, before anything else.
    virtual void setUp(const Host &host) = 0;
    // "Watch This Search...": asks how often and the target, then adds the watch.
    virtual void watchSearch(const QString &category, const QString &keywords) = 0;
    // The watch list window, showing the watch when one is named.
    virtual void showList(qint64 watchId = 0) = 0;
    // Runs the watches that are due now and keeps a timer for the next one.
    virtual void startSchedule() = 0;
    // The list window, once shown; for tests.
    virtual QWidget *listWindow() const = 0;
};

#define CartolanWatchModule_iid "com.brimvex.Cartolan.WatchModule/2"
Q_DECLARE_INTERFACE(WatchModule, CartolanWatchModule_iid)

inline const QString kWatchModule = QStringLiteral("cartolan-watch");
