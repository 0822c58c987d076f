#pragma once

#include "watch/watchstore.h"

#include <QHash>
#include <QList>
#include <QString>

// One desktop notification: what it says, the watch a click on it opens, and the stored
// alerts it tells (marked shown once the notification service has taken it).
struct AlertNotice
{
    qint64 watchId = 0;
    QString summary; // "Cartolan: Toys: red truck"
    QString body;
    QList<qint64> alertIds;
};

// "Cartolan: Toys: red truck", the heading of what is told of a watch.
QString noticeSummary(const QString &watchTitle);

// The notifications for alerts not yet shown, a watch at a time in the order its alerts were
// stored. Only a watch's last run is told alert by alert: the alerts of its earlier runs,
// left unshown while nothing could show them, are old news and fold into one notification.
// titles names the watches ("Toys: red truck"); alerts of a watch it lacks are left out.
QList<AlertNotice> alertNotices(const QList<WatchAlert> &unshown, const QHash<qint64, QString> &titles);

// The titles alertNotices() needs, of every watch in the store.
QHash<qint64, QString> watchTitles(WatchStore *store);
