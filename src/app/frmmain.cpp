#include "app/frmmain.h"

#include "gui/appsettings.h"
#include "app/guiprompts.h"
#include "app/programicon.h"
#include "app/storedpictures.h"
#include "net/terminationsignals.h"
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
#include "web/gui/webcommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSessionManager>
#include <QShortcut>
#include <QShortcutEvent>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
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

// Draws the row icon beside every row that has one (the placeholder has none), as Qt's
// delegate draws an icon the model gives as decoration. A delegate rather than a proxy
// model in front of the list: the view reads the list itself, and setting up a proxy's
// forwarding was a noticeable part of opening the window.
class RowIconDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != ResultList::ItemColumn || !index.data(Qt::UserRole + 2).toBool())
            return;
        // Read when the first offer shows, not while the window opens.
        if (m_icon.isNull())
            m_icon = resultRowIcon();
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->icon = m_icon;
        QIcon::Mode mode = QIcon::Normal;
        if (!(option->state & QStyle::State_Enabled))
            mode = QIcon::Disabled;
        else if (option->state & QStyle::State_Selected)
            mode = QIcon::Selected;
        const QIcon::State state = (option->state & QStyle::State_Open) ? QIcon::On : QIcon::Off;
        // Never larger than the view's decoration size, whatever sizes the icon has.
        option->decorationSize = option->decorationSize.boundedTo(m_icon.actualSize(option->decorationSize, mode, state));
    }

private:
    mutable QIcon m_icon;
};

// The list's column headings. Qt measures a heading in the bold face of its font, as a
// highlighted heading is drawn; these headings are never highlighted, so they are measured in
// the face they are drawn in, and the bold face is not loaded for a measurement alone (about
// half a millisecond of the start-up, which the start-up figure needs).
class ResultHeader : public QHeaderView
{
public:
    explicit ResultHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        // As the tree view's own header.
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setHighlightSections(false);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        if (!model())
            return QHeaderView::sectionSizeFromContents(logicalIndex);
        const QVariant hint = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
        if (hint.isValid())
            return hint.toSize();
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        option.fontMetrics = fontMetrics();
        QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
        if (isSortIndicatorShown())
            size.rwidth() += size.height() + style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this);
        return size;
    }
};

// Desktop themes may give these widget classes fonts of their own.
const char *const kThemedFontClasses[] = {
    "QMenu", "QMenuBar", "QMenuItem", "QMessageBox", "QLabel", "QTipLabel", "QStatusBar",
    "QMdiSubWindowTitleBar", "QDockWidgetTitle", "QPushButton", "QCheckBox", "QRadioButton",
    "QToolButton", "QAbstractItemView", "QListView", "QHeaderView", "QListBox", "QComboMenuItem",
    "QComboLineEdit",
};

// The layout is measured for a classic 8-point interface font (11 pixels). The window, its
// menus and every dialog share it, so that no part looks patched on in a theme's own font.
void applyInterfaceFont()
{
    QFont interfaceFont = QApplication::font();
    interfaceFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    interfaceFont.setPixelSize(11);
    QApplication::setFont(interfaceFont);
    for (const char *widgetClass : kThemedFontClasses)
        QApplication::setFont(interfaceFont, widgetClass);
}

// The font is in place before the window itself is made: a control measured in the theme's
// font first would load that font for nothing and be measured again in ours.
QWidget *withInterfaceFont(QWidget *parent)
{
    applyInterfaceFont();
    return parent;
}

void paintSolid(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Wide enough for nine in ten of the vendor names the services give, and for a price in the
// thousands.
const QString kUsualVendorName = QStringLiteral("Ridgeline Outfitters");
const QString kUsualPrice = QStringLiteral("9,999.99");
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
    m_places = MainLayout::designPlaces();
    buildControls();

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
    connect(m_engine, &SearchEngine::searchStarted, this, &frmMain::startProgress);
    connect(m_engine, &SearchEngine::serviceEnded, this, &frmMain::serviceEnded);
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

    placeAtDesign();
    syncState();
}

void frmMain::placeAtDesign()
{
    // The design size is the outer size; the minimum size has the last word.
    const QSize outer(pixels(MainLayout::kDesignOuterWidth), pixels(MainLayout::kDesignOuterHeight));
    resize(outer - kTypicalFrame);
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
    m_servicesAsked = int(Dispatch::row(m_engine->category()).size());
    m_servicesEnded = 0;
    m_progress->setRange(0, qMax(1, m_servicesAsked));
    m_progress->show();
    m_progressText->show();
    showProgress();
}

void frmMain::serviceEnded()
{
    if (!m_engine->isRunning())
        return;
    m_servicesEnded = qMin(m_servicesEnded + 1, m_servicesAsked);
    showProgress();
}

void frmMain::showProgress()
{
    if (m_progress->isHidden())
        return;
    m_progress->setValue(m_servicesEnded);
    m_progressText->setText(QStringLiteral("%1 of %2 services, %3 offers")
                                .arg(m_servicesEnded)
                                .arg(m_servicesAsked)
                                .arg(m_results->count()));
}

void frmMain::endProgress()
{
    m_progress->hide();
    m_progressText->hide();
}

frmMain::~frmMain()
{
    unload();
    // The adapters go before the list and the engine they report to.
    m_engine->releaseAdapters();
    setBusyPointer(false);
}

void frmMain::buildControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    Line1 = new QFrame(client);
    Line1->setFrameShape(QFrame::NoFrame);
    Line2 = new QFrame(client);
    Line2->setFrameShape(QFrame::NoFrame);
    // Palette colours rather than style sheets, which would bring Qt's style sheet engine
    // into the start-up for two lines.
    paintSolid(Line1, QColor(128, 128, 128));
    paintSolid(Line2, Qt::white);

    TabStrip1 = new QTabWidget(client);
    TabStrip1->addTab(new QWidget, QStringLiteral("Search Terms"));
    TabStrip1->setFocusPolicy(Qt::NoFocus);
    TabStrip1->tabBar()->setFocusPolicy(Qt::NoFocus);

    Frame1 = new QWidget(client);
    lblSearch = new QLabel(QStringLiteral("Category:"), Frame1);
    cmbCategories = new QComboBox(Frame1);
    cmbCategories->addItems(Dispatch::categories());
    lblFor = new QLabel(QStringLiteral("Find:"), Frame1);
    cmbSearchTerms = new QComboBox(Frame1);
    cmbSearchTerms->setEditable(true);
    cmbSearchTerms->setInsertPolicy(QComboBox::NoInsert);
    cmbSearchTerms->setMaxVisibleItems(10);
    cmbSearchTerms->lineEdit()->installEventFilter(this);
    chkConnectUsing = new QCheckBox(QStringLiteral("Connect to Internet Using:"), Frame1);
    cmbConnections = new QComboBox(Frame1);
    cmbConnections->setEnabled(false);
    chkDisconnect = new QCheckBox(QStringLiteral("Disconnect Dial-Up Networking after search"), Frame1);
    // Screen readers name a combo box after its label.
    lblSearch->setBuddy(cmbCategories);
    lblFor->setBuddy(cmbSearchTerms);
    for (QLabel *label : {lblSearch, lblFor})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    cmdFind = new QPushButton(QStringLiteral("&Find It!"), client);
    cmdFind->setDefault(true);
    cmdStop = new QPushButton(QStringLiteral("&Stop"), client);
    cmdStop->setEnabled(false);
    cmdNewSearch = new QPushButton(QStringLiteral("&New Search"), client);

    imgBanner = new QLabel(client);
    imgBanner->setFrameShape(QFrame::Box);
    imgBanner->setLineWidth(1);
    imgBanner->setPixmap(storedPixmap(kBannerPicture, kBannerPicture2x, devicePixelRatioF()));
    imgBanner->setScaledContents(true);

    Ani = new QLabel(client);
    Ani->setAlignment(Qt::AlignCenter);
    // The clip's first frame as a plain picture, there for the first paint. Reading the clip
    // itself (it caches every frame) waits until a search first plays it.
    Ani->setPixmap(storedPixmap(kSearchingStillPicture, kSearchingStillPicture2x, devicePixelRatioF()));

    lvResults = new QTreeView(client);
    lvResults->setHeader(new ResultHeader(lvResults));
    lvResults->setModel(m_results);
    lvResults->setItemDelegate(new RowIconDelegate(lvResults));
    lvResults->setRootIsDecorated(false);
    lvResults->setItemsExpandable(false);
    lvResults->setUniformRowHeights(true);
    lvResults->setAllColumnsShowFocus(true);
    lvResults->setSelectionMode(QAbstractItemView::SingleSelection);
    lvResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvResults->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView *header = lvResults->header();
    header->setSectionsMovable(false);
    // The arrow shows the order last applied; no section carries it while the list is in
    // the order the offers arrived.
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    // Item takes whatever Price and Vendor leave, so the columns always fill the list.
    header->setSectionResizeMode(ResultList::ItemColumn, QHeaderView::Stretch);

    // Tab order as the inputs are read: category, keywords, then the buttons.
    setTabOrder(cmbCategories, cmbSearchTerms);
    setTabOrder(cmbSearchTerms, chkConnectUsing);
    setTabOrder(chkConnectUsing, cmbConnections);
    setTabOrder(cmbConnections, chkDisconnect);
    setTabOrder(chkDisconnect, cmdFind);
    setTabOrder(cmdFind, cmdStop);
    setTabOrder(cmdStop, cmdNewSearch);
    setTabOrder(cmdNewSearch, lvResults);

    // "&Find It!" and "&Stop" share their access keys with the "&File" and "&Sort" menus;
    // the filter settles which of them a press goes to.
    cmdFind->installEventFilter(this);
    cmdStop->installEventFilter(this);

    m_status = new QLabel(SearchEngine::kReadyStatus);
    statusBar()->addWidget(m_status, 1);
    m_progressText = new QLabel;
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    statusBar()->addPermanentWidget(m_progressText);
    statusBar()->addPermanentWidget(m_progress);
    m_progressText->hide();
    m_progress->hide();
    statusBar()->setSizeGripEnabled(true);

    nameControls();
    m_scale = fittingScale();
    placeControls();
}

void frmMain::nameControls()
{
    const std::pair<QWidget *, const char *> names[] = {
        {Line1, "Line1"}, {Line2, "Line2"}, {TabStrip1, "TabStrip1"}, {Frame1, "Frame1"},
        {lblSearch, "lblSearch"}, {cmbCategories, "cmbCategories"}, {lblFor, "lblFor"},
        {cmbSearchTerms, "cmbSearchTerms"}, {chkConnectUsing, "chkConnectUsing"},
        {cmbConnections, "cmbConnections"}, {chkDisconnect, "chkDisconnect"}, {cmdFind, "cmdFind"},
        {cmdStop, "cmdStop"}, {cmdNewSearch, "cmdNewSearch"}, {imgBanner, "imgBanner"}, {Ani, "Ani"},
        {lvResults, "lvResults"}, {m_status, "SBar"}, {m_progress, "prgSearch"},
        {m_progressText, "lblProgress"},
    };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QLatin1String(name));

    // The combo boxes are named after their labels' words. On Linux a screen reader reads a
    // combo box's entry and takes its label from the buddy relation; the connections list has
    // no label of its own (the check box in front of it is one in effect), so its name is it.
    const std::pair<QComboBox *, QString> labelled[] = {
        {cmbCategories, lblSearch->text()}, {cmbSearchTerms, lblFor->text()},
        {cmbConnections, chkConnectUsing->text()},
    };
    for (const auto &[combo, label] : labelled)
        combo->setAccessibleName(QString(label).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    imgBanner->setAccessibleName(kCaption);
    Ani->setAccessibleName(QStringLiteral("Search animation"));
    lvResults->setAccessibleName(QStringLiteral("Search results"));
    m_status->setAccessibleName(QStringLiteral("Status"));
    m_progress->setAccessibleName(QStringLiteral("Search progress"));
    m_progressText->setAccessibleName(QStringLiteral("Services and offers so far"));
    TabStrip1->setAccessibleName(QStringLiteral("Search Terms"));
}

double frmMain::fittingScale() const
{
    // The design was drawn for a narrower font than ours. Every place grows by one factor, the
    // smallest that gives each control the room its text and its style need, so the window
    // keeps the design's arrangement and proportions. Measured at run time: the font's width
    // differs between scales (1x, 2x) and between desktops.
    ensurePolished();
    double scale = 1.0;
    // A pixel more than needed, for the rounding of places to whole pixels.
    const auto fit = [&scale](int neededPixels, int designTwips) {
        scale = qMax(scale, (neededPixels + 1) * double(MainLayout::kTwipsPerPixel) / designTwips);
    };
    const MainLayout::InputPlaces inputs = MainLayout::inputPlaces();
    const MainLayout::Places design = MainLayout::designPlaces();

    fit(lblSearch->minimumSizeHint().width(), inputs.categoryLabel.width());
    fit(lblFor->minimumSizeHint().width(), inputs.findLabel.width());
    fit(cmbCategories->sizeHint().width(), inputs.categories.width());
    const std::pair<QWidget *, QRect> rowControls[] = {
        {lblSearch, inputs.categoryLabel}, {cmbCategories, inputs.categories}, {lblFor, inputs.findLabel},
        {cmbSearchTerms, inputs.keywords}, {cmbConnections, inputs.connections},
        {chkConnectUsing, inputs.connectUsing}, {chkDisconnect, inputs.disconnect},
    };
    for (const auto &[widget, place] : rowControls)
        fit(widget->sizeHint().height(), place.height());
    const std::pair<QCheckBox *, QRect> boxes[] = {{chkConnectUsing, inputs.connectUsing},
                                                   {chkDisconnect, inputs.disconnect}};
    for (const auto &[box, place] : boxes)
        fit(box->sizeHint().width(), place.width());

    // A button needs its text and the style's bevel around it; its size hint would ask for
    // a style's minimum width as well, which the design's buttons never had.
    for (QPushButton *button : {cmdFind, cmdStop, cmdNewSearch}) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.features = button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        option.rect = QRect(0, 0, 200, 100);
        const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
        const int padding = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
        fit(text.width() + option.rect.width() - contents.width() + padding, design.find.width());
        fit(qMax(button->sizeHint().height(), text.height() + option.rect.height() - contents.height()),
            design.find.height());
    }

    // The tab's caption shows above Frame1, which covers the strip's page.
    fit(TabStrip1->tabBar()->sizeHint().height(), design.frame.top() - design.tabStrip.top());
    fit(qMax(m_status->sizeHint().height(), m_status->fontMetrics().height()) + 4, MainLayout::kStatusBarHeight);
    return scale;
}

int frmMain::pixels(int twips) const
{
    return MainLayout::toPixels(twips, m_scale);
}

void frmMain::placeControls()
{
    const MainLayout::InputPlaces inputs = MainLayout::inputPlaces();
    place(lblSearch, inputs.categoryLabel);
    place(cmbCategories, inputs.categories);
    place(lblFor, inputs.findLabel);
    place(cmbSearchTerms, inputs.keywords);
    place(chkConnectUsing, inputs.connectUsing);
    place(cmbConnections, inputs.connections);
    place(chkDisconnect, inputs.disconnect);

    const int statusHeight = pixels(MainLayout::kStatusBarHeight);
    statusBar()->setFixedHeight(statusHeight);
    m_progress->setFixedSize(pixels(1200), qMax(4, statusHeight - 6));

    // Price and Vendor as wide as the design has them, or as their heading (with the sort
    // arrow) or their usual content needs; Item takes the rest.
    QHeaderView *header = lvResults->header();
    const QFontMetrics metrics = lvResults->fontMetrics();
    // The item view's text margin on either side of a cell.
    const int cellMargin = 2 * (lvResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lvResults) + 1) + 2;
    const int price = std::max({pixels(600), header->sectionSizeHint(ResultList::PriceColumn),
                            metrics.horizontalAdvance(kUsualPrice) + cellMargin});
    const int vendor = std::max({pixels(1500), header->sectionSizeHint(ResultList::VendorColumn),
                             metrics.horizontalAdvance(kUsualVendorName) + cellMargin});
    lvResults->setColumnWidth(ResultList::PriceColumn, price);
    lvResults->setColumnWidth(ResultList::VendorColumn, vendor);
    header->setMinimumSectionSize(qMin(header->minimumSectionSize(), price));

    // Below this size the buttons would leave the window and the list would run into the
    // status bar.
    const MainLayout::Places design = MainLayout::designPlaces();
    const int rowHeight = qMax(metrics.height(), 16) + 4;
    const int listMinimum = header->sizeHint().height() + 3 * rowHeight + 2 * lvResults->frameWidth();
    centralWidget()->setMinimumSize(pixels(design.find.right() + 1 + MainLayout::kButtonsRightMargin),
                                    pixels(design.results.top()) + listMinimum);
    applyPlaces();
}

void frmMain::buildCommands()
{
    // Each feature adds its menus in turn, which gives the menu bar its order.
    m_fileCommands = new FileCommands(this);
    auto *resultCommands = new ResultCommands(this);
    m_searchCommands = new SearchCommands(this, m_engine, resultCommands->searchMenu());
    new WebCommands(this);

    menuBar()->installEventFilter(this);
    // The menus' own access keys go to the buttons while those are enabled; F10 reaches
    // the menus from the keyboard at any time, the arrow keys moving on from "&File".
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    QMenu *file = m_fileCommands->menu();
    connect(menuKey, &QShortcut::activated, this, [this, file] { menuBar()->setActiveAction(file->menuAction()); });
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
    m_status->setText(text);
}

QString frmMain::statusText() const
{
    return m_status->text();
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

void frmMain::place(QWidget *widget, const QRect &twips)
{
    if (widget)
        widget->setGeometry(MainLayout::toPixels(twips, m_scale));
}

void frmMain::applyPlaces()
{
    place(Line1, m_places.line1);
    place(Line2, m_places.line2);
    Line1->setFixedHeight(1);
    Line2->setGeometry(Line2->x(), 1, Line2->width(), 1);
    place(TabStrip1, m_places.tabStrip);
    place(Frame1, m_places.frame);
    place(cmdFind, m_places.find);
    place(cmdStop, m_places.stop);
    place(cmdNewSearch, m_places.newSearch);
    place(imgBanner, m_places.banner);
    place(Ani, m_places.animation);
    // The list's right and bottom edges follow the client area in whole pixels, so that
    // rounding never pushes it under the status bar or past the window's edge.
    if (QWidget *client = centralWidget(); client && client->width() > 0) {
        QRect list = MainLayout::toPixels(m_places.results, m_scale);
        // As the rule has it: the client width less 100.
        if (client->width() > pixels(100))
            list.setWidth(client->width() - pixels(100));
        if (client->height() > list.top())
            list.setBottom(client->height() - 1);
        lvResults->setGeometry(list);
        // Widened, the rules put the clip a little past the buttons' right edge; it stays in
        // line with them instead of leaving the window.
        const int buttonsRight = cmdFind->geometry().right();
        if (Ani->geometry().right() > buttonsRight)
            Ani->move(buttonsRight - Ani->width() + 1, Ani->y());
    } else {
        place(lvResults, m_places.results);
    }
    Frame1->raise();
}

void frmMain::Resize()
{
    QWidget *client = centralWidget();
    if (!client)
        return;
    const int frameExtra = isVisible() ? frameGeometry().width() - geometry().width() : 8;
    const int outerWidth = MainLayout::toTwips(width() + frameExtra, m_scale);
    // The client area runs down to the bottom edge; the status bar sits inside it.
    const int clientWidth = MainLayout::toTwips(client->width(), m_scale);
    const int clientHeight = MainLayout::toTwips(client->height() + statusBar()->height(), m_scale);
    m_places = MainLayout::resized(m_places, outerWidth, clientWidth, clientHeight, isMinimized());
    applyPlaces();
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

bool frmMain::accessKeyPressed(QObject *watched, const QKeySequence &key)
{
    // With a button and a menu title on the same key, Qt hands the presses to each in turn
    // and neither acts: the button only takes the focus, the menu opens every other time.
    // A key does one thing instead: it presses its button while the button is enabled, and
    // opens the menu otherwise (a disabled button's key never arrives here).
    for (QPushButton *button : {cmdFind, cmdStop}) {
        if (key != QKeySequence::mnemonic(button->text()))
            continue;
        if (watched == menuBar() && !button->isEnabled())
            return false;
        button->animateClick();
        return true;
    }
    return false;
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut
        && (watched == cmdFind || watched == cmdStop || watched == menuBar())
        && accessKeyPressed(watched, static_cast<QShortcutEvent *>(event)->key())) {
        return true;
    }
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
