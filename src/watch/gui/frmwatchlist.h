#pragma once

#include "watch/watchstore.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTreeWidget;

// The watch list: one row per watch, its last run and what happened, the offers, the lowest
// price with its change, the next run, the target, how often it runs and what else it tells;
// and the commands on the selected watch. Not modal: it stays open beside the main window; Escape closes it.
class frmWatchList : public QWidget
{
    Q_OBJECT

public:
    enum Column {
        CategoryColumn,
        KeywordsColumn,
        LastRunColumn,
        ResultColumn,
        OffersColumn,
        LowestColumn,
        NextRunColumn,
        // What the watch asks for.
        TargetColumn,
        IntervalColumn,
        AlertsColumn, // the rules beyond the target: drop, back in stock, lowest of some days
    };

    explicit frmWatchList(QWidget *parent);

    void setStatuses(const QList<WatchStatus> &statuses);
    void setStatusText(const QString &text);
    // 0 when no watch is selected.
    qint64 selectedWatch() const;
    void selectWatch(qint64 id);
    QTreeWidget *view() const { return lvWatches; }
    // databaseChanged() follows every write to the database at path, whoever made it.
    void watchDatabase(const QString &path);

signals:
    void runNow(qint64 id);
    void edit(qint64 id);
    void remove(qint64 id);
    void showOffers(qint64 id);
    void priceHistory(qint64 id);
    void databaseChanged();

private:
    void updateCommands();

    QTreeWidget *lvWatches;
    QLabel *lblStatus;
    QList<QPushButton *> m_commands;
};
