/*
 * Shows the catalog's sources in a list and lets the user switch, add, test, edit and remove them.
 * Changes are written through the catalog or as a file, then reload() reads everything again,
 * refills the list, restores the selection and renews the file watch. Changes made outside the
 * window arrive by the watcher and a short timer and take the same path. A test runs inside
 * testSource() with m_testAdapter set, so that closing or destroying the window can cancel it.
 * m_filling marks changes made to the list by the code, not the user.
 */
#include "sources/gui/frmsources.h"

#include "providers/searchadapter.h"
#include "search/clock.h"
#include "search/servicereport.h"
#include "search/userprompts.h"
#include "sources/gui/frmaddsource.h"
#include "sources/shopdetection.h"
#include "sources/sourcecatalog.h"
#include "sources/sourcesmodule.h"
#include "text/escapequery.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

const QString frmSources::kCaption = QStringLiteral("Sources");
const QString frmSources::kHelpPage = QStringLiteral("sources.html");
const QString frmSources::kDefaultKeywords = QStringLiteral("red truck");

namespace {

// The order must agree with the column constants that fillRow() writes to.
const char *const kHeadings[] = {"Name", "Format", "Search address", "Categories", "Enabled", "Last search"};
const QString kRemoveTitle = QStringLiteral("Remove Source");
const QString kRemoveQuestion = QStringLiteral("Remove the source \"%1\"?");
const QString kRemoveShippedQuestion =
    QStringLiteral("Remove the source \"%1\"? It came with Cartolan, so it is switched off instead.");
const QString kFaultTitle = QStringLiteral("Sources");
const QString kNoModule = QStringLiteral("Sources cannot be searched: %1");
const QString kNoAdding = QStringLiteral("Shops cannot be added: %1");
const QString kNoEditor = QStringLiteral("No program could be started to edit %1.");
const QString kCopyFailed = QStringLiteral("%1 could not be copied to %2.");
const QString kTesting = QStringLiteral("Testing %1 with \"%2\"...");
const QString kTested = QStringLiteral("Test of %1 with \"%2\": %3");
const QString kNoOffers = QStringLiteral("No offers.");
const QString kMatched = QStringLiteral("The rules matched %1 result(s).");
const QString kFirstMatched = QStringLiteral("The first reads: %1");
const QString kRuleFailed = QStringLiteral("A rule failed: %1");
// A result's text is shown this long at most.
constexpr int kMatchedTextLength = 300;
// Refreshing after the files change waits this long, so that an editor's save in several
// steps (a new file, a rename) reads once.
constexpr int kReloadDelayMs = 100;

// The category a test asks: the window's when the source serves it, else the source's first.
QString testCategory(const SourceDefinition &definition, const QString &windowCategory)
{
    // Returns the source's own spelling, not the window's. For a source with "Toys" and "Books",
    // the window's "toys" gives "Toys", and "Music" gives "Toys" as the first.
    for (const QString &category : definition.categories) {
        if (category.compare(windowCategory, Qt::CaseInsensitive) == 0)
            return category;
    }
    return definition.categories.isEmpty() ? windowCategory : definition.categories.constFirst();
}

// Why a test found no offers, in the words of what the rules matched.
QStringList whatMatched(const SourcesModule::Matched &matched)
{
    QStringList lines{kNoOffers, kMatched.arg(matched.count)};
    // Line breaks and runs of spaces become single spaces, so the result stays on one line and the
    // length limit is spent on text.
    const QString first = matched.firstText.simplified();
    if (!first.isEmpty())
        lines << kFirstMatched.arg(first.left(kMatchedTextLength));
    if (!matched.error.isEmpty())
        lines << kRuleFailed.arg(matched.error);
    return lines;
}

// The user's copy of a shipped source, readable by its owner only, as the catalog writes.
bool writeOwnCopy(const QString &path, QJsonObject object, bool enabled)
{
    // The object was passed by value, so the caller's is unchanged. Any "enabled" in the shipped
    // file is replaced by the state given.
    object.insert(QStringLiteral("enabled"), enabled);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure at any
    // step leaves an existing copy as it was. The permissions are set before the content is
    // written.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0 && file.commit();
}

} // namespace

// The catalog and the host are borrowed and must outlive the window. Both must be ready for use
// already, because reload() at the end of the constructor calls them.
frmSources::frmSources(SourceCatalog *catalog, SourcesWindowHost *host, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_catalog(catalog)
    , m_host(host)
    , m_watcher(new QFileSystemWatcher(this))
    , m_reloadTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSources"));
    setWindowTitle(kCaption);

    lstSources = new QTreeWidget(this);
    lstSources->setObjectName(QStringLiteral("lstSources"));
    lstSources->setRootIsDecorated(false);
    lstSources->setUniformRowHeights(true);
    lstSources->setAllColumnsShowFocus(true);
    QStringList headings;
    for (const char *heading : kHeadings)
        headings << QLatin1String(heading);
    lstSources->setHeaderLabels(headings);

    // Makes a button whose click runs one of this window's methods. Close is built separately
    // below because QWidget::close() returns a bool and does not fit the pointer type.
    const auto button = [this](const char *name, const char *caption, void (frmSources::*run)()) {
        auto *b = new QPushButton(QLatin1String(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, run);
        return b;
    };
    cmdAdd = button("cmdAdd", "&Add...", &frmSources::addSource);
    cmdTest = button("cmdTest", "&Test", &frmSources::testSource);
    cmdEdit = button("cmdEdit", "&Edit", &frmSources::editSource);
    cmdRemove = button("cmdRemove", "&Remove", &frmSources::removeSource);
    cmdHelp = button("cmdHelp", "&Help", &frmSources::showHelp);
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    txtTest = new QPlainTextEdit(this);
    txtTest->setObjectName(QStringLiteral("txtTest"));
    txtTest->setReadOnly(true);
    // Drops the oldest lines beyond 1000, so the box cannot grow without limit.
    txtTest->setMaximumBlockCount(1000);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {cmdAdd, cmdTest, cmdEdit, cmdRemove})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(cmdHelp);
    buttons->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lstSources, 2);
    layout->addLayout(buttons);
    layout->addWidget(lblStatus);
    layout->addWidget(txtTest, 1);
    resize(900, 480);

    // Each change restarts the wait: changes at 0, 40 and 80 ms lead to one reload, at about 180
    // ms.
    m_reloadTimer->setSingleShot(true);
    m_reloadTimer->setInterval(kReloadDelayMs);
    connect(m_reloadTimer, &QTimer::timeout, this, [this] {
        reload();
        m_host->sourcesChanged();
    });
    // The overload without arguments is chosen, so the changed path is dropped; whichever file it
    // was, the whole catalog is read again.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_reloadTimer, qOverload<>(&QTimer::start));
    connect(lstSources, &QTreeWidget::itemChanged, this, &frmSources::enabledChanged);
    connect(lstSources, &QTreeWidget::currentItemChanged, this, &frmSources::updateButtons);

    // Comes after the connections, so filling the list already sends their signals; m_filling
    // keeps enabledChanged() quiet meanwhile.
    reload();
}

// The adapter belongs to testSource(), which may still be waiting in Search() further up the
// stack, so it is cancelled here and not deleted.
frmSources::~frmSources()
{
    if (m_testAdapter)
        m_testAdapter->CancelSearch();
}

// The selection is remembered by id, because clearing the list deletes its items. The catalog is
// loaded before the list and the watch are renewed, as both are built from its entries.
void frmSources::reload()
{
    const QString selected = selectedId();
    m_catalog->load();
    fill();
    selectId(selected);
    watchFiles();
    updateButtons();
    emit reloaded();
}

void frmSources::fill()
{
    // Setting a check state sends itemChanged, just as a click does. Without the flag, filling the
    // list would be taken for the user switching sources.
    m_filling = true;
    lstSources->clear();
    for (const SourceEntry &entry : m_catalog->entries()) {
        auto *item = new QTreeWidgetItem(lstSources);
        fillRow(item, entry);
    }
    // Runs after the rows are in, so the widths fit their texts. The last search column is left
    // out, as its lines can be long.
    for (int column = 0; column < LastSearchColumn; ++column)
        lstSources->resizeColumnToContents(column);
    m_filling = false;
}

void frmSources::fillRow(QTreeWidgetItem *item, const SourceEntry &entry)
{
    const SourceDefinition &d = entry.definition;
    // The id is kept as hidden data on the name cell, and the other methods find a row's source
    // through it. The visible name is not used for that.
    item->setData(NameColumn, Qt::UserRole, entry.id);
    // A source that could not be accepted still gets a row, with its id as the name and the reason
    // in the last column, so that it can be edited or removed.
    if (entry.isRefused()) {
        item->setText(NameColumn, entry.id);
        item->setText(LastSearchColumn, entry.refusal.text());
        item->setToolTip(LastSearchColumn, entry.refusal.text());
        item->setCheckState(EnabledColumn, Qt::Unchecked);
        // The box stays visible but cannot be ticked; enabledChanged() ignores refused sources as
        // well.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        return;
    }
    item->setText(NameColumn, d.name);
    item->setText(FormatColumn, SourceDefinition::formatName(d.format));
    item->setText(AddressColumn, d.searchUrl);
    item->setToolTip(AddressColumn, d.searchUrl);
    item->setText(CategoriesColumn, d.categories.join(QStringLiteral(", ")));
    item->setCheckState(EnabledColumn, d.enabled ? Qt::Checked : Qt::Unchecked);
    const QString line = m_host->lastSearchLine(entry.id);
    item->setText(LastSearchColumn, line);
    item->setToolTip(LastSearchColumn, line);
}

// Updates one column in place without reading files, so the selection and the order stay as they
// are.
void frmSources::refreshLastSearch()
{
    m_filling = true;
    for (int i = 0; i < lstSources->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstSources->topLevelItem(i);
        const SourceEntry *entry = m_catalog->entry(item->data(NameColumn, Qt::UserRole).toString());
        // For a refused source the column holds the reason for the refusal, which must not be
        // overwritten.
        if (entry && !entry->isRefused()) {
            const QString line = m_host->lastSearchLine(entry->id);
            item->setText(LastSearchColumn, line);
            item->setToolTip(LastSearchColumn, line);
        }
    }
    m_filling = false;
}

// Builds the watch anew after each load: a file that an editor replaces by renaming drops out of
// the watcher and has to be added again.
void frmSources::watchFiles()
{
    const QStringList old = m_watcher->files() + m_watcher->directories();
    // Qt prints a warning when it is given an empty list, hence the check here and before
    // addPaths().
    if (!old.isEmpty())
        m_watcher->removePaths(old);
    QStringList paths;
    const SourceFolders &folders = m_catalog->folders();
    for (const QString &folder : QStringList{folders.user} + folders.shipped) {
        // A folder that does not exist cannot be watched, so it is left out until a later reload
        // finds it.
        if (QFileInfo(folder).isDir())
            paths << folder;
    }
    for (const SourceEntry &entry : m_catalog->entries())
        paths << entry.file;
    // The user's switches of shipped sources are files of their own.
    const QDir user(folders.user);
    for (const QString &name : user.entryList({QStringLiteral("*.json")}, QDir::Files))
        paths << user.filePath(name);
    // A user's own source is found twice, as a catalog entry and by the folder listing.
    paths.removeDuplicates();
    if (!paths.isEmpty())
        m_watcher->addPaths(paths);
}

QString frmSources::selectedId() const
{
    const QTreeWidgetItem *item = lstSources->currentItem();
    return item ? item->data(NameColumn, Qt::UserRole).toString() : QString();
}

void frmSources::selectId(const QString &id)
{
    for (int i = 0; i < lstSources->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstSources->topLevelItem(i);
        if (item->data(NameColumn, Qt::UserRole).toString() == id) {
            lstSources->setCurrentItem(item);
            return;
        }
    }
    // Reached when the id is gone, for example after a removal, or empty as on the first load. The
    // first row is chosen, so the buttons have something to act on.
    if (lstSources->topLevelItemCount() > 0)
        lstSources->setCurrentItem(lstSources->topLevelItem(0));
}

// The entry is the catalog's own and is nullptr when nothing is selected. Code that reloads or
// runs an event loop should take copies of what it needs first.
const SourceEntry *frmSources::selectedEntry() const
{
    const QString id = selectedId();
    return id.isEmpty() ? nullptr : m_catalog->entry(id);
}

// Add, Test, Edit and Remove are all off during a test. A refused source can be edited or removed,
// but not tested. Has to be called whenever the selection or the test state changes.
void frmSources::updateButtons()
{
    const SourceEntry *entry = selectedEntry();
    const bool testing = isTesting();
    cmdAdd->setEnabled(!testing);
    cmdTest->setEnabled(entry && !entry->isRefused() && !testing);
    cmdEdit->setEnabled(entry && !testing);
    cmdRemove->setEnabled(entry && !testing);
}

void frmSources::setStatus(const QString &text)
{
    lblStatus->setText(text);
}

// Returns true when there was a fault to show, so a caller can write "if (reportFault(...))
// return".
bool frmSources::reportFault(const QString &fault)
{
    if (fault.isEmpty())
        return false;
    m_host->prompts()->message(UserPrompts::Icon::Warning, kFaultTitle, fault);
    return true;
}

void frmSources::enabledChanged(QTreeWidgetItem *item, int column)
{
    if (m_filling || column != EnabledColumn)
        return;
    const QString id = item->data(NameColumn, Qt::UserRole).toString();
    const bool enabled = item->checkState(EnabledColumn) == Qt::Checked;
    const SourceEntry *entry = m_catalog->entry(id);
    // Changes that do not alter the stored state end here, so nothing is written and no reload is
    // started for them.
    if (!entry || entry->isRefused() || entry->definition.enabled == enabled)
        return;
    // The list is refilled on the next turn: the item must outlive this signal.
    const QString fault = m_catalog->setEnabled(id, enabled);
    // Reloading after a fault as well puts the tick back to what the catalog holds. With this as
    // the context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this, fault] {
        reportFault(fault);
        reload();
        m_host->sourcesChanged();
    });
}

QString frmSources::testKeywords() const
{
    // Blank keywords count as none, so a test always has something to search for.
    const QString keywords = m_host->keywords().trimmed();
    return keywords.isEmpty() ? kDefaultKeywords : keywords;
}

void frmSources::addSource()
{
    QString error;
    std::unique_ptr<ShopDetection> detection = m_host->detection(&error);
    if (!detection) {
        m_host->prompts()->message(UserPrompts::Icon::Warning, kFaultTitle, kNoAdding.arg(error));
        return;
    }
    // A shop added twice, or one named as a source already is, gets an id of its own.
    const auto freeId = [this](const QString &suggested) {
        QString id = suggested;
        // Numbers start at 2: with "shop" and "shop-2" taken, the result is "shop-3". The file is
        // checked besides the catalog, because one may exist in the user's folder without an entry
        // of that id, and adding must not overwrite it.
        for (int n = 2; m_catalog->entry(id) || QFileInfo::exists(m_catalog->userFile(id)); ++n)
            id = suggested + QLatin1Char('-') + QString::number(n);
        return id;
    };
    frmAddSource dialog(std::move(detection), testKeywords(), freeId, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString id = dialog.chosenId();
    // After a fault the catalog is not read again and the host is not told.
    if (reportFault(m_catalog->add(id, dialog.source())))
        return;
    // The new row exists only after the reload, so it cannot be selected earlier.
    reload();
    selectId(id);
    m_host->sourcesChanged();
}

// Runs one real search and waits for it inside Search(), where events are still handled, so the
// user can close the window or change the list meanwhile. The report is built by the same
// collector as a normal search, with this source as its only row, 0.
void frmSources::testSource()
{
    const SourceEntry *entry = selectedEntry();
    if (isTesting() || !entry || entry->isRefused())
        return;
    QString error;
    SourcesModule *module = m_host->module(&error);
    if (!module) {
        setStatus(kNoModule.arg(error));
        return;
    }
    // A copy: the list may be read again while the search runs.
    const SourceDefinition definition = entry->definition;
    const QString keywords = testKeywords();
    std::unique_ptr<SearchAdapter> adapter(module->createAdapter(definition));
    if (!adapter)
        return;

    // What the search report would say of it, in the same words.
    ReportCollector report(Clock::system());
    SearchRow row;
    row.name = definition.name;
    row.source = true;
    row.sourceId = definition.id;
    // open() must come first, as the collector ignores offers until then.
    report.open();
    report.begin({row});
    QStringList offers;
    // The lambdas refer to local variables, which is sound because the adapter is destroyed when
    // this method returns, and its connections with it.
    connect(adapter.get(), &SearchAdapter::ItemUpdate, this, [&](const Offer &offer) {
        report.offerArrived(0);
        // There is no list to hold duplicates here, so each offer counts as new: five offers read
        // "5 offers (5 new)".
        report.offerPlaced(0);
        // Limits only what is displayed; the counts above cover every offer.
        if (offers.size() < kOffersShown)
            offers << testOfferLine(offer);
    });
    connect(adapter.get(), &SearchAdapter::SearchError, this,
            [&report](const QString &description) { report.errorArrived(0, description); });

    // Lent to closeEvent() and the destructor so that they can cancel; the local pointer keeps
    // ownership.
    m_testAdapter = adapter.get();
    updateButtons();
    txtTest->clear();
    setStatus(kTesting.arg(definition.name, keywords));
    QPointer<frmSources> alive(this);
    report.serviceStarted(0, adapter.get());
    adapter->Search(escapedQuery(keywords).toLower(), testCategory(definition, m_host->category()));
    // The window may have been destroyed during the search. In that case no member may be touched,
    // and only the locals are cleaned up.
    if (!alive)
        return;
    m_testAdapter = nullptr;
    // The figures are read while the adapter still exists, then finish() chooses the result that
    // line() puts into words.
    report.serviceReturned(0, ReportCollector::figuresOf(adapter.get()));
    report.finish();

    const QString line = report.report().isEmpty() ? QString() : report.report().constFirst().line();
    setStatus(kTested.arg(definition.name, keywords, line));
    // With no offers to list, the box explains what the rules matched, which is asked of the
    // module while the adapter is still alive.
    if (offers.isEmpty())
        offers << whatMatched(module->matched(adapter.get()));
    txtTest->setPlainText(offers.join(QLatin1Char('\n')));
    updateButtons();
    emit testEnded();
}

void frmSources::editSource()
{
    const SourceEntry *entry = selectedEntry();
    if (!entry)
        return;
    // The path is copied, since the entry may not survive the reload below.
    QString file = entry->file;
    if (entry->shipped) {
        // A shipped file is the system's; the user edits a copy in their folder, which
        // overrides it from then on (and takes the place of a switch the user had written).
        const QString own = m_catalog->userFile(entry->id);
        QJsonObject object;
        // readJsonFile() returns a fault text, so empty means success. The state in force is
        // passed along, so a shipped source that the user switched off stays off in the copy.
        if (!SourceFile::readJsonFile(file, &object).isEmpty() || !writeOwnCopy(own, object, entry->definition.enabled)) {
            reportFault(kCopyFailed.arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(own)));
            return;
        }
        // The copy has to be in the catalog, and under watch, before the editor opens it; saving
        // there then triggers a reload.
        reload();
        file = own;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        reportFault(kNoEditor.arg(QDir::toNativeSeparators(file)));
}

void frmSources::removeSource()
{
    const SourceEntry *entry = selectedEntry();
    if (!entry)
        return;
    // The id and name are copied before the question, because events are handled while it is open
    // and the list may be read again. A refused source is named by its id, as in the list.
    const QString id = entry->id;
    const QString name = entry->isRefused() ? id : entry->definition.name;
    const QString question = entry->shipped ? kRemoveShippedQuestion : kRemoveQuestion;
    // No and Cancel both leave the source alone.
    if (m_host->prompts()->askYesNoCancel(kRemoveTitle, question.arg(name)) != UserPrompts::Answer::Yes)
        return;
    reportFault(m_catalog->remove(id));
    // Done after a fault too, so the list shows what the catalog really holds. If the row is gone,
    // selectId() moves to the first one.
    reload();
    m_host->sourcesChanged();
}

void frmSources::showHelp()
{
    m_host->showHelp(kHelpPage);
}

void frmSources::closeEvent(QCloseEvent *event)
{
    // Only cancels: testSource() tidies up by itself once Search() returns, and the window closes
    // without waiting for that.
    if (m_testAdapter)
        m_testAdapter->CancelSearch();
    event->accept();
}

void frmSources::keyPressEvent(QKeyEvent *event)
{
    // A plain QWidget does not close on Escape as a QDialog does. Going through close() makes sure
    // that closeEvent() cancels a running test.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
