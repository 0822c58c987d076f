#include "search/fakeadapter.h"
#include "common/testoffer.h"

#include "gui/appsettings.h"
#include "app/filetyperegistration.h"
#include "app/frmmain.h"
#include "app/mainlayout.h"
#include "gui/windowplace.h"
#include "files/gui/filecommands.h"
#include "files/resultsfile.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include "results/gui/frmfind.h"
#include "search/gui/frmsearchreport.h"
#include "help/frmabout.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

using namespace MainLayout;

namespace {

// A window whose Find It! asks one fake VirtualOutlet among the greeting cards; log lists
// every search the fake was asked for.
struct CardSearchWindow
{
    explicit CardSearchWindow(const QString &keywords = QStringLiteral("birthday"))
    {
        w.engine()->setAdapter(AdapterFactory::VirtualOutletStep, adapter);
        w.controlsForTesting().cmbCategories->setCurrentText(QStringLiteral("Greeting Cards"));
        if (!keywords.isEmpty())
            w.controlsForTesting().cmbSearchTerms->setEditText(keywords);
    }

    RecordingPrompts prompts;
    NullDialer dialer;
    // The window is given the addresses of prompts and dialer, so both are declared before it:
    // they are constructed earlier and destroyed later. The same goes for log, whose address the
    // adapter takes.
    frmMain w{&prompts, &dialer};
    QStringList log;
    FakeAdapter *adapter = new FakeAdapter(QStringLiteral("VirtualOutlet"), &log);
};

// A results file of three rows named saved.cxr in dir, or of one row under another name;
// empty when it could not be written.
QString savedResults(const QTemporaryDir &dir, const QString &name = QStringLiteral("saved.cxr"))
{
    const TestOffer shop = TestOffer().vendor("Shop").price("1.00").vendorUrl("http://shop.example/");
    QList<ResultRow> rows = {
        shop.item("Saved one").url("http://shop.example/1").row(),
        shop.item("Saved two").url("http://shop.example/2").row(),
        shop.item("Saved three").url("http://shop.example/3").row(),
    };
    if (name != QStringLiteral("saved.cxr"))
        rows = {shop.item(name).url(QStringLiteral("http://shop.example/") + name).row()};
    const QString path = dir.filePath(name);
    ResultsFileError error;
    return saveResults(rows, path, &error) ? path : QString();
}

// Titles in list order, so a comparison with an expected list also checks the order and the number
// of rows.
QStringList itemTexts(const ResultList *list)
{
    QStringList texts;
    for (const ResultRow &row : list->rows())
        texts << row.text;
    return texts;
}

// Two screens side by side, as the place tables have them: 0..1919 and 1920..3199.
const QList<QRect> kTwoScreens{QRect(0, 0, 1920, 1200), QRect(1920, 0, 1280, 1024)};

// Must stay in step with the titles and the order in savedResults(), as tests compare the loaded
// list with it.
const QStringList kSavedTexts = {QStringLiteral("Saved one"), QStringLiteral("Saved two"), QStringLiteral("Saved three")};

// Prompts that note how deeply their message boxes nest, and that can run something while a
// box is "open", as a hand-over arriving then would.
struct NestingPrompts : RecordingPrompts
{
    std::function<void()> whileShown;
    int depth = 0;
    int deepest = 0;

    void message(Icon icon, const QString &title, const QString &text) override
    {
        deepest = qMax(deepest, ++depth);
        RecordingPrompts::message(icon, title, text);
        if (const auto run = std::exchange(whileShown, nullptr))
            run();
        --depth;
    }
};

QString openErrorStart(const QString &name)
{
    return QStringLiteral("Unable to open search results from ") + name + QStringLiteral("\r\n\r\n");
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each row of a data-driven test as well, so a place or category
    // written by a window closed in one row cannot reach the next.
    void init()
    {
        // Every test starts as a first start: no kept place, no kept category.
        AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kWindowGeometry, QByteArray());
        AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kLastCategory, QString());
    }

    // A first start shows the design's size (or the minimum, where our font needs more),
    // centred on the screen.
    void firstStartCentred()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.restorePlace();
        const QSize design(toPixels(kDesignOuterWidth, w.layoutScale()), toPixels(kDesignOuterHeight, w.layoutScale()));
        // The expected width is the scaled outer width less 8 pixels, and the height the outer
        // height less 30, because width() and height() leave out the window's frame. The minimum
        // wins when it is larger.
        QCOMPARE(w.width(), qMax(design.width() - 8, w.minimumWidth()));
        QCOMPARE(w.height(), qMax(design.height() - 30, w.minimumHeight()));
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(w.geometry().center().x() - area.center().x()) <= 8);
        QVERIFY(qAbs(w.geometry().center().y() - area.center().y()) <= 30);
    }

    void remembersPlace_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("maximised");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QPoint>("at"); // where a kept place comes back
        QTest::newRow("on the screen") << QRect(40, 50, 640, 420) << false << true << QPoint(40, 50);
        QTest::newRow("maximised") << QRect(60, 70, 650, 400) << true << true << QPoint(60, 70);
        QTest::newRow("off every screen") << QRect(-6000, -5000, 660, 410) << false << false << QPoint();
        QTest::newRow("a quarter on the screen")
            << QRect(-480, 50, 640, 420) << false << true << QPoint(0, 50);
    }

    // Size, position and maximised state are kept at closing and restored at the next start;
    // a place that lies off every screen gives the centre of the screen, at the kept size.
    void remembersPlace()
    {
        QFETCH(QRect, place);
        QFETCH(bool, maximised);
        QFETCH(bool, kept);
        QFETCH(QPoint, at);
        {
            RecordingPrompts prompts;
            NullDialer dialer;
            frmMain first(&prompts, &dialer);
            first.restorePlace();
            first.setGeometry(place);
            if (maximised)
                first.showMaximized();
            else
                first.show();
            QVERIFY(QTest::qWaitForWindowExposed(&first));
            QVERIFY(first.close());
        }
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain second(&prompts, &dialer);
        second.restorePlace();
        QCOMPARE(bool(second.windowState() & Qt::WindowMaximized), maximised);
        second.setWindowState(Qt::WindowNoState);
        QCOMPARE(second.size(), place.size());
        if (kept) {
            // Un-maximised, Qt gives the normal place back within the width of a frame.
            QVERIFY2((second.pos() - at).manhattanLength() <= (maximised ? 8 : 0),
                     qPrintable(QStringLiteral("%1,%2").arg(second.pos().x()).arg(second.pos().y())));
        } else {
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            QVERIFY(area.contains(second.geometry().center()));
            QVERIFY(qAbs(second.geometry().center().x() - area.center().x()) <= 8);
        }
    }

    void placeOnScreens_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<bool>("onAScreen");
        // Two screens side by side: 0..1919 and 1920..3199.
        QTest::newRow("inside the first") << QRect(100, 100, 600, 400) << true;
        QTest::newRow("inside the second") << QRect(2000, 100, 600, 400) << true;
        // The place spans x from 1700 to 2299, which leaves 220 pixels on the first screen and 380
        // on the second; lying across the border is no reason to refuse it.
        QTest::newRow("across both") << QRect(1700, 100, 600, 400) << true;
        QTest::newRow("left of every screen") << QRect(-700, 100, 600, 400) << false;
        QTest::newRow("below every screen") << QRect(100, 1300, 600, 400) << false;
        // A window 600 wide at x = -590 shows just 10 pixels, 0 to 9, and is refused. The next
        // row, at -580, shows 20 and is accepted, so the limit lies between the two.
        QTest::newRow("a strip too thin to grab") << QRect(-590, 100, 600, 400) << false;
        QTest::newRow("a strip wide enough") << QRect(-580, 100, 600, 400) << true;
        QTest::newRow("where the second screen was") << QRect(3300, 100, 600, 400) << false;
    }

    void placeOnScreens()
    {
        QFETCH(QRect, place);
        QFETCH(bool, onAScreen);
        QCOMPARE(WindowPlace::isOnAScreen(place, kTwoScreens), onAScreen);
    }

    void keptOnAScreen_data()
    {
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QRect>("kept");
        QTest::newRow("inside the first") << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
        QTest::newRow("across both") << QRect(1700, 100, 600, 400) << QRect(1700, 100, 600, 400);
        QTest::newRow("a third on the first") << QRect(-400, 100, 600, 400) << QRect(-400, 100, 600, 400);
        QTest::newRow("less than a third on the first") << QRect(-410, 100, 600, 400) << QRect(0, 100, 600, 400);
        QTest::newRow("mostly below the second") << QRect(2500, 900, 600, 400) << QRect(2500, 624, 600, 400);
        QTest::newRow("a strip left of the first") << QRect(-580, -300, 600, 400) << QRect(0, 0, 600, 400);
    }

    // A kept place that leaves less than a third of the window on a screen moves onto it.
    void keptOnAScreen()
    {
        QFETCH(QRect, place);
        QFETCH(QRect, kept);
        QCOMPARE(WindowPlace::keptOnAScreen(place, kTwoScreens), kept);
    }

    void fitsAScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("fits");
        QTest::newRow("the design's") << QSize(560, 323) << true;
        QTest::newRow("as large as the first") << QSize(1920, 1200) << true;
        QTest::newRow("wider than every screen") << QSize(3200, 400) << false;
        QTest::newRow("taller than every screen") << QSize(600, 1201) << false;
        QTest::newRow("the largest a window can be") << QSize(32767, 32767) << false;
    }

    void fitsAScreen()
    {
        QFETCH(QSize, size);
        QFETCH(bool, fits);
        QCOMPARE(WindowPlace::fitsAScreen(size, kTwoScreens), fits);
    }

    // A kept size larger than the screen is ignored: the window starts as at a first start.
    void keptSizeLargerThanTheScreenIgnored()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QByteArray saved;
        {
            RecordingPrompts prompts;
            NullDialer dialer;
            frmMain first(&prompts, &dialer);
            first.setGeometry(QRect(0, 0, screen.width() * 3, screen.height() * 3));
            saved = first.saveGeometry();
        }
        QCOMPARE(WindowPlace::savedNormalGeometry(saved).width(), screen.width() * 3);
        AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kWindowGeometry, saved);
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.restorePlace();
        const QSize design(toPixels(kDesignOuterWidth, w.layoutScale()), toPixels(kDesignOuterHeight, w.layoutScale()));
        QCOMPARE(w.size(), QSize(qMax(design.width() - 8, w.minimumWidth()), qMax(design.height() - 30, w.minimumHeight())));
    }

    void centredWithin_data()
    {
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("topLeft");
        // The middle of the area is at 400 + 300 = 700 across and 300 + 200 = 500 down; less half
        // the size, 400 and 250, that gives 300, 250.
        QTest::newRow("centred") << QRect(400, 300, 600, 400) << QSize(800, 500) << QPoint(300, 250);
        QTest::newRow("kept off the left and top") << QRect(0, 0, 400, 200) << QSize(800, 500) << QPoint(0, 0);
        // Plain centring would give 1400 + 100 - 400 = 1100 across and 900 + 50 - 250 = 700 down.
        // The screen of 1600 x 1000 allows at most 800 and 500, so the window is pushed back to
        // these.
        QTest::newRow("kept off the right and bottom") << QRect(1400, 900, 200, 100) << QSize(800, 500) << QPoint(800, 500);
        // No position fits a window of 1800 x 1100. Pushing it off the right edge would give -200,
        // so the left and top limits have to win over the right and bottom ones; the title bar
        // then stays within reach.
        QTest::newRow("larger than the screen: top left on it") << QRect(400, 300, 600, 400) << QSize(1800, 1100) << QPoint(0, 0);
    }

    void centredWithin()
    {
        QFETCH(QRect, over);
        QFETCH(QSize, size);
        QFETCH(QPoint, topLeft);
        const QRect placed = WindowPlace::centredWithin(size, over, QRect(0, 0, 1600, 1000));
        QCOMPARE(placed.size(), size);
        QCOMPARE(placed.topLeft(), topLeft);
    }

    // A kept value that is no saved geometry (damaged, or from elsewhere) gives no place.
    void damagedKeptPlaceIgnored()
    {
        QCOMPARE(WindowPlace::savedNormalGeometry(QByteArray("not a geometry")), QRect());
        QCOMPARE(WindowPlace::savedNormalGeometry(QByteArray()), QRect());
        // Here the damaged value takes the way of a real start, through the settings and
        // restorePlace(), and the width must come out as on a first start.
        AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kWindowGeometry, QByteArray("\x01\xd9\xd0\xcb"));
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.restorePlace();
        const QSize design(toPixels(kDesignOuterWidth, w.layoutScale()), toPixels(kDesignOuterHeight, w.layoutScale()));
        QCOMPARE(w.width(), qMax(design.width() - 8, w.minimumWidth()));
    }

    // The category last searched is selected at the next start; one merely chosen is not kept.
    void remembersLastSearchedCategory()
    {
        {
            CardSearchWindow rig;
            rig.w.load();
            rig.w.controlsForTesting().cmbCategories->setCurrentText(QStringLiteral("Greeting Cards"));
            rig.w.controlsForTesting().cmbSearchTerms->setEditText(QStringLiteral("birthday"));
            rig.w.controlsForTesting().cmdFind->click();
            rig.w.controlsForTesting().cmbCategories->setCurrentText(QStringLiteral("Music"));
            QVERIFY(rig.w.close());
        }
        for (int start = 0; start < 2; ++start) {
            RecordingPrompts prompts;
            NullDialer dialer;
            frmMain w(&prompts, &dialer);
            w.restorePlace();
            w.load();
            QCOMPARE(w.controlsForTesting().cmbCategories->currentText(), QStringLiteral("Greeting Cards"));
            QCOMPARE(w.engine()->category(), QStringLiteral("Greeting Cards"));
        }
        // A kept category the list no longer has gives the first one.
        AppSettings::writeValue(AppSettings::kWindowSection, AppSettings::kLastCategory, QStringLiteral("Lamps"));
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.restorePlace();
        w.load();
        QCOMPARE(w.controlsForTesting().cmbCategories->currentText(), QStringLiteral("Books"));
    }

    // During a search the status bar shows how many of the category's services have ended
    // and how many offers the list holds; at the end the progress goes and the status texts
    // are as before.
    void progressDuringSearch()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        QStringList log;
        auto *progress = w.findChild<QProgressBar *>(QStringLiteral("prgSearch"));
        auto *text = w.findChild<QLabel *>(QStringLiteral("lblProgress"));
        QVERIFY(progress && text);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(!progress->isVisible());

        QStringList seen;
        const auto look = [&] {
            seen.append(QStringLiteral("%1/%2 %3").arg(progress->value()).arg(progress->maximum()).arg(text->text()));
            QVERIFY(progress->isVisible() && text->isVisible());
        };
        const int steps[] = {AdapterFactory::BottomDollarStep, AdapterFactory::VirtualOutletStep,
                             AdapterFactory::ShopFindStep, AdapterFactory::IMallStep};
        int n = 0;
        for (int step : steps) {
            auto *adapter = new FakeAdapter(serviceName(step), &log);
            const int offers = step == AdapterFactory::ShopFindStep ? 0 : 2;
            const QString prefix = QStringLiteral("http://shop.example/%1/").arg(step);
            adapter->script = [&, offers, prefix](FakeAdapter *a) {
                look();
                for (int i = 0; i < offers; ++i)
                    a->item(QStringLiteral("Red truck %1").arg(++n), prefix + QString::number(i));
                // A duplicate is no new offer.
                a->item(QStringLiteral("Red truck again"), QStringLiteral("http://shop.example/1/0"));
                look();
            };
            w.engine()->setAdapter(step, adapter);
        }
        w.controlsForTesting().cmbCategories->setCurrentText(QStringLiteral("Toys"));
        w.controlsForTesting().cmbSearchTerms->setEditText(QStringLiteral("red truck"));
        w.controlsForTesting().cmdFind->click();

        QCOMPARE(log.size(), 4);
        QCOMPARE(seen, (QStringList{
                           QStringLiteral("0/4 0 of 4 services, 0 offers"), QStringLiteral("0/4 0 of 4 services, 2 offers"),
                           QStringLiteral("1/4 1 of 4 services, 2 offers"), QStringLiteral("1/4 1 of 4 services, 4 offers"),
                           QStringLiteral("2/4 2 of 4 services, 4 offers"), QStringLiteral("2/4 2 of 4 services, 4 offers"),
                           QStringLiteral("3/4 3 of 4 services, 4 offers"), QStringLiteral("3/4 3 of 4 services, 6 offers"),
                       }));
        QVERIFY(!progress->isVisible());
        QVERIFY(!text->isVisible());
        QCOMPARE(w.statusText(), QStringLiteral("6 item(s) found"));
    }

    // The row icon sits beside every offer and not beside the placeholder row.
    void rowIconBesideOffersOnly()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.results()->append(TestOffer().item("Red truck").vendor("Shop").price("9.99").url("http://a/1").row());
        w.results()->addPlaceholder();
        QCOMPARE(w.results()->rowCount(), 2);

        QStyleOptionViewItem option;
        option.initFrom(w.resultView());
        option.decorationSize = QSize(16, 16);
        QStyledItemDelegate plain;
        QAbstractItemDelegate *shown = w.resultView()->itemDelegate();
        const QModelIndex offer = w.results()->index(0, ResultList::ItemColumn);
        const QModelIndex placeholder = w.results()->index(1, ResultList::ItemColumn);
        QVERIFY(shown->sizeHint(option, offer).width() >= plain.sizeHint(option, offer).width() + 16);
        QCOMPARE(shown->sizeHint(option, placeholder), plain.sizeHint(option, placeholder));
        const QModelIndex price = w.results()->index(0, ResultList::PriceColumn);
        QCOMPARE(shown->sizeHint(option, price), plain.sizeHint(option, price));
    }

    void resizeRules_data()
    {
        QTest::addColumn<int>("outerWidth");
        QTest::addColumn<bool>("minimized");
        QTest::addColumn<bool>("upperMoves");
        QTest::newRow("design width") << 8400 << false << false;
        // The limit itself still counts as narrow: 8520 leaves the upper controls at their design
        // places and 8521 moves them. A minimised window never moves them, however wide.
        QTest::newRow("exactly the threshold") << 8520 << false << false;
        QTest::newRow("just over the threshold") << 8521 << false << true;
        QTest::newRow("wide") << 12000 << false << true;
        QTest::newRow("wide but minimized") << 12000 << true << false;
    }

    void resizeRules()
    {
        QFETCH(int, outerWidth);
        QFETCH(bool, minimized);
        QFETCH(bool, upperMoves);
        const Places design = designPlaces();
        // The row of 12000 has a client width of 11880, so the list becomes 11780 wide and 6000 -
        // 2700 - 255 = 3045 high.
        const int clientWidth = outerWidth - 120;
        const int clientHeight = 6000;
        const Places p = resized(design, outerWidth, clientWidth, clientHeight, minimized);

        // The list always follows the client area.
        QCOMPARE(p.results.topLeft(), design.results.topLeft());
        QCOMPARE(p.results.width(), clientWidth - 100);
        QCOMPARE(p.results.height(), clientHeight - 2700 - 255);

        // Below the limit, and when minimised, the upper controls must equal the design exactly,
        // while the list has already been checked to follow the client area.
        if (!upperMoves) {
            QCOMPARE(p.find, design.find);
            QCOMPARE(p.tabStrip, design.tabStrip);
            QCOMPARE(p.frame, design.frame);
            QCOMPARE(p.animation, design.animation);
            QCOMPARE(p.line1, design.line1);
            return;
        }
        // Traced for 12000: the buttons start at 11880 - 1125 = 10755, the animation 50 further
        // right at 10805, the tab strip is 10555 wide, and the frame is centred in it at (10555 -
        // 6915) / 2 = 1820.
        QCOMPARE(p.find.left(), clientWidth - 1125);
        QCOMPARE(p.stop.left(), clientWidth - 1125);
        QCOMPARE(p.newSearch.left(), clientWidth - 1125);
        QCOMPARE(p.animation.left(), clientWidth - 1125 + 50);
        QCOMPARE(p.tabStrip.topLeft(), design.tabStrip.topLeft());
        QCOMPARE(p.tabStrip.width(), clientWidth - 1125 - 200);
        QCOMPARE(p.frame.left(), (p.tabStrip.width() - 6915) / 2);
        QCOMPARE(p.banner.left(), p.frame.left());
        // The lines take the outer width and not the client width, so they reach across the whole
        // window.
        QCOMPARE(p.line1.width(), outerWidth);
        QCOMPARE(p.line2.right(), p.line1.right());
    }

    void frameLeftTruncatesTowardZero()
    {
        // A tab strip narrower than the frame gives a negative half that truncates toward zero.
        const Places p = resized(designPlaces(), 8521, 8531 - 1125 + 1125 - 1130, 6000, false);
        // The client width works out at 7401 and the strip at 7401 - 1325 = 6076. The difference
        // to 6915 is -839, and its half is -419; rounding down would give -420. The last check
        // states the same through positive numbers, where the direction of rounding is not in
        // doubt.
        QCOMPARE(p.frame.left(), (p.tabStrip.width() - 6915) / 2);
        QVERIFY(p.tabStrip.width() - 6915 < 0);
        QCOMPARE(p.frame.left(), -((6915 - p.tabStrip.width()) / 2));
    }

    void controlsAtDesign()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        QCOMPARE(w.windowTitle(), QStringLiteral("Brimvex Cartolan"));
        QCOMPARE(w.controlsForTesting().cmbCategories->count(), 13);
        QCOMPARE(w.controlsForTesting().cmbCategories->itemText(0), QStringLiteral("Books"));
        QCOMPARE(w.controlsForTesting().cmbCategories->itemText(12), QStringLiteral("Toys"));
        QCOMPARE(w.controlsForTesting().cmdFind->text(), QStringLiteral("&Find It!"));
        QVERIFY(w.controlsForTesting().cmdFind->isDefault());
        QVERIFY(!w.controlsForTesting().cmdStop->isEnabled());
        QCOMPARE(w.statusText(), QStringLiteral("Ready"));
        // The design's places, grown in proportion to fit our font.
        const double scale = w.layoutScale();
        QVERIFY(scale >= 1.0 && scale < 1.5);
        QCOMPARE(w.controlsForTesting().cmdFind->geometry(), toPixels(designPlaces().find, scale));
        QCOMPARE(w.controlsForTesting().TabStrip1->geometry(), toPixels(designPlaces().tabStrip, scale));
        QCOMPARE(w.resultView()->geometry().topLeft(), toPixels(designPlaces().results, scale).topLeft());
        QCOMPARE(w.controlsForTesting().chkDisconnect->text(), QStringLiteral("Disconnect Dial-Up Networking after search"));
        QCOMPARE(w.resultView()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Price ($)"));

        QStringList captions;
        for (QMenu *m : w.topMenus())
            captions.append(m->title());
        QCOMPARE(captions, (QStringList{QStringLiteral("&File"), QStringLiteral("&Item"), QStringLiteral("&Sort"),
                                        QStringLiteral("S&earch"), QStringLiteral("Fea&tured Sites"),
                                        QStringLiteral("&Help")}));
        QCOMPARE(w.findChild<QAction *>(QStringLiteral("mnuFExit"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    // Whatever the width, Item takes what Price and Vendor leave, so the columns fill the list;
    // Price and Vendor keep their widths.
    void itemColumnTakesExtraWidth_data()
    {
        QTest::addColumn<int>("extra");
        QTest::newRow("design size") << 0;
        QTest::newRow("wider by 300 pixels") << 300;
        QTest::newRow("narrower than the design") << -100;
    }

    void itemColumnTakesExtraWidth()
    {
        QFETCH(int, extra);
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QSize design = w.size();
        const int price = w.resultView()->columnWidth(ResultList::PriceColumn);
        const int vendor = w.resultView()->columnWidth(ResultList::VendorColumn);
        QVERIFY(price >= toPixels(600, w.layoutScale()));
        QVERIFY(vendor >= toPixels(1500, w.layoutScale()));
        const auto fills = [&] {
            return w.resultView()->columnWidth(ResultList::ItemColumn) + price + vendor == w.resultView()->viewport()->width();
        };
        QVERIFY(fills());
        const int item = w.resultView()->columnWidth(ResultList::ItemColumn);
        w.resize(design.width() + extra, design.height());
        QTRY_COMPARE(w.width(), qMax(design.width() + extra, w.minimumWidth()));
        QTRY_VERIFY(fills());
        // The list follows the client area: its width less 100 twips, down to the status bar.
        QCOMPARE(w.resultView()->width(), w.centralWidget()->width() - toPixels(100, w.layoutScale()));
        QCOMPARE(w.resultView()->geometry().bottom(), w.centralWidget()->height() - 1);
        QCOMPARE(w.resultView()->columnWidth(ResultList::ItemColumn) - item, w.width() - design.width());
        QCOMPARE(w.resultView()->columnWidth(ResultList::PriceColumn), price);
        QCOMPARE(w.resultView()->columnWidth(ResultList::VendorColumn), vendor);
        w.resize(design);
        QTRY_COMPARE(w.resultView()->columnWidth(ResultList::ItemColumn), item);
    }

    // Every command of every menu (the menu bar's, their submenus') has an access key of its
    // own within its menu.
    void accessKeysUniqueInEveryMenu()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        QList<QMenu *> menus = w.topMenus();
        QStringList faults;
        // The list grows while it is walked, as submenus are appended when they are found, so the
        // loop goes by index and reads size() anew. Appending may move the list's memory, which
        // would break iterators.
        for (qsizetype m = 0; m < menus.size(); ++m) {
            // Starts empty for each menu: the same access key may appear in different menus, but
            // not twice within one.
            QMap<QString, QString> taken;
            for (QAction *action : menus[m]->actions()) {
                if (action->isSeparator())
                    continue;
                if (action->menu())
                    menus.append(action->menu());
                // mnemonic() turns the letter after the ampersand into a shortcut, so "&File"
                // gives Alt+F; a text without one gives an empty sequence, which is noted as a
                // fault.
                const QString key = QKeySequence::mnemonic(action->text()).toString();
                if (key.isEmpty())
                    faults << action->text() + QStringLiteral(": no access key");
                else if (taken.contains(key))
                    faults << action->text() + QStringLiteral(" shares ") + key + QStringLiteral(" with ") + taken[key];
                taken.insert(key, action->text());
            }
        }
        // The menu bar has six menus, so more than ten means that the walk also reached at least
        // five submenus. Without this, a walk that found too little would pass with no faults.
        QVERIFY(menus.size() > 10);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void accessibleNames_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        // Buttons and check boxes are named by their captions. A drop-down list is read by its
        // entry and labelled by its label (on Linux a relation, not its name).
        QTest::newRow("category list") << "cmbCategories" << "labelled by lblSearch";
        QTest::newRow("keywords") << "cmbSearchTerms" << "labelled by lblFor";
        QTest::newRow("connect check box") << "chkConnectUsing" << "Connect to Internet Using:";
        QTest::newRow("connections list") << "cmbConnections" << "Connect to Internet Using";
        QTest::newRow("disconnect check box") << "chkDisconnect" << "Disconnect Dial-Up Networking after search";
        QTest::newRow("Find It!") << "cmdFind" << "Find It!";
        QTest::newRow("Stop") << "cmdStop" << "Stop";
        QTest::newRow("New Search") << "cmdNewSearch" << "New Search";
        QTest::newRow("result list") << "lvResults" << "Search results";
        QTest::newRow("banner") << "imgBanner" << "Brimvex Cartolan";
        QTest::newRow("animation") << "Ani" << "Search animation";
        QTest::newRow("status") << "SBar" << "Status";
        QTest::newRow("progress bar") << "prgSearch" << "Search progress";
        QTest::newRow("progress text") << "lblProgress" << "Services and offers so far";
        QTest::newRow("tab strip") << "TabStrip1" << "Search Terms";
    }

    // What a screen reader says for each control of the window.
    void accessibleNames()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        auto *widget = w.findChild<QWidget *>(control);
        QVERIFY(widget);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // The expected text has two forms. After "labelled by ", which is 12 characters long,
        // mid(12) leaves the object name of the label, and the label relations are checked in
        // place of the name.
        if (name.startsWith(QLatin1String("labelled by "))) {
            QStringList labels;
            for (const auto &relation : accessible->relations(QAccessible::Label))
                labels << relation.first->object()->objectName();
            QCOMPARE(labels, QStringList{name.mid(12)});
            return;
        }
        QCOMPARE(accessible->text(QAccessible::Name), name);
    }

    // Every command of every menu, and every button and input of the dialogs, has a name.
    void everyCommandAndDialogButtonNamed()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        QStringList unnamed;
        QList<QMenu *> menus = w.topMenus();
        for (qsizetype m = 0; m < menus.size(); ++m) {
            QAccessibleInterface *menu = QAccessible::queryAccessibleInterface(menus[m]);
            QVERIFY(menu);
            // Goes through the accessible children and not the actions, since those are what a
            // screen reader gets. Separators rightly have no name; the second loop uses the
            // actions to find the submenus still to be visited.
            for (int i = 0; i < menu->childCount(); ++i) {
                QAccessibleInterface *item = menu->child(i);
                if (item->role() != QAccessible::Separator && item->text(QAccessible::Name).isEmpty())
                    unnamed << menus[m]->title() + QStringLiteral(" item ") + QString::number(i);
            }
            for (QAction *action : menus[m]->actions()) {
                if (action->menu())
                    menus.append(action->menu());
            }
        }

        w.results()->append(TestOffer().item("Red truck").url("http://a/1").row());
        // The Find dialog is looked up as a child of the window after its command has run. If the
        // command opened none, the null pointer in the list is caught by QVERIFY(dialog) below.
        w.findChild<QAction *>(QStringLiteral("mnuSEResults"))->trigger();
        frmAbout about(&prompts, &w);
        frmSearchReport report(&w);
        QList<QWidget *> dialogs{w.findChild<frmFind *>(), &about, &report};
        for (QWidget *dialog : dialogs) {
            QVERIFY(dialog);
            for (QWidget *control : dialog->findChildren<QWidget *>()) {
                // Limits the check to buttons, line edits and text boxes, as plain containers and
                // decoration need no name. A control without any accessible interface counts as
                // unnamed too.
                const bool input = qobject_cast<QAbstractButton *>(control) || qobject_cast<QLineEdit *>(control)
                                   || qobject_cast<QPlainTextEdit *>(control);
                QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
                if (input && (!accessible || accessible->text(QAccessible::Name).isEmpty()))
                    unnamed << dialog->windowTitle() + QLatin1Char(' ') + QLatin1String(control->metaObject()->className());
            }
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral("; "))));
    }

    // The window, its menus and its dialogs share one font.
    void oneFontEverywhere()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        const QFont font = w.font();
        QCOMPARE(font.pixelSize(), 11);
        QCOMPARE(w.menuBar()->font(), font);
        QCOMPARE(w.findChild<QMenu *>(QStringLiteral("mnuFile"))->font(), font);
        QCOMPARE(w.resultView()->font(), font);
        QMessageBox box;
        QCOMPARE(box.font(), font);
        QDialog dialog;
        QCOMPARE(dialog.font(), font);
    }

    void firstPaintShowsWhatTheLoadWouldSet()
    {
        // The window paints once before it loads. Controls the load would close, or a
        // picture it would show, already are so; otherwise they flicker and paint twice.
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        QVERIFY(!w.controlsForTesting().chkConnectUsing->isEnabled());
        QVERIFY(!w.controlsForTesting().cmbConnections->isEnabled());
        QVERIFY(!w.controlsForTesting().chkDisconnect->isEnabled());
        QVERIFY(!w.controlsForTesting().Ani->pixmap().isNull());
    }

    void loadAndUnloadKeepHistory()
    {
        AppSettings::write(AppSettings::kRecentSearches, QStringLiteral("red truck\r\rdoll\rtail"));
        {
            RecordingPrompts prompts;
            NullDialer dialer;
            frmMain w(&prompts, &dialer);
            w.load();
            QCOMPARE(w.controlsForTesting().cmbSearchTerms->count(), 3);
            QCOMPARE(w.controlsForTesting().cmbSearchTerms->itemText(0), QStringLiteral("red truck"));
            QCOMPARE(w.controlsForTesting().cmbSearchTerms->itemText(1), QString());
            QCOMPARE(w.controlsForTesting().cmbCategories->currentText(), QStringLiteral("Books"));
            // No dial-up entries: the three controls are disabled, no message.
            QVERIFY(!w.controlsForTesting().chkConnectUsing->isEnabled());
            QVERIFY(!w.controlsForTesting().cmbConnections->isEnabled());
            QVERIFY(!w.controlsForTesting().chkDisconnect->isEnabled());
            QVERIFY(prompts.messages.isEmpty());
            w.close();
        }
        QCOMPARE(AppSettings::read(AppSettings::kRecentSearches), QStringLiteral("red truck\rdoll\r"));
    }

    void closingDuringSearchStopsFirst()
    {
        AppSettings::write(AppSettings::kRecentSearches, QString());
        CardSearchWindow rig;
        frmMain &w = rig.w;
        bool closed = false;
        rig.adapter->script = [&](FakeAdapter *a) {
            closed = w.close();
            QVERIFY(a->cancelled());
        };
        w.controlsForTesting().cmdFind->click();
        QVERIFY(closed);
        QVERIFY(!w.engine()->isRunning());
        QCOMPARE(AppSettings::read(AppSettings::kRecentSearches), QStringLiteral("birthday\r"));
    }

    void enterInKeywordsPressesFind()
    {
        CardSearchWindow rig{QString()};
        frmMain &w = rig.w;
        const QStringList &log = rig.log;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.controlsForTesting().cmbSearchTerms->setFocus();
        QTest::keyClicks(w.controlsForTesting().cmbSearchTerms->lineEdit(), QStringLiteral("birthday"));
        QTest::keyClick(w.controlsForTesting().cmbSearchTerms->lineEdit(), Qt::Key_Return);
        QCOMPARE(log, QStringList{QStringLiteral("VirtualOutlet")});
        QCOMPARE(w.engine()->history(), QStringList{QStringLiteral("birthday")});

        // Enter on the category list presses Find It! as well.
        w.controlsForTesting().cmbCategories->setFocus();
        QTest::keyClick(w.controlsForTesting().cmbCategories, Qt::Key_Return);
        QCOMPARE(log.size(), 2);
    }

    void accessKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("outcome");

        // Two keys, each with a search running and without one. The button and the menu that share
        // a key swap roles, as Find It! is enabled between searches and Stop during them.
        QTest::newRow("Alt+F while Find It! is enabled") << int(Qt::Key_F) << false << QStringLiteral("search started");
        QTest::newRow("Alt+F during a search") << int(Qt::Key_F) << true << QStringLiteral("mnuFile");
        QTest::newRow("Alt+S during a search") << int(Qt::Key_S) << true << QStringLiteral("search stopped");
        QTest::newRow("Alt+S while Stop is disabled") << int(Qt::Key_S) << false << QStringLiteral("mnuSort");
    }

    // "&File" and "&Sort" share their access keys with "&Find It!" and "&Stop": every press
    // does the same thing, the button's click while it is enabled, else the menu.
    void accessKeys()
    {
        QFETCH(int, key);
        QFETCH(bool, searching);
        QFETCH(QString, outcome);

        CardSearchWindow rig;
        frmMain &w = rig.w;
        const QStringList &log = rig.log;
        FakeAdapter *adapter = rig.adapter;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // What one press did; an opened menu is closed again for the next press.
        const auto press = [&]() -> QString {
            const qsizetype searches = log.size();
            QTest::keyClick(&w, Qt::Key(key), Qt::AltModifier);
            // A button pressed by its key clicks once its pressed look has shown.
            (void)QTest::qWaitFor([&] {
                return log.size() > searches || (searching && adapter->cancelled())
                       || QApplication::activePopupWidget();
            }, 1000);
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                const QString name = menu == w.findChild<QMenu *>(QStringLiteral("mnuFile")) ? QStringLiteral("mnuFile")
                                     : menu == w.findChild<QMenu *>(QStringLiteral("mnuSort")) ? QStringLiteral("mnuSort")
                                                                                  : menu->title();
                menu->close();
                // The offscreen platform leaves the closed popup as the active window; a
                // window manager gives the activation back to the window.
                w.activateWindow();
                (void)QTest::qWaitForWindowActive(&w);
                return name;
            }
            if (log.size() > searches)
                return QStringLiteral("search started");
            if (searching && adapter->cancelled())
                return QStringLiteral("search stopped");
            return QStringLiteral("nothing");
        };

        QStringList outcomes;
        if (searching) {
            adapter->script = [&](FakeAdapter *) { outcomes << press(); };
            for (int search = 0; search < 3; ++search)
                w.controlsForTesting().cmdFind->click();
        } else {
            for (int i = 0; i < 3; ++i)
                outcomes << press();
        }
        QCOMPARE(outcomes, QStringList(3, outcome));
        QVERIFY(!w.engine()->isRunning());
    }

    // With the access keys of "&File" and "&Sort" taken by the buttons, the keyboard still
    // reaches every menu: F10 opens the first, the arrow keys move along the menu bar.
    void menusByKeyboard()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.controlsForTesting().cmbSearchTerms->setFocus();

        QTest::keyClick(&w, Qt::Key_F10);
        QTRY_COMPARE(QApplication::activePopupWidget(), w.findChild<QMenu *>(QStringLiteral("mnuFile")));
        for (const char *next : {"mnuItem", "mnuSort"}) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
            QTRY_COMPARE(QApplication::activePopupWidget(), w.findChild<QMenu *>(QLatin1String(next)));
        }
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }

    // Find It! is the default button also while the result list has the focus.
    void enterInResultListPressesFind()
    {
        CardSearchWindow rig;
        frmMain &w = rig.w;
        const QStringList &log = rig.log;
        ResultRow row;
        row.text = QStringLiteral("Card");
        row.key = QStringLiteral("http://shop.example/card");
        w.results()->append(row);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.selectRow(0);
        w.resultView()->setFocus();

        QTest::keyClick(w.resultView(), Qt::Key_Return);
        QCOMPARE(log, QStringList{QStringLiteral("VirtualOutlet")});
        QTest::keyClick(w.resultView(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(log.size(), 2);
    }

    // Hovering over the status bar shows what each service did in the last search; the
    // status text itself stays as the search left it. Before the first search: no tooltip.
    void statusBarTooltipIsTheReport()
    {
        CardSearchWindow rig;
        frmMain &w = rig.w;
        rig.adapter->script = [](FakeAdapter *a) {
            a->item(QStringLiteral("Birthday card"), QStringLiteral("http://shop.example/card"));
        };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *status = w.statusBar()->findChild<QLabel *>();
        QVERIFY(status);
        // What a hover over the status text brings up.
        const auto hover = [&] {
            QToolTip::hideText();
            const QPoint at = status->rect().center();
            QHelpEvent event(QEvent::ToolTip, at, status->mapToGlobal(at));
            QApplication::sendEvent(status, &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };

        QVERIFY(!w.engine()->hasReport());
        QCOMPARE(w.statusBar()->toolTip(), QString());
        QCOMPARE(hover(), QString());

        w.controlsForTesting().cmdFind->click();
        QVERIFY(w.engine()->hasReport());
        const QString report = w.engine()->reportLines().join(QLatin1Char('\n'));
        QCOMPARE(w.statusBar()->toolTip(), report);
        QCOMPARE(hover(), report);
        QCOMPARE(w.statusText(), QStringLiteral("1 item(s) found"));
        QToolTip::hideText();
    }

    // A results file handed over by a later copy of the program opens as File > Open opens
    // it.
    void passedFileOpensWhenIdle()
    {
        QTemporaryDir dir;
        const QString path = savedResults(dir);
        QVERIFY(!path.isEmpty());
        CardSearchWindow rig;
        frmMain &w = rig.w;

        w.openPassedFile(path);
        QCOMPARE(itemTexts(w.results()), kSavedTexts);
        QCOMPARE(w.statusText(), QStringLiteral("3 item(s) loaded from saved.cxr"));
        QVERIFY(rig.prompts.messages.isEmpty());
    }

    // A missing file handed over gets File > Open's message for it: the user who opened it
    // from the file manager would otherwise see nothing happen at all.
    void passedMissingFileSaysSo()
    {
        QTemporaryDir dir;
        CardSearchWindow rig;
        rig.w.openPassedFile(dir.filePath(QStringLiteral("missing.cxr")));
        QCOMPARE(rig.w.results()->count(), 0);
        QCOMPARE(rig.w.statusText(), SearchEngine::kReadyStatus);
        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.first().title, QStringLiteral("Open Search Results"));
        QVERIFY2(rig.prompts.messages.first().text.startsWith(openErrorStart(QStringLiteral("missing.cxr"))),
                 qPrintable(rig.prompts.messages.first().text));
    }

    // Hand-overs that arrive while an earlier one's error box is open wait for the box: the
    // boxes come one after the other (never one inside another, which a flood of hand-overs
    // would nest until the stack ran out), a file handed over again while its own error
    // shows is not reported twice, and a good file among them still opens.
    void handOversWaitForAnErrorBox()
    {
        QTemporaryDir dir;
        const QString good = savedResults(dir);
        QVERIFY(!good.isEmpty());
        const QString folder = dir.filePath(QStringLiteral("folder.cxr"));
        const QString other = dir.filePath(QStringLiteral("other.cxr"));
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(other));
        NestingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        prompts.whileShown = [&] {
            for (int i = 0; i < 500; ++i)
                w.openPassedFile(folder);
            w.openPassedFile(other);
            w.openPassedFile(good);
            QCOMPARE(w.results()->count(), 0);
        };

        w.openPassedFile(folder);

        QCOMPARE(prompts.deepest, 1);
        QCOMPARE(prompts.messages.size(), 2);
        QVERIFY(prompts.messages.at(0).text.startsWith(openErrorStart(QStringLiteral("folder.cxr"))));
        QVERIFY(prompts.messages.at(1).text.startsWith(openErrorStart(QStringLiteral("other.cxr"))));
        QCOMPARE(itemTexts(w.results()), kSavedTexts);
    }

    // A file handed over while the save dialog is open waits until the dialog has closed and
    // the save is done: the file saved holds the list the user saved, not the handed-over one.
    void passedFileWaitsForTheSaveDialog()
    {
        QTemporaryDir dir;
        const QString passed = savedResults(dir);
        QVERIFY(!passed.isEmpty());
        CardSearchWindow rig;
        frmMain &w = rig.w;
        w.results()->append(TestOffer().item("Mine").url("http://shop.example/mine").row());
        const QString target = dir.filePath(QStringLiteral("mine.cxr"));
        FileCommands *files = w.findChild<FileCommands *>();
        QString statusInDialog;
        files->execFileDialog = [&](QFileDialog &dialog) {
            QTimer::singleShot(0, &dialog, [&] {
                w.openPassedFile(passed);
                statusInDialog = w.statusText();
                dialog.reject();
            });
            dialog.exec();
            return target;
        };

        w.findChild<QAction *>(QStringLiteral("mnuFSave"))->trigger();

        QCOMPARE(statusInDialog, QStringLiteral("saved.cxr will open when the dialog closes"));
        ResultList saved;
        ResultsFileError error;
        QVERIFY(openResults(target, saved, &error));
        QCOMPARE(itemTexts(&saved), QStringList{QStringLiteral("Mine")});
        QTRY_COMPARE(itemTexts(w.results()), kSavedTexts);
        QCOMPARE(w.statusText(), QStringLiteral("3 item(s) loaded from saved.cxr"));
        QVERIFY(rig.prompts.messages.isEmpty());
    }

    // A file handed over while a large file is read under its progress dialog waits for the
    // read, and then opens: the larger file does not replace it, nor does it wait for ever.
    void passedFileWaitsForALargeFileRead()
    {
        QTemporaryDir dir;
        const QString passed = savedResults(dir);
        QVERIFY(!passed.isEmpty());
        QList<ResultRow> rows;
        for (qint64 i = 0; i < 3 * ResultsFile::kReadStepBytes / 40; ++i)
            rows << TestOffer().item("Large").url(QStringLiteral("http://a/%1").arg(i)).row();
        const QString large = dir.filePath(QStringLiteral("large.cxr"));
        ResultsFileError error;
        QVERIFY(saveResults(rows, large, &error));
        CardSearchWindow rig;
        frmMain &w = rig.w;
        w.findChild<FileCommands *>()->openProgressDelayMs = 0;
        bool handedOver = false;
        QTimer::singleShot(0, &w, [&] {
            handedOver = true;
            w.openPassedFile(passed);
        });

        w.OpenFile(large);

        QVERIFY(handedOver);
        QTRY_COMPARE(itemTexts(w.results()), kSavedTexts);
        QCOMPARE(w.statusText(), QStringLiteral("3 item(s) loaded from saved.cxr"));
        QVERIFY(rig.prompts.messages.isEmpty());
    }

    // Two files handed over during one search both open when it ends, in the order given.
    void twoPassedFilesDuringASearchOpenInTurn()
    {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first.cxr"));
        QVERIFY(QDir().mkpath(first)); // opens with a message, which shows it was not dropped
        const QString second = savedResults(dir);
        QVERIFY(!second.isEmpty());
        CardSearchWindow rig;
        frmMain &w = rig.w;
        rig.adapter->script = [&](FakeAdapter *a) {
            a->item(QStringLiteral("Birthday card"), QStringLiteral("http://shop.example/card"));
            w.openPassedFile(first);
            w.openPassedFile(second);
            QCOMPARE(w.statusText(), QStringLiteral("saved.cxr will open when the search ends"));
        };
        w.controlsForTesting().cmdFind->click();

        QCOMPARE(rig.prompts.messages.size(), 1);
        QVERIFY(rig.prompts.messages.first().text.startsWith(openErrorStart(QStringLiteral("first.cxr"))));
        QCOMPARE(itemTexts(w.results()), kSavedTexts);
        QCOMPARE(w.statusText(), QStringLiteral("3 item(s) loaded from saved.cxr"));
    }

    // During a search the file waits: the status bar says so for the rest of the search,
    // the search's rows stay, and the file opens when the search ends. The same holds when
    // the file arrives while the search is ending, once the search is no longer running
    // but has not yet counted its rows.
    void passedFileWaitsForTheSearch_data()
    {
        QTest::addColumn<bool>("whileEnding");
        QTest::newRow("while the services are asked") << false;
        QTest::newRow("while the search ends") << true;
    }

    void passedFileWaitsForTheSearch()
    {
        QFETCH(bool, whileEnding);
        QTemporaryDir dir;
        const QString path = savedResults(dir);
        QVERIFY(!path.isEmpty());
        CardSearchWindow rig;
        frmMain &w = rig.w;
        const QString note = QStringLiteral("saved.cxr will open when the search ends");
        QStringList statusDuringSearch;
        QStringList rowsDuringSearch;
        const auto handOver = [&] {
            w.openPassedFile(path);
            statusDuringSearch << w.statusText();
        };
        rig.adapter->script = [&](FakeAdapter *a) {
            a->item(QStringLiteral("Birthday card"), QStringLiteral("http://shop.example/card"));
            if (!whileEnding)
                handOver();
            a->status(QStringLiteral("Receiving Birthday balloon"));
            a->item(QStringLiteral("Birthday balloon"), QStringLiteral("http://shop.example/balloon"));
            if (!whileEnding)
                statusDuringSearch << w.statusText();
            rowsDuringSearch = itemTexts(w.results());
        };
        bool handedOver = false;
        if (whileEnding) {
            connect(w.engine(), &SearchEngine::stateChanged, &w, [&] {
                if (!w.engine()->isRunning() && !handedOver) {
                    handedOver = true;
                    handOver();
                }
            });
        }
        w.controlsForTesting().cmdFind->click();

        QCOMPARE(statusDuringSearch, whileEnding ? QStringList{note} : QStringList({note, note}));
        QCOMPARE(rowsDuringSearch.size(), 2);
        QVERIFY(!rowsDuringSearch.contains(kSavedTexts.first()));
        QVERIFY(!w.engine()->isRunning());
        QCOMPARE(itemTexts(w.results()), kSavedTexts);
        QCOMPARE(w.statusText(), QStringLiteral("3 item(s) loaded from saved.cxr"));
        QVERIFY(rig.prompts.messages.isEmpty());
    }

    // Closing the window stops the search; a waiting file is then not opened.
    void passedFileWaitingWhenTheWindowCloses()
    {
        QTemporaryDir dir;
        const QString path = savedResults(dir);
        QVERIFY(!path.isEmpty());
        CardSearchWindow rig;
        frmMain &w = rig.w;
        bool closed = false;
        rig.adapter->script = [&](FakeAdapter *a) {
            a->item(QStringLiteral("Birthday card"), QStringLiteral("http://shop.example/card"));
            w.openPassedFile(path);
            closed = w.close();
        };
        w.controlsForTesting().cmdFind->click();
        QVERIFY(closed);
        QCOMPARE(itemTexts(w.results()), QStringList{QStringLiteral("Birthday card")});
        QCOMPARE(w.statusText(), QStringLiteral("1 item(s) found"));
    }

    void registrationWritesTheType()
    {
        QTemporaryDir dir;
        FreedesktopRegistrar registrar(dir.path());
        // The lower-case value does not count as handled: the files are written all the same, and
        // the setting becomes "CXR". The comparison is thus by exact case.
        AppSettings::write(AppSettings::kFileAssociation, QStringLiteral("cxr"));
        registerFileTypeOnce(registrar, QStringLiteral("/opt/my apps/cartolan"));
        QCOMPARE(AppSettings::read(AppSettings::kFileAssociation), QStringLiteral("CXR"));

        QFile mime(dir.path() + QStringLiteral("/mime/packages/cartolan-results.xml"));
        QVERIFY(mime.open(QIODevice::ReadOnly));
        const QByteArray xml = mime.readAll();
        QVERIFY(xml.contains("<glob pattern=\"*.cxr\"/>"));
        QVERIFY(xml.contains("<comment>Cartolan Search Results</comment>"));
        QFile desktop(dir.path() + QStringLiteral("/applications/cartolan.desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        // The folder name contains a space, so the path must stand in quotes; %f, where the
        // desktop puts the file to open, stays outside them.
        QVERIFY(desktop.readAll().contains("Exec=\"/opt/my apps/cartolan/cartolan\" %f\n"));

        // Once registered, a later start does not try again.
        QFile::remove(desktop.fileName());
        // The entry was deleted just before, so its continued absence shows that the second call
        // wrote nothing.
        registerFileTypeOnce(registrar, QStringLiteral("/opt/my apps/cartolan"));
        QVERIFY(!QFile::exists(desktop.fileName()));
    }

    void registrationIntoReadOnlyPlaceIsSilent()
    {
        // A data folder that cannot be created (its parent is a file): nothing is written,
        // no message, and the setting still says the type was handled.
        QTemporaryDir dir;
        // A folder cannot be made below a plain file by anyone, root included, whereas taking away
        // write permission would not stop a test that runs as root.
        QFile blocker(dir.path() + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FreedesktopRegistrar registrar(blocker.fileName() + QStringLiteral("/share"));
        AppSettings::write(AppSettings::kFileAssociation, QString());
        registerFileTypeOnce(registrar, QStringLiteral("/opt/cartolan"));
        QCOMPARE(AppSettings::read(AppSettings::kFileAssociation), QStringLiteral("CXR"));
        QVERIFY(!QFileInfo::exists(blocker.fileName() + QStringLiteral("/share")));
    }

    void settingsKeepCarriageReturns()
    {
        // Recent searches are stored with carriage returns as end marks. A double one, a space and
        // one at the very end cover the places where a settings file might merge, trim or convert
        // them.
        const QString value = QStringLiteral("a\r\rb c\r");
        AppSettings::write(AppSettings::kRecentSearches, value);
        QCOMPARE(AppSettings::read(AppSettings::kRecentSearches), value);
    }

    void commandLineJoinsArguments()
    {
        // The first argument, the program's own name, is left out and the others are joined by one
        // space, so an unquoted path with a space comes back whole. The last case shows that outer
        // blanks are trimmed while quotes are kept.
        QCOMPARE(frmMain::commandLinePath({QStringLiteral("cartolan"), QStringLiteral("/tmp/my"), QStringLiteral("results.cxr")}),
                 QStringLiteral("/tmp/my results.cxr"));
        QCOMPARE(frmMain::commandLinePath({QStringLiteral("cartolan")}), QString());
        QCOMPARE(frmMain::commandLinePath({QStringLiteral("cartolan"), QStringLiteral("\"q.cxr\" ")}), QStringLiteral("\"q.cxr\""));
    }

    void secondCopyEndsAtOnce()
    {
        const QString program = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        if (!QFile::exists(program))
            QSKIP("the cartolan program is not built");
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        // Nothing to reach: the services point at a closed port.
        env.insert(QStringLiteral("CARTOLAN_VIRTUALOUTLET_HOST"), QStringLiteral("127.0.0.1:1"));

        QProcess first;
        first.setProcessEnvironment(env);
        first.start(program, {});
        QVERIFY(first.waitForStarted());
        // The first copy listens before it registers the type and then writes the one setting
        // of its start; once that is in the file, it writes nothing more until it closes.
        const QString settingsPath = home.path() + QStringLiteral("/config/Cartolan/Cartolan.conf");
        const auto settingsText = [&settingsPath] {
            QFile file(settingsPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY_WITH_TIMEOUT(settingsText().contains("FileAssociation=CXR"), 10000);
        const QByteArray settingsBefore = settingsText();
        const QDateTime settingsTime = QFileInfo(settingsPath).lastModified();

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(program, {});
        QVERIFY(second.waitForFinished(5000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(QFileInfo(settingsPath).lastModified(), settingsTime);
        QCOMPARE(settingsText(), settingsBefore);

        first.terminate();
        if (!first.waitForFinished(5000))
            first.kill();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
