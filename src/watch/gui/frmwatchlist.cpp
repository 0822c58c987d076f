/*
 * Fills and runs a window of one row per watch and reports what the user asks of it; it changes no
 * watch itself. The constructor builds the tree, a button row from a table and a status label.
 * setStatuses() rebuilds the rows from what it is given, storing the watch id in the first column.
 * selectedWatch() and selectWatch() read that id back, so a selection is followed by id and not by
 * row. Button clicks, double clicks and database changes leave as signals, and a listener answers
 * them by calling setStatuses() again.
 */
#include "watch/gui/frmwatchlist.h"

#include "watch/gui/databasewatcher.h"
#include "watch/pricetext.h"
#include "watch/watchformat.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Takes a time in any zone and shows it in the user's own; the pattern is fixed, year first,
// whatever the locale.
QString timeText(const QDateTime &time)
{
    return QLocale().toString(time.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// One button: its object name, its caption with the & before the shortcut letter, and the signal
// its click emits with the selected id.
struct CommandButton
{
    const char *name;
    const char *caption;
    void (frmWatchList::*signal)(qint64);
};

// The buttons appear in this order; a new command needs an entry here and a signal taking the id.
const CommandButton kCommands[] = {
    {"cmdRunNow", "&Run Now", &frmWatchList::runNow},
    {"cmdEdit", "&Edit...", &frmWatchList::edit},
    {"cmdRemove", "Re&move", &frmWatchList::remove},
    {"cmdShowOffers", "&Show Offers", &frmWatchList::showOffers},
    {"cmdPriceHistory", "Price &History...", &frmWatchList::priceHistory},
};

} // namespace

frmWatchList::frmWatchList(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmWatchList"));
    setWindowTitle(QStringLiteral("Watch List"));
    auto *layout = new QVBoxLayout(this);
    lvWatches = new QTreeWidget(this);
    lvWatches->setObjectName(QStringLiteral("lvWatches"));
    lvWatches->setRootIsDecorated(false);
    lvWatches->setUniformRowHeights(true);
    // The labels must stand in the order of the Column enum, which setStatuses() uses to place
    // each text.
    lvWatches->setHeaderLabels({QStringLiteral("Category"), QStringLiteral("Keywords"), QStringLiteral("Last Run"),
                                QStringLiteral("Result"), QStringLiteral("Offers"), QStringLiteral("Lowest Price"),
                                QStringLiteral("Next Run"),
                                // What the watch asks for.
                                QStringLiteral("Target"), QStringLiteral("Interval"), QStringLiteral("Alerts")});
    layout->addWidget(lvWatches);

    auto *buttons = new QHBoxLayout;
    for (const CommandButton &c : kCommands) {
        auto *button = new QPushButton(QString::fromLatin1(c.caption), this);
        button->setObjectName(QString::fromLatin1(c.name));
        // A copy for the lambda, so that each button keeps the signal of its own table entry after
        // the loop has moved on.
        const auto signal = c.signal;
        connect(button, &QPushButton::clicked, this, [this, signal] {
            // Id 0 means no row is current, and then nothing is emitted.
            if (const qint64 id = selectedWatch())
                emit(this->*signal)(id);
        });
        buttons->addWidget(button);
        m_commands.append(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);

    connect(lvWatches, &QTreeWidget::currentItemChanged, this, &frmWatchList::updateCommands);
    connect(lvWatches, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (const qint64 id = selectedWatch())
            emit showOffers(id);
    });
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    resize(960, 300);
    // No row exists yet, so this starts the buttons disabled.
    updateCommands();
}

void frmWatchList::watchDatabase(const QString &path)
{
    // The watcher is a child of this window and ends with it. Its signal is passed on as
    // databaseChanged(); the rows stay as they are until setStatuses() is called.
    auto *watcher = new DatabaseWatcher(path, this);
    connect(watcher, &DatabaseWatcher::changed, this, &frmWatchList::databaseChanged);
}

void frmWatchList::setStatuses(const QList<WatchStatus> &statuses)
{
    // Read before clear(), which deletes the items and the current row with them.
    const qint64 selected = selectedWatch();
    lvWatches->clear();
    // Taken once, so that the rows are all compared with the same moment.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const WatchStatus &s : statuses) {
        auto *item = new QTreeWidgetItem(lvWatches);
        item->setData(CategoryColumn, Qt::UserRole, s.watch.id);
        item->setText(CategoryColumn, s.watch.category);
        item->setText(KeywordsColumn, s.watch.keywords);
        // A watch that has not run has no last run to read: it shows "Not yet" here and blanks for
        // result, offers and lowest price.
        item->setText(LastRunColumn, s.last ? timeText(s.last->ranAt) + futureNote(s.last->ranAt, now)
                                            : QStringLiteral("Not yet"));
        item->setText(ResultColumn, s.last ? s.last->summary : QString());
        item->setText(OffersColumn, s.last ? QString::number(s.last->offerCount) : QString());
        item->setTextAlignment(OffersColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(LowestColumn, s.last ? lowestWithChange(s) : QString());
        item->setText(NextRunColumn, timeText(s.nextRun));
        // What the watch asks for.
        item->setText(TargetColumn, s.watch.belowCents ? moneyText(*s.watch.belowCents, s.watch.targetCurrency())
                                                       : QStringLiteral("-"));
        item->setTextAlignment(TargetColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(IntervalColumn, intervalCaption(s.watch.everySeconds));
        const QString rules = watchRulesText(s.watch);
        item->setText(AlertsColumn, rules.isEmpty() ? QStringLiteral("-") : rules);
    }
    // Done after the rows are in, since the widths come from their texts.
    for (int c = 0; c < lvWatches->columnCount(); ++c)
        lvWatches->resizeColumnToContents(c);
    // The watch selected before is selected again by id, wherever its row is now. With none
    // selected, as on the first fill, the first row is taken so that the buttons have a watch to
    // act on.
    if (selected)
        selectWatch(selected);
    else if (lvWatches->topLevelItemCount() > 0)
        lvWatches->setCurrentItem(lvWatches->topLevelItem(0));
    updateCommands();
}

void frmWatchList::setStatusText(const QString &text)
{
    lblStatus->setText(text);
}

qint64 frmWatchList::selectedWatch() const
{
    const QTreeWidgetItem *item = lvWatches->currentItem();
    return item ? item->data(CategoryColumn, Qt::UserRole).toLongLong() : 0;
}

// An id that no row carries leaves the current row unchanged.
void frmWatchList::selectWatch(qint64 id)
{
    for (int i = 0; i < lvWatches->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lvWatches->topLevelItem(i);
        if (item->data(CategoryColumn, Qt::UserRole).toLongLong() == id) {
            lvWatches->setCurrentItem(item);
            lvWatches->scrollToItem(item);
        }
    }
}

void frmWatchList::updateCommands()
{
    const bool any = selectedWatch() != 0;
    for (QPushButton *button : std::as_const(m_commands))
        button->setEnabled(any);
}
