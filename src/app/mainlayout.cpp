#include "app/mainlayout.h"

#include "app/programicon.h"
#include "app/storedpictures.h"
#include "results/resultlist.h"
#include "search/dispatch.h"
#include "search/searchengine.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace MainLayout {

namespace {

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

} // namespace

QRect toPixels(const QRect &twips)
{
    return QRect(toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
                 toPixels(twips.height()));
}

int toPixels(int twips, double scale)
{
    return qRound(twips * scale / kTwipsPerPixel);
}

QRect toPixels(const QRect &twips, double scale)
{
    const int left = toPixels(twips.x(), scale);
    const int top = toPixels(twips.y(), scale);
    return QRect(left, top, toPixels(twips.x() + twips.width(), scale) - left,
                 toPixels(twips.y() + twips.height(), scale) - top);
}

int toTwips(int pixels, double scale)
{
    return qRound(pixels * kTwipsPerPixel / scale);
}

Places designPlaces()
{
    Places p;
    p.line1 = QRect(0, 0, 9900, 15);
    p.line2 = QRect(0, 10, 9900, 15);
    p.tabStrip = QRect(60, 120, 7035, 1575);
    p.frame = QRect(120, 480, 6915, 1155);
    p.find = QRect(7200, 420, 1095, 375);
    p.stop = QRect(7200, 840, 1095, 375);
    p.newSearch = QRect(7200, 1260, 1095, 375);
    p.banner = QRect(60, 1740, 7080, 960);
    p.animation = QRect(7200, 1740, 1095, 915);
    p.results = QRect(60, 2700, 8235, 1875);
    return p;
}

InputPlaces inputPlaces()
{
    InputPlaces p;
    // First row: both labels (design tops 120, heights 195 and 255) take the row's combo boxes'
    // 60 to 375.
    p.categoryLabel = QRect(180, 60, 735, 315);
    p.categories = QRect(960, 60, 1935, 315);
    p.findLabel = QRect(3240, 60, 375, 315);
    p.keywords = QRect(3660, 60, 3015, 315);
    // Second row: the check box (design 540 to 735) spans its combo box's 480 to 795.
    p.connectUsing = QRect(180, 480, 2295, 315);
    p.connections = QRect(2520, 480, 4155, 315);
    // Third row, no combo box: centred where the design has it (840 to 1095), as tall as a row.
    p.disconnect = QRect(180, 810, 3735, 315);
    return p;
}

Places resized(const Places &current, int outerWidth, int clientWidth, int clientHeight, bool minimized)
{
    Places p = current;
    // A size that cannot be set (the window is smaller than the list's top) stays as it was.
    const int width = clientWidth - 100;
    const int height = clientHeight - p.results.top() - kStatusBarHeight;
    if (width >= 0)
        p.results.setWidth(width);
    if (height >= 0)
        p.results.setHeight(height);

    if (minimized || outerWidth <= kWideThreshold)
        return p;

    p.line1.setRight(outerWidth - 1);
    p.line2.setRight(p.line1.right());
    const int buttonsLeft = clientWidth - 1125;
    p.stop.moveLeft(buttonsLeft);
    p.find.moveLeft(buttonsLeft);
    p.newSearch.moveLeft(buttonsLeft);
    p.animation.moveLeft(p.find.left() + 50);
    p.tabStrip.setWidth(p.find.left() - 200);
    // Measured from the window's edge, not from the tab strip's own left; the division
    // truncates toward zero as whole numbers do.
    p.frame.moveLeft((p.tabStrip.width() - 6915) / 2);
    p.banner.moveLeft(p.frame.left());
    return p;
}

// The classic 8-point font is 11 pixels. The window, its menus and every dialog share it, so
// that no part looks patched on in a theme's own font.
void applyInterfaceFont()
{
    QFont interfaceFont = QApplication::font();
    interfaceFont.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    interfaceFont.setPixelSize(11);
    QApplication::setFont(interfaceFont);
    for (const char *widgetClass : kThemedFontClasses)
        QApplication::setFont(interfaceFont, widgetClass);
}

void Controls::build(QMainWindow *window, ResultList *results, const QString &caption)
{
    auto *client = new QWidget(window);
    client->setObjectName(QStringLiteral("client"));
    window->setCentralWidget(client);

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
    imgBanner->setPixmap(storedPixmap(kBannerPicture, kBannerPicture2x, window->devicePixelRatioF()));
    imgBanner->setScaledContents(true);

    Ani = new QLabel(client);
    Ani->setAlignment(Qt::AlignCenter);
    // The clip's first frame as a plain picture, there for the first paint. Reading the clip
    // itself (it caches every frame) waits until a search first plays it.
    Ani->setPixmap(storedPixmap(kSearchingStillPicture, kSearchingStillPicture2x, window->devicePixelRatioF()));

    lvResults = new QTreeView(client);
    lvResults->setHeader(new ResultHeader(lvResults));
    lvResults->setModel(results);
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
    QWidget::setTabOrder(cmbCategories, cmbSearchTerms);
    QWidget::setTabOrder(cmbSearchTerms, chkConnectUsing);
    QWidget::setTabOrder(chkConnectUsing, cmbConnections);
    QWidget::setTabOrder(cmbConnections, chkDisconnect);
    QWidget::setTabOrder(chkDisconnect, cmdFind);
    QWidget::setTabOrder(cmdFind, cmdStop);
    QWidget::setTabOrder(cmdStop, cmdNewSearch);
    QWidget::setTabOrder(cmdNewSearch, lvResults);

    SBar = new QLabel(SearchEngine::kReadyStatus);
    QStatusBar *statusBar = window->statusBar();
    statusBar->addWidget(SBar, 1);
    lblProgress = new QLabel;
    prgSearch = new QProgressBar;
    prgSearch->setTextVisible(false);
    statusBar->addPermanentWidget(lblProgress);
    statusBar->addPermanentWidget(prgSearch);
    lblProgress->hide();
    prgSearch->hide();
    statusBar->setSizeGripEnabled(true);

    const std::pair<QWidget *, const char *> names[] = {
        {Line1, "Line1"}, {Line2, "Line2"}, {TabStrip1, "TabStrip1"}, {Frame1, "Frame1"},
        {lblSearch, "lblSearch"}, {cmbCategories, "cmbCategories"}, {lblFor, "lblFor"},
        {cmbSearchTerms, "cmbSearchTerms"}, {chkConnectUsing, "chkConnectUsing"},
        {cmbConnections, "cmbConnections"}, {chkDisconnect, "chkDisconnect"}, {cmdFind, "cmdFind"},
        {cmdStop, "cmdStop"}, {cmdNewSearch, "cmdNewSearch"}, {imgBanner, "imgBanner"}, {Ani, "Ani"},
        {lvResults, "lvResults"}, {SBar, "SBar"}, {prgSearch, "prgSearch"},
        {lblProgress, "lblProgress"},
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
    imgBanner->setAccessibleName(caption);
    Ani->setAccessibleName(QStringLiteral("Search animation"));
    lvResults->setAccessibleName(QStringLiteral("Search results"));
    SBar->setAccessibleName(QStringLiteral("Status"));
    prgSearch->setAccessibleName(QStringLiteral("Search progress"));
    lblProgress->setAccessibleName(QStringLiteral("Services and offers so far"));
    TabStrip1->setAccessibleName(QStringLiteral("Search Terms"));
}

Engine::Engine(QMainWindow *window, const Controls &controls)
    : m_window(window)
    , m_controls(controls)
{
}

void Engine::fit()
{
    m_scale = fittingScale();
    placeControls();
}

double Engine::fittingScale() const
{
    const Controls &c = m_controls;
    // The design was drawn for a narrower font than ours. Every place grows by one factor, the
    // smallest that gives each control the room its text and its style need, so the window
    // keeps the design's arrangement and proportions. Measured at run time: the font's width
    // differs between scales (1x, 2x) and between desktops.
    m_window->ensurePolished();
    double scale = 1.0;
    // A pixel more than needed, for the rounding of places to whole pixels.
    const auto fit = [&scale](int neededPixels, int designTwips) {
        scale = qMax(scale, (neededPixels + 1) * double(kTwipsPerPixel) / designTwips);
    };
    const InputPlaces inputs = inputPlaces();
    const Places design = designPlaces();

    fit(c.lblSearch->minimumSizeHint().width(), inputs.categoryLabel.width());
    fit(c.lblFor->minimumSizeHint().width(), inputs.findLabel.width());
    fit(c.cmbCategories->sizeHint().width(), inputs.categories.width());
    const std::pair<QWidget *, QRect> rowControls[] = {
        {c.lblSearch, inputs.categoryLabel}, {c.cmbCategories, inputs.categories}, {c.lblFor, inputs.findLabel},
        {c.cmbSearchTerms, inputs.keywords}, {c.cmbConnections, inputs.connections},
        {c.chkConnectUsing, inputs.connectUsing}, {c.chkDisconnect, inputs.disconnect},
    };
    for (const auto &[widget, place] : rowControls)
        fit(widget->sizeHint().height(), place.height());
    const std::pair<QCheckBox *, QRect> boxes[] = {{c.chkConnectUsing, inputs.connectUsing},
                                                   {c.chkDisconnect, inputs.disconnect}};
    for (const auto &[box, place] : boxes)
        fit(box->sizeHint().width(), place.width());

    // A button needs its text and the style's bevel around it; its size hint would ask for
    // a style's minimum width as well, which the design's buttons never had.
    for (QPushButton *button : {c.cmdFind, c.cmdStop, c.cmdNewSearch}) {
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
    fit(c.TabStrip1->tabBar()->sizeHint().height(), design.frame.top() - design.tabStrip.top());
    fit(qMax(c.SBar->sizeHint().height(), c.SBar->fontMetrics().height()) + 4, kStatusBarHeight);
    return scale;
}

int Engine::pixels(int twips) const
{
    return toPixels(twips, m_scale);
}

QSize Engine::designOuterSize() const
{
    return QSize(pixels(kDesignOuterWidth), pixels(kDesignOuterHeight));
}

void Engine::placeControls()
{
    const Controls &c = m_controls;
    const InputPlaces inputs = inputPlaces();
    place(c.lblSearch, inputs.categoryLabel);
    place(c.cmbCategories, inputs.categories);
    place(c.lblFor, inputs.findLabel);
    place(c.cmbSearchTerms, inputs.keywords);
    place(c.chkConnectUsing, inputs.connectUsing);
    place(c.cmbConnections, inputs.connections);
    place(c.chkDisconnect, inputs.disconnect);

    const int statusHeight = pixels(kStatusBarHeight);
    m_window->statusBar()->setFixedHeight(statusHeight);
    c.prgSearch->setFixedSize(pixels(1200), qMax(4, statusHeight - 6));

    // Price and Vendor as wide as the design has them, or as their heading (with the sort
    // arrow) or their usual content needs; Item takes the rest.
    QHeaderView *header = c.lvResults->header();
    const QFontMetrics metrics = c.lvResults->fontMetrics();
    // The item view's text margin on either side of a cell.
    const int cellMargin = 2 * (c.lvResults->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, c.lvResults) + 1) + 2;
    const int price = std::max({pixels(600), header->sectionSizeHint(ResultList::PriceColumn),
                            metrics.horizontalAdvance(kUsualPrice) + cellMargin});
    const int vendor = std::max({pixels(1500), header->sectionSizeHint(ResultList::VendorColumn),
                             metrics.horizontalAdvance(kUsualVendorName) + cellMargin});
    c.lvResults->setColumnWidth(ResultList::PriceColumn, price);
    c.lvResults->setColumnWidth(ResultList::VendorColumn, vendor);
    header->setMinimumSectionSize(qMin(header->minimumSectionSize(), price));

    // Below this size the buttons would leave the window and the list would run into the
    // status bar.
    const Places design = designPlaces();
    const int rowHeight = qMax(metrics.height(), 16) + 4;
    const int listMinimum = header->sizeHint().height() + 3 * rowHeight + 2 * c.lvResults->frameWidth();
    m_window->centralWidget()->setMinimumSize(pixels(design.find.right() + 1 + kButtonsRightMargin),
                                              pixels(design.results.top()) + listMinimum);
    applyPlaces();
}

void Engine::place(QWidget *widget, const QRect &twips)
{
    if (widget)
        widget->setGeometry(toPixels(twips, m_scale));
}

void Engine::applyPlaces()
{
    const Controls &c = m_controls;
    place(c.Line1, m_places.line1);
    place(c.Line2, m_places.line2);
    c.Line1->setFixedHeight(1);
    c.Line2->setGeometry(c.Line2->x(), 1, c.Line2->width(), 1);
    place(c.TabStrip1, m_places.tabStrip);
    place(c.Frame1, m_places.frame);
    place(c.cmdFind, m_places.find);
    place(c.cmdStop, m_places.stop);
    place(c.cmdNewSearch, m_places.newSearch);
    place(c.imgBanner, m_places.banner);
    place(c.Ani, m_places.animation);
    // The list's right and bottom edges follow the client area in whole pixels, so that
    // rounding never pushes it under the status bar or past the window's edge.
    if (QWidget *client = m_window->centralWidget(); client && client->width() > 0) {
        QRect list = toPixels(m_places.results, m_scale);
        // As the rule has it: the client width less 100.
        if (client->width() > pixels(100))
            list.setWidth(client->width() - pixels(100));
        if (client->height() > list.top())
            list.setBottom(client->height() - 1);
        c.lvResults->setGeometry(list);
        // Widened, the rules put the clip a little past the buttons' right edge; it stays in
        // line with them instead of leaving the window.
        const int buttonsRight = c.cmdFind->geometry().right();
        if (c.Ani->geometry().right() > buttonsRight)
            c.Ani->move(buttonsRight - c.Ani->width() + 1, c.Ani->y());
    } else {
        place(c.lvResults, m_places.results);
    }
    c.Frame1->raise();
}

void Engine::resize()
{
    QWidget *client = m_window->centralWidget();
    if (!client)
        return;
    const int frameExtra = m_window->isVisible() ? m_window->frameGeometry().width() - m_window->geometry().width() : 8;
    const int outerWidth = toTwips(m_window->width() + frameExtra, m_scale);
    // The client area runs down to the bottom edge; the status bar sits inside it.
    const int clientWidth = toTwips(client->width(), m_scale);
    const int clientHeight = toTwips(client->height() + m_window->statusBar()->height(), m_scale);
    m_places = resized(m_places, outerWidth, clientWidth, clientHeight, m_window->isMinimized());
    applyPlaces();
}

} // namespace MainLayout
