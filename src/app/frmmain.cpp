#include "app/frmmain.h"

#include "gui/appsettings.h"
#include "app/guiprompts.h"
#include "app/programicon.h"
#include "net/terminationsignals.h"
#include "gui/sharedaccesskeys.h"
#include "gui/windowplace.h"
#include "files/gui/filecommands.h"
#include "results/gui/resultcommands.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/dialup/systemdialer.h"
#include "search/dialupconnection.h"
#include "search/dispatch.h"
#include "search/gui/searchcommands.h"
#include "search/keywordhistory.h"
#include "search/searchengine.h"
#include "sources/gui/sourcecommands.h"
#include "watch/gui/watchcommands.h"
#include "web/gui/webcommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include <csignal>
#include <functional>
#include <utility>

namespace {

const QString kCaption = QStringLiteral("Brimvex Cartolan");
const QString kClipFile = QStringLiteral("searching.gif");
const QString kClipFile2x = QStringLiteral("searching@2x.gif");
// Follow the name of a file passed on by a later copy while a search runs or a dialog is open.
const QString kOpensAfterSearch = QStringLiteral(" will open when the search ends");
const QString kOpensAfterDialog = QStringLiteral(" will open when the dialog closes");

// Calls back once, soon after the modal window it watches has closed: a dialog's own event
// loop has returned by then, and with it the command that showed the dialog. A dialog says
// so itself (also one the platform draws, whose widget never shows); any other window hides.
class ModalWatch : public QObject
{
public:
    // A window has one watch at most.
    static inline const QString kName = QStringLiteral("cartolan-modal-watch");

    ModalWatch(QWidget *watched, QObject *receiver, std::function<void()> callback)
        : QObject(watched)
        , m_receiver(receiver)
        , m_callback(std::move(callback))
    {
        setObjectName(kName);
        if (auto *dialog = qobject_cast<QDialog *>(watched))
            connect(dialog, &QDialog::finished, this, &ModalWatch::closed);
        else
            watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && watched == parent())
            closed();
        return false;
    }

private:
    void closed()
    {
        parent()->removeEventFilter(this);
        QTimer::singleShot(0, m_receiver, m_callback);
        deleteLater();
    }

    QObject *m_receiver;
    std::function<void()> m_callback;
};

// The font is in place before the window itself is made: a control measured in the theme's
// font first would load that font for nothing and be measured again in ours.
QWidget *withInterfaceFont(QWidget *parent)
{
    MainLayout::applyInterfaceFont();
    return parent;
}

// The frame is not known before the window shows, so a typical one is allowed for.
const QSize kTypicalFrame(8, 30);

} // namespace

frmMain::frmMain(UserPrompts *prompts, Dialer *dialer, QWidget *parent)
    : QMainWindow(withInterfaceFont(parent))
{
    // The pictures live in the widgets library, which is linked statically.
    Q_INIT_RESOURCE(cartolan);

    auto *ownPrompts = prompts ? nullptr : new GuiPrompts(this);
    m_ownPrompts.reset(ownPrompts);
    m_prompts = prompts ? prompts : ownPrompts;
    if (!dialer)
        m_ownDialer = createSystemDialer();
    m_dialer = dialer ? dialer : m_ownDialer.get();

    m_results = new ResultList(this);
    m_engine = new SearchEngine(m_results, m_prompts, m_dialer, this);

    setWindowTitle(kCaption);
    setWindowIcon(programIcon());
    MainLayout::Controls::build(this, m_results, kCaption);
    m_layout.fit();
    cmbSearchTerms->lineEdit()->installEventFilter(this);

    if (ownPrompts) {
        ownPrompts->onSelectKeywords = [this] {
            cmbSearchTerms->lineEdit()->selectAll();
            cmbSearchTerms->setFocus();
        };
    }

    // A file waiting for the search to end keeps its note in the status bar; the search's
    // own texts, one per item, would cover it at once.
    connect(m_engine, &SearchEngine::statusChanged, this, [this](const QString &status) {
        if (m_passedFiles.isEmpty())
            setStatusText(status);
    });
    connect(m_engine, &SearchEngine::stateChanged, this, &frmMain::syncState);
    connect(m_engine, &SearchEngine::historyChanged, this, &frmMain::syncHistory);
    connect(m_engine, &SearchEngine::searchStarted, this, [this] { m_searchUnderway = true; });
    connect(m_engine, &SearchEngine::searchEnded, this, &frmMain::searchEnded);
    connect(m_engine, &SearchEngine::keywordTextChanged, this,
            [this](const QString &text) { cmbSearchTerms->setEditText(text); });
    connect(m_engine, &SearchEngine::focusKeywords, this, [this] { cmbSearchTerms->setFocus(); });
    connect(m_results, &ResultList::rowPlaced, this, &frmMain::selectRow);
    connect(m_engine, &SearchEngine::searchStarted, this, [this] { m_lastCategory = m_engine->category(); });
    connect(m_engine, &SearchEngine::serviceEnded, this, &frmMain::rowEnded);
    connect(m_engine, &SearchEngine::searchEnded, this, &frmMain::endProgress);
    // The offers so far: whatever went into the list, duplicates dropped.
    for (auto signal : {&ResultList::rowsInserted, &ResultList::rowsRemoved})
        connect(m_results, signal, this, &frmMain::showProgress);
    connect(m_results, &ResultList::modelReset, this, &frmMain::showProgress);
    // The status bar has room for one text; what each service did in the last search is
    // its tooltip.
    connect(m_engine, &SearchEngine::reportChanged, this, [this] {
        statusBar()->setToolTip(m_engine->hasReport() ? m_engine->reportLines().join(QLatin1Char('\n')) : QString());
    });

    connect(cmdFind, &QPushButton::clicked, m_engine, &SearchEngine::FindClicked);
    connect(cmdStop, &QPushButton::clicked, m_engine, &SearchEngine::Stop);
    connect(cmdNewSearch, &QPushButton::clicked, m_engine, &SearchEngine::NewSearch);
    connect(cmbCategories, &QComboBox::currentTextChanged, m_engine, &SearchEngine::setCategory);
    connect(cmbSearchTerms, &QComboBox::editTextChanged, m_engine, &SearchEngine::setKeywordText);
    DialUpConnection *dialUp = m_engine->dialUp();
    connect(chkConnectUsing, &QCheckBox::clicked, dialUp, &DialUpConnection::connectUsingClicked);
    connect(chkDisconnect, &QCheckBox::toggled, dialUp, &DialUpConnection::setDisconnectChecked);
    connect(cmbConnections, &QComboBox::currentIndexChanged, dialUp, &DialUpConnection::setConnectionIndex);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { m_sessionEnding = true; });

    buildCommands();
    // After the commands: the sources' own start of a search reads them again and loads their
    // library, and only then does the list of what the search asks hold them.
    connect(m_engine, &SearchEngine::searchStarted, this, &frmMain::startProgress);

    placeAtDesign();
    syncState();
}

void frmMain::placeAtDesign()
{
    // The design size is the outer size; the minimum size has the last word.
    resize(m_layout.designOuterSize() - kTypicalFrame);
    centreOnPrimaryScreen();
}

void frmMain::centreOnPrimaryScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(WindowPlace::centredWithin(size() + kTypicalFrame, area, area).topLeft());
    }
}

void frmMain::restorePlace()
{
    m_restoredCategory = AppSettings::readValue(AppSettings::kWindowSection, AppSettings::kLastCategory).toString();
    const QByteArray saved = AppSettings::readValue(AppSettings::kWindowSection, AppSettings::kWindowGeometry).toByteArray();
    const QRect normal = WindowPlace::savedNormalGeometry(saved);
    // A size larger than every screen (a damaged or foreign record: 32767 pixels square would
    // take a gigabyte of window) is ignored with the rest of the place.
    if (normal.isEmpty() || !WindowPlace::fitsAScreen(normal.size()) || !restoreGeometry(saved)) {
        placeAtDesign();
        return;
    }
    // Qt would pull a window kept on a screen that is gone to the nearest edge of another; a
    // place on no screen is no place the user chose on this desktop, so the design's centre
    // it is, at the kept size. One mostly off its screen comes back onto it.
    const bool onAScreen = WindowPlace::isOnAScreen(normal);
    const QRect kept = onAScreen ? WindowPlace::keptOnAScreen(normal) : normal;
    if (!onAScreen || kept != normal) {
        const Qt::WindowStates states = windowState();
        setWindowState(states & ~Qt::WindowMaximized);
        resize(normal.size());
        if (onAScreen)
            move(kept.topLeft() - (geometry().topLeft() - pos()));
        else
            centreOnPrimaryScreen();
        setWindowState(states);
    }
}

void frmMain::startProgress()
{
    m_rowsAsked = int(m_engine->searchRows(m_engine->category()).size());
    m_rowsEnded = 0;
    prgSearch->setRange(0, qMax(1, m_rowsAsked));
    prgSearch->show();
    lblProgress->show();
    showProgress();
}

void frmMain::rowEnded()
{
    if (!m_engine->isRunning())
        return;
    m_rowsEnded = qMin(m_rowsEnded + 1, m_rowsAsked);
    showProgress();
}

void frmMain::showProgress()
{
    if (prgSearch->isHidden())
        return;
    prgSearch->setValue(m_rowsEnded);
    lblProgress->setText(QStringLiteral("%1 of %2 services, %3 offers")
                             .arg(m_rowsEnded)
                             .arg(m_rowsAsked)
                             .arg(m_results->count()));
}

void frmMain::endProgress()
{
    prgSearch->hide();
    lblProgress->hide();
}

frmMain::~frmMain()
{
    unload();
    // The adapters go before the list and the engine they report to.
    m_engine->releaseAdapters();
    setBusyPointer(false);
}

void frmMain::buildCommands()
{
    // Each feature adds its menus in turn, which gives the menu bar its order.
    m_fileCommands = new FileCommands(this);
    connect(m_fileCommands, &FileCommands::readEnded, this, [this] {
        if (!m_passedFiles.isEmpty())
            openWaitingFiles();
    });
    auto *resultCommands = new ResultCommands(this);
    m_searchCommands = new SearchCommands(this, m_engine, resultCommands->searchMenu());
    auto *sourceCommands = new SourceCommands(this, m_engine, resultCommands->searchMenu());
    auto *webCommands = new WebCommands(this);
    sourceCommands->setHelpOpener([webCommands](const QString &page) { webCommands->showTopic(page); });

    // "&Find It!" and "&Stop" share their access keys with the "&File" and "&Sort" menus.
    new SharedAccessKeys(this, {cmdFind, cmdStop}, m_fileCommands->menu());
}

QMenu *frmMain::addMenu(const QString &name, const QString &caption)
{
    QMenu *menu = menuBar()->addMenu(caption);
    menu->setObjectName(name);
    return menu;
}

QList<QMenu *> frmMain::topMenus() const
{
    QList<QMenu *> list;
    for (QAction *a : menuBar()->actions()) {
        if (a->menu())
            list.append(a->menu());
    }
    return list;
}

QString frmMain::commandLinePath(const QStringList &arguments)
{
    return arguments.mid(1).join(QLatin1Char(' ')).trimmed();
}

qint64 frmMain::commandLineWatch(const QStringList &arguments)
{
    if (arguments.size() != 3 || arguments.at(1) != QLatin1String("--show-watch"))
        return 0;
    bool ok = false;
    const qint64 watchId = arguments.at(2).toLongLong(&ok);
    return ok && watchId > 0 ? watchId : 0;
}

void frmMain::showWatch(qint64 watchId)
{
    m_searchCommands->watches()->showList(watchId);
}

void frmMain::load(const QString &commandLine)
{
    // Stage 1.
    QCoreApplication::processEvents();
    // What the dialer knows at once; the controls stay closed until its probe has answered
    // (asked for at the end of the load).
    m_engine->dialUp()->loadEntries();
    QCoreApplication::processEvents();
    cmbCategories->setCurrentIndex(0);
    // The category last searched, when the previous run kept one that still exists.
    const int restored = cmbCategories->findText(m_restoredCategory, Qt::MatchFixedString);
    if (!m_restoredCategory.isEmpty() && restored >= 0)
        cmbCategories->setCurrentIndex(restored);
    m_engine->setCategory(cmbCategories->currentText());
    QCoreApplication::processEvents();

    bool settingsReadable = true;
    const QString stored = AppSettings::read(AppSettings::kRecentSearches, &settingsReadable);
    const QStringList entries = KeywordHistory::parse(stored);
    QStringList loaded;
    for (const QString &entry : entries) {
        loaded.append(entry);
        QCoreApplication::processEvents();
    }
    m_engine->setHistory(loaded);
    cmbSearchTerms->setEditText(QString());
    m_searchCommands->load();

    // Stage 2.
    m_engine->createAdapters();
    QCoreApplication::processEvents();
    Resize();

    // Whatever exists is handed on, so that a device, a FIFO or a folder gets the open
    // failure message instead of nothing.
    // Not once a termination signal has closed the window during the load.
    if (!m_unloaded && !commandLine.isEmpty() && QFileInfo::exists(commandLine))
        OpenFile(commandLine);

    // The window has painted by now; the connection manager's entries can wait until the
    // load is over, and the dial-up controls open when the answer comes.
    QTimer::singleShot(0, m_engine->dialUp(), &DialUpConnection::probe);
}

void frmMain::loadClip()
{
    if (m_clip)
        return;
    // The clip drawn at twice the size on a screen of two device pixels per pixel. A movie
    // knows no device pixel ratio, so its frames are shown as pictures that carry one.
    const qreal ratio = Ani->devicePixelRatioF() >= 1.5 ? 2 : 1;
    m_clip = new QMovie(programFolder() + QLatin1Char('/') + (ratio > 1 ? kClipFile2x : kClipFile), QByteArray(), this);
    m_clip->setCacheMode(QMovie::CacheAll);
    connect(m_clip, &QMovie::frameChanged, Ani, [this, ratio] {
        QPixmap frame = m_clip->currentPixmap();
        frame.setDevicePixelRatio(ratio);
        Ani->setPixmap(frame);
    });
}

void frmMain::OpenFile(const QString &filePath)
{
    m_fileCommands->OpenFile(filePath);
}

void frmMain::openPassedFile(const QString &filePath)
{
    // A file already waiting, or being opened (its error perhaps on the screen), is not
    // queued again: a desktop that hands the same file over many times gets one answer.
    if (filePath == m_openingPassedFile || m_passedFiles.contains(filePath))
        return;
    m_passedFiles.append(filePath);
    openWaitingFiles();
}

void frmMain::openWaitingFiles()
{
    // Each file opens from here alone, one after the other: a file handed over while an
    // earlier one's error box is open waits for the box instead of opening inside it.
    if (m_openingPassedFiles)
        return;
    if (m_closing || m_unloaded) {
        showStatusUnderNote();
        return;
    }
    // Opening during a search would replace the list under it, or under its end, which
    // still counts the rows and sets the final status; opening under a dialog would change
    // the list that the dialog's command (a save) is about to use.
    QString waitNote;
    if (m_searchUnderway || isSearching()) {
        waitNote = kOpensAfterSearch;
    } else if (m_fileCommands->isReading()) {
        // Its progress dialog goes without a close; the read's end calls again.
        waitNote = kOpensAfterDialog;
    } else if (QWidget *modal = QApplication::activeModalWidget()) {
        if (!modal->findChild<QObject *>(ModalWatch::kName, Qt::FindDirectChildrenOnly))
            new ModalWatch(modal, this, [this] { openWaitingFiles(); });
        waitNote = kOpensAfterDialog;
    }
    if (!waitNote.isEmpty()) {
        if (!m_passedFiles.isEmpty()) {
            if (!m_noteShown)
                m_statusUnderNote = statusText();
            m_noteShown = true;
            setStatusText(QFileInfo(m_passedFiles.constLast()).fileName() + waitNote);
        }
        return;
    }
    showStatusUnderNote();
    m_openingPassedFiles = true;
    while (!m_passedFiles.isEmpty() && !m_closing && !m_unloaded) {
        m_openingPassedFile = m_passedFiles.takeFirst();
        OpenFile(m_openingPassedFile);
        m_openingPassedFile.clear();
    }
    m_openingPassedFiles = false;
}

void frmMain::showStatusUnderNote()
{
    if (std::exchange(m_noteShown, false))
        setStatusText(m_statusUnderNote);
}

void frmMain::searchEnded()
{
    m_searchUnderway = false;
    if (m_passedFiles.isEmpty())
        return;
    // The search's own last status, which the note covered.
    m_statusUnderNote = m_engine->status();
    openWaitingFiles();
}

bool frmMain::isSearching() const
{
    return m_engine->isRunning();
}

int frmMain::selectedRow() const
{
    const QModelIndex current = lvResults->currentIndex();
    if (!current.isValid() || !lvResults->selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return -1;
    return current.row();
}

void frmMain::selectRow(int row)
{
    if (row < 0 || row >= m_results->count())
        return;
    const QModelIndex index = lvResults->model()->index(row, 0);
    lvResults->setCurrentIndex(index);
    lvResults->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    lvResults->scrollTo(index);
}

void frmMain::setStatusText(const QString &text)
{
    SBar->setText(text);
}

QString frmMain::statusText() const
{
    return SBar->text();
}

void frmMain::setBusyPointer(bool busy)
{
    if (busy == m_busyPointer)
        return;
    m_busyPointer = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void frmMain::syncState()
{
    const bool running = m_engine->isRunning();
    cmdFind->setEnabled(!running);
    cmdStop->setEnabled(running);
    Frame1->setEnabled(!running);
    const bool inputs = m_engine->inputsEnabled();
    lblSearch->setEnabled(inputs);
    cmbCategories->setEnabled(inputs);
    lblFor->setEnabled(inputs);
    cmbSearchTerms->setEnabled(inputs);
    const DialUpConnection *dialUp = m_engine->dialUp();
    chkConnectUsing->setEnabled(dialUp->connectUsingEnabled());
    cmbConnections->setEnabled(dialUp->connectionsEnabled());
    chkDisconnect->setEnabled(dialUp->disconnectEnabled());
    if (cmbConnections->count() != dialUp->connectionEntries().size()) {
        QSignalBlocker block(cmbConnections);
        cmbConnections->clear();
        cmbConnections->addItems(dialUp->connectionEntries());
        cmbConnections->setCurrentIndex(dialUp->connectionIndex());
    }
    setBusyPointer(m_engine->isStopping());
    if (m_engine->isAnimating() && (!m_clip || m_clip->state() != QMovie::Running)) {
        loadClip();
        m_clip->start();
    } else if (!m_engine->isAnimating() && m_clip && m_clip->state() != QMovie::NotRunning) {
        m_clip->stop();
        m_clip->jumpToFrame(0);
    }
}

void frmMain::syncHistory()
{
    const QString text = cmbSearchTerms->currentText();
    QSignalBlocker block(cmbSearchTerms);
    cmbSearchTerms->clear();
    cmbSearchTerms->addItems(m_engine->history());
    cmbSearchTerms->setCurrentIndex(-1);
    cmbSearchTerms->setEditText(text);
}

void frmMain::Resize()
{
    m_layout.resize();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    Resize();
}

void frmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Resize();
}

void frmMain::keyPressEvent(QKeyEvent *event)
{
    // Find It! is the window's default button: Enter pressed on any control that does not
    // use it itself (the category list, the check boxes, the result list) starts a search.
    // Dialogs are windows of their own, so their keys never arrive here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && cmdFind->isEnabled()) {
        cmdFind->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the keyword box presses the default button, as in a dialog.
    if (watched == cmbSearchTerms->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && cmdFind->isEnabled()) {
            cmdFind->click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMain::closeOnTerminationSignal()
{
    auto *termination = new TerminationSignals({SIGTERM}, this);
    connect(termination, &TerminationSignals::arrived, this, [this] {
        m_sessionEnding = true;
        // A box or dialog open now (the error about a file the program was started with)
        // would go on running its own event loop, and the process with it, after the window
        // has gone: each is closed first, as its close box closes it.
        while (QWidget *modal = QApplication::activeModalWidget()) {
            modal->close();
            if (QApplication::activeModalWidget() == modal)
                break;
        }
        close();
    });
}

void frmMain::closeEvent(QCloseEvent *event)
{
    m_closing = true;
    const bool closing = m_engine->closeRequested(m_sessionEnding);
    m_closing = false;
    if (!closing) {
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

void frmMain::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    AppSettings::write(AppSettings::kRecentSearches, KeywordHistory::serialize(m_engine->history()));
    AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kWindowGeometry, saveGeometry());
    if (!m_lastCategory.isEmpty())
        AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kLastCategory, m_lastCategory);
}
