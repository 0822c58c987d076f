// Mouse input goes through the window, as the platform's would: a right press there brings
// the context menu, and two clicks make a double-click.
#define QTEST_QPA_MOUSE_HANDLING

#include "common/testoffer.h"
#include "search/fakeadapter.h"

#include "app/frmmain.h"
#include "gui/linkopener.h"
#include "results/gui/frmfind.h"
#include "results/gui/resultcommands.h"
#include "results/resultlist.h"
#include "search/dialer.h"
#include "search/searchengine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

// The column commands come before the direction commands because marks() joins the checked names
// in this order; expected texts such as "mnuSItem,mnuSAscending" rely on it.
const char *const kSortActions[] = {"mnuSItem", "mnuSPrice", "mnuSVendor", "mnuSAscending", "mnuSDescending"};
// These are object names, by which Rig::action() finds the commands. Tests that trigger them one
// after another do so in this order, with Remove last.
const char *const kItemActions[] = {"mnuIOpenIPage", "mnuIOpenVPage", "mnuICopyIURL", "mnuICopyVURL", "mnuIRemove"};

// Offers as a service reports them: both links go through the service's click counter.
const TestOffer kClickShop = TestOffer().vendor("Shop").price("1.00").vendorUrl("http://click.example/go?u=vendor-Shop");

// Splitting an empty text would give one empty entry, which the tests would then run as a command;
// an empty text has to mean "no commands" or "no rows" instead.
QStringList names(const QString &commaSeparated)
{
    return commaSeparated.isEmpty() ? QStringList() : commaSeparated.split(QLatin1Char(','));
}

// The window with its result commands, links recorded instead of opened.
struct Rig
{
    // Member order matters here: the window is given pointers to the prompts and the dialer, so
    // both are declared before it and outlive it. The command object is looked up among the
    // window's children and so comes after the window.
    RecordingPrompts prompts;
    NullDialer dialer;
    frmMain w{&prompts, &dialer};
    ResultCommands *commands = w.findChild<ResultCommands *>();
    QList<QUrl> opened;

    Rig()
    {
        // The opener is set outside the Rig and holds a pointer to it. Returning true reports the
        // link as opened, so the commands take their normal path without a browser.
        setWebLinkOpener([this](const QUrl &url) {
            opened << url;
            return true;
        });
    }
    // Runs before the members are destroyed, so no link can be recorded into a list that is
    // already gone.
    ~Rig() { setWebLinkOpener(nullptr); }

    ResultList &list() { return *w.results(); }
    QAction *action(const char *name) const { return w.findChild<QAction *>(QLatin1String(name)); }
    // Sends the signal that Qt emits just before a menu opens. The enabled states are refreshed as
    // for a real opening, but no popup appears to take the mouse and keyboard.
    void openMenu(const char *name) { emit w.findChild<QMenu *>(QLatin1String(name))->aboutToShow(); }
    void addRows(const QList<ResultRow> &rows)
    {
        for (const ResultRow &row : rows)
            list().append(row);
    }
    // The arrival order b,a,c differs from each sorted order, so a sort that did nothing is
    // noticed. Price and vendor ascending both give c,b,a, and item ascending gives a,b,c; a test
    // that must tell the columns apart therefore has to look at the marks as well.
    void addPlainRows()
    {
        addRows({kClickShop.item("b").vendor("Y").price("3").url("http://click.example/go?u=item-b")
                     .vendorUrl("http://click.example/go?u=vendor-Y").row(),
                 kClickShop.item("a").vendor("Z").price("10").url("http://click.example/go?u=item-a")
                     .vendorUrl("http://click.example/go?u=vendor-Z").row(),
                 kClickShop.item("c").vendor("X").price("1").url("http://click.example/go?u=item-c")
                     .vendorUrl("http://click.example/go?u=vendor-X").row()});
    }
    QStringList order() const
    {
        QStringList out;
        for (const ResultRow &row : w.results()->rows())
            out << row.text;
        return out;
    }
    // The marked column command and direction command, as their names.
    QString marks() const
    {
        QStringList marked;
        for (const char *name : kSortActions) {
            if (action(name)->isChecked())
                marked << QLatin1String(name);
        }
        return marked.join(QLatin1Char(','));
    }
    // Gives false if the window doesn't become active in time. Tests that click or type call this
    // first, since positions and keyboard focus depend on a window that is on screen and active.
    bool show()
    {
        w.show();
        return QTest::qWaitForWindowActive(&w);
    }
    // The point is in the viewport's coordinates, so clicks must be sent to the view's viewport
    // and not to the view itself.
    QPoint rowCentre(int row) const
    {
        return w.resultView()->visualRect(w.resultView()->model()->index(row, 0)).center();
    }
    // Takes a section counted from 0 and clicks its middle: a section starting at x = 100 and 80
    // wide is clicked at x = 140. Staying away from the edges keeps the click from being taken as
    // the start of a column resize.
    void clickColumn(int section)
    {
        QHeaderView *header = w.resultView()->header();
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // "column N" clicks the header of column N; anything else names a menu command.
    void run(const QString &command)
    {
        // "column " is seven characters long, so "column 2" leaves "2", which becomes section 1.
        if (command.startsWith(QLatin1String("column ")))
            clickColumn(command.mid(7).toInt() - 1);
        else
            w.findChild<QAction *>(command)->trigger();
    }
    // Runs body while a search is running: the fake adapter's search calls it.
    void duringSearch(const std::function<void()> &body)
    {
        // The log is static because the adapter keeps a pointer to it and is handed to the engine,
        // so it may be used after this call has returned.
        static QStringList log;
        auto *adapter = new FakeAdapter(QStringLiteral("VirtualOutlet"), &log);
        adapter->script = [body](FakeAdapter *) { body(); };
        w.engine()->setAdapter(AdapterFactory::VirtualOutletStep, adapter);
        w.engine()->setCategory(QStringLiteral("Greeting Cards"));
        w.engine()->setKeywordText(QStringLiteral("cards"));
        // The search runs to its end inside this call, and body with it. Callers can therefore let
        // body capture their local variables by reference and look at the results as soon as
        // duringSearch() returns.
        w.engine()->FindClicked();
    }
    // The dialog is modal, yet the trigger returns while it is open, so a test can go on to fill
    // it in and press its buttons. The pointer is valid until Cancel, which discards the dialog.
    frmFind *openFind()
    {
        action("mnuSEResults")->trigger();
        return commands->findDialog();
    }
};

} // namespace

// Tests the sort, item and find commands of the main window's result list through its real menus,
// header, keys and mouse. Each test builds its own Rig, adds rows, gives commands by name or by
// click, and then compares row order, marks, selection, opened links, beeps and messages. Commands
// given while a search runs go through duringSearch(). The clipboard and the default locale lie
// outside the Rig and are shared by all tests, so a test that reads the clipboard first puts a
// known text there.
class TestResultCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test. Whatever reads or writes numbers by the
    // default locale then gives the same result on each machine.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    }

    // The enabled states are worked out when a menu opens, and a disabled action ignores its
    // shortcut too. The commands must therefore start enabled, even with an empty list, or the
    // keys would be dead until the user had opened the menu once.
    void everyCommandIsEnabledBeforeItsMenuOpens()
    {
        Rig rig;
        QVERIFY(rig.commands);
        for (const char *name : kSortActions)
            QVERIFY2(rig.action(name)->isEnabled(), name);
        for (const char *name : kItemActions)
            QVERIFY2(rig.action(name)->isEnabled(), name);
        QVERIFY(rig.action("mnuSEResults")->isEnabled());
        QCOMPARE(rig.marks(), QStringLiteral("mnuSItem,mnuSAscending"));
    }

    // One toggle serves all three columns. It starts false, and each sort that is carried out
    // flips it. While it is false, Item and Vendor sort descending but Price ascending; while it
    // is true, the other way round. The last column of the table is the toggle's value after all
    // the commands.
    void sortSequences_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("toggle");
        // Rows as added: b (price 3, vendor Y), a (10, Z), c (1, X).
        QTest::newRow("nothing yet") << "" << "b,a,c" << "mnuSItem,mnuSAscending" << false;
        // Item is marked ascending from the start although the rows are still in arrival order, so
        // the first click turns the direction and gives c,b,a.
        QTest::newRow("Item column: descending") << "column 1" << "c,b,a" << "mnuSItem,mnuSDescending" << true;
        QTest::newRow("Item column twice: then ascending")
            << "column 1,column 1" << "a,b,c" << "mnuSItem,mnuSAscending" << false;
        QTest::newRow("By Item is the Item column") << "mnuSItem" << "c,b,a" << "mnuSItem,mnuSDescending" << true;
        // Prices are compared as numbers: 1, 3, 10 gives c,b,a, whereas comparing them as text
        // would put "10" before "3" and give c,a,b.
        QTest::newRow("Price first: ascending") << "column 2" << "c,b,a" << "mnuSPrice,mnuSAscending" << true;
        // Traced: the Item click finds the toggle false, sorts descending and sets it to true. The
        // Price click finds it true, so it sorts 10, 3, 1, which is a,b,c, and sets it back to
        // false.
        QTest::newRow("Price after Item: descending")
            << "column 1,column 2" << "a,b,c" << "mnuSPrice,mnuSDescending" << false;
        QTest::newRow("Price after Item, twice: ascending")
            << "column 1,mnuSPrice,mnuSPrice" << "c,b,a" << "mnuSPrice,mnuSAscending" << true;
        QTest::newRow("Vendor column: descending") << "column 3" << "a,b,c" << "mnuSVendor,mnuSDescending" << true;
        QTest::newRow("By Vendor twice: ascending")
            << "mnuSVendor,mnuSVendor" << "c,b,a" << "mnuSVendor,mnuSAscending" << false;
        QTest::newRow("Descending with Price and Ascending marked re-sorts by price")
            << "mnuSPrice,mnuSDescending" << "a,b,c" << "mnuSPrice,mnuSDescending" << false;
        // This is a real sort by the marked column, not a reversal of the rows as they stand:
        // reversing b,a,c would give c,a,b.
        QTest::newRow("Descending at start reverses the item order")
            << "mnuSDescending" << "c,b,a" << "mnuSItem,mnuSDescending" << true;
        // The rows keep their arrival order here even though the marks say Item ascending, and the
        // toggle isn't flipped.
        QTest::newRow("the marked direction does nothing") << "mnuSAscending" << "b,a,c"
                                                           << "mnuSItem,mnuSAscending" << false;
        QTest::newRow("the marked direction after a price sort does nothing")
            << "mnuSPrice,mnuSAscending,mnuSAscending" << "c,b,a" << "mnuSPrice,mnuSAscending" << true;
        QTest::newRow("Ascending then Descending by vendor")
            << "mnuSVendor,mnuSAscending,mnuSDescending" << "a,b,c" << "mnuSVendor,mnuSDescending" << true;
    }

    void sortSequences()
    {
        QFETCH(QString, commands);
        QFETCH(QString, order);
        QFETCH(QString, marks);
        QFETCH(bool, toggle);
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        for (const QString &command : names(commands))
            rig.run(command);
        QCOMPARE(rig.order(), names(order));
        QCOMPARE(rig.marks(), marks);
        QCOMPARE(rig.commands->sorting().SortToggle(), toggle);
        // A refused sort beeps, so no beep means that each command in the sequence was accepted.
        QCOMPARE(rig.prompts.beeps, 0);
    }

    // Besides the commands that Rig::run() knows, the sequences use three words handled by the
    // test itself: "search" runs an empty search, "busy X" gives command X during a search, and
    // "refill" clears the list and adds the rows again without a search.
    void sortIndicator_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<QString>("arrow");
        QTest::newRow("arrival order: none") << "" << "none";
        QTest::newRow("Item column") << "column 1" << "Item descending";
        QTest::newRow("Price column twice") << "column 2,column 2" << "Price descending";
        QTest::newRow("By Vendor") << "mnuSVendor" << "Vendor descending";
        QTest::newRow("Ascending after By Vendor") << "mnuSVendor,mnuSAscending" << "Vendor ascending";
        QTest::newRow("the marked direction at start: none") << "mnuSAscending" << "none";
        QTest::newRow("a new search: none") << "column 1,search" << "none";
        QTest::newRow("refused during a search: none") << "busy column 3" << "none";
        // The arrow of the earlier Item sort goes when the search starts, and the refused Vendor
        // click must not bring one back.
        QTest::newRow("refused during a search after a sort: none") << "column 1,busy column 3" << "none";
        // After an Item sort the arrow stays when the list is filled again, but after a Price sort
        // it goes: those new rows stand in the order they arrived.
        QTest::newRow("list refilled in item order") << "column 1,refill" << "Item descending";
        QTest::newRow("list refilled after a price sort: none") << "column 2,refill" << "none";
        QTest::newRow("rows removed keep the order") << "mnuSPrice,mnuIRemove" << "Price ascending";
    }

    // The heading of the order last applied shows the sort arrow; none while the list is in
    // the order its rows arrived.
    void sortIndicator()
    {
        QFETCH(QString, commands);
        QFETCH(QString, arrow);
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        for (const QString &command : names(commands)) {
            if (command == QLatin1String("search")) {
                rig.duringSearch([] {});
            } else if (command.startsWith(QLatin1String("busy "))) {
                // "busy " is five characters long, so "busy column 3" runs "column 3" while the
                // search is on.
                rig.duringSearch([&] { rig.run(command.mid(5)); });
            } else if (command == QLatin1String("refill")) {
                rig.list().clear();
                rig.addPlainRows();
            } else {
                // Remove acts on the selected row and does nothing without one, so a row is
                // selected first.
                if (command == QLatin1String("mnuIRemove"))
                    rig.w.selectRow(0);
                rig.run(command);
            }
        }
        QHeaderView *header = rig.w.resultView()->header();
        // The indicator stays switched on even when no arrow is to be seen. "No arrow" is
        // expressed by a section outside the list's columns, which is why the section is checked
        // before its heading is read.
        QVERIFY(header->isSortIndicatorShown());
        const int section = header->sortIndicatorSection();
        // Only the first word of the heading goes into the compared text, so the rest of a longer
        // heading doesn't matter to the expected values.
        const QString shown = section < 0 || section >= ResultList::ColumnCount
            ? QStringLiteral("none")
            : rig.list().headerData(section, Qt::Horizontal).toString().section(QLatin1Char(' '), 0, 0)
                + (header->sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral(" ascending")
                                                                      : QStringLiteral(" descending"));
        QCOMPARE(shown, arrow);
    }

    // Price was the first sort, so it went ascending and left the toggle true. The search must
    // leave marks and toggle alone, or the next click on a column would sort in an unexpected
    // direction.
    void marksSurviveASearch()
    {
        Rig rig;
        rig.addPlainRows();
        rig.run(QStringLiteral("mnuSPrice"));
        rig.duringSearch([] {});
        QVERIFY(!rig.w.engine()->isRunning());
        QCOMPARE(rig.marks(), QStringLiteral("mnuSPrice,mnuSAscending"));
        QCOMPARE(rig.commands->sorting().SortToggle(), true);
        QCOMPARE(rig.list().autoSort(), false);
    }

    // Marks, order and toggle must stay as they were for each command here; the rows differ just
    // in whether the command beeps. Descending would start a sort at this point, so it is refused
    // like the column commands.
    void sortDuringASearchOnlyBeeps_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("beeps");
        QTest::newRow("Item column") << "column 1" << 1;
        QTest::newRow("Price column") << "column 2" << 1;
        QTest::newRow("Vendor column") << "column 3" << 1;
        QTest::newRow("By Item") << "mnuSItem" << 1;
        QTest::newRow("By Price") << "mnuSPrice" << 1;
        QTest::newRow("By Vendor") << "mnuSVendor" << 1;
        QTest::newRow("Descending") << "mnuSDescending" << 1;
        // Choosing the marked direction does nothing at all, search or not.
        QTest::newRow("Ascending, already marked") << "mnuSAscending" << 0;
    }

    void sortDuringASearchOnlyBeeps()
    {
        QFETCH(QString, command);
        QFETCH(int, beeps);
        Rig rig;
        QVERIFY(rig.show());
        // The results are stored and compared after the search, because a failing QCOMPARE inside
        // the lambda would leave the lambda and not the test. The starting values of running and
        // toggle are the opposite of the expected ones, so the test fails if the body isn't run.
        bool running = false;
        QStringList order;
        QString marks;
        bool toggle = true;
        rig.duringSearch([&] {
            running = rig.w.engine()->isRunning();
            rig.addPlainRows();
            rig.run(command);
            order = rig.order();
            marks = rig.marks();
            toggle = rig.commands->sorting().SortToggle();
        });
        QVERIFY(running);
        QCOMPARE(rig.prompts.beeps, beeps);
        QCOMPARE(order, names(QStringLiteral("b,a,c")));
        QCOMPARE(marks, QStringLiteral("mnuSItem,mnuSAscending"));
        QCOMPARE(toggle, false);
    }

    // Sort and Search need at least one real row. The item commands also need a selected row whose
    // item link is a web link. The placeholder is a row that can be selected, but it doesn't count
    // for any of the three menus.
    void menuEnabling_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("enabled");
        for (const char *menu : {"mnuSort", "mnuItem", "mnuSearch"}) {
            const QString name = QLatin1String(menu);
            QTest::addRow("%s, empty list", menu) << name << "empty" << false << false;
            QTest::addRow("%s, placeholder selected", menu) << name << "placeholder" << true << false;
            QTest::addRow("%s, rows, one selected", menu) << name << "rows" << true << true;
        }
        QTest::newRow("mnuSort, rows, none selected") << "mnuSort" << "rows" << false << true;
        QTest::newRow("mnuSearch, rows, none selected") << "mnuSearch" << "rows" << false << true;
        QTest::newRow("mnuItem, rows, none selected") << "mnuItem" << "rows" << false << false;
        // Any other list text is the item link of its one row.
        QTest::newRow("mnuItem, selected link without http") << "mnuItem" << "ftp://files.example/x" << true << false;
        // The scheme is compared without regard to case, so a link in capitals must not be taken
        // for something other than a web link.
        QTest::newRow("mnuItem, selected link with HTTP in capitals")
            << "mnuItem" << "HTTP://SHOP.EXAMPLE/X" << true << true;
    }

    void menuEnabling()
    {
        QFETCH(QString, menu);
        QFETCH(QString, list);
        QFETCH(bool, selected);
        QFETCH(bool, enabled);
        Rig rig;
        if (list == QLatin1String("placeholder")) {
            rig.list().addPlaceholder();
        } else if (list == QLatin1String("rows")) {
            rig.addPlainRows();
        } else if (list != QLatin1String("empty")) {
            rig.list().append(kClickShop.item("odd").url(list).row());
        }
        if (selected)
            rig.w.selectRow(0);
        // The menu is opened after the rows and the selection are in place, since the enabled
        // states are taken from the list as it is at that moment.
        rig.openMenu(menu.toLatin1().constData());

        QList<QAction *> actions;
        if (menu == QLatin1String("mnuSort")) {
            for (const char *name : kSortActions)
                actions << rig.action(name);
        } else if (menu == QLatin1String("mnuItem")) {
            for (const char *name : kItemActions)
                actions << rig.action(name);
        } else {
            actions << rig.action("mnuSEResults");
        }
        for (QAction *action : actions)
            QVERIFY2(action->isEnabled() == enabled, qPrintable(action->objectName()));
    }

    // The sort menu is disabled while the list holds just the placeholder, but a header click
    // still works: it moves the marks and leaves the placeholder where it is. Section 2, counted
    // from 0, is Vendor.
    void columnClickOnAnEmptyListStillSorts()
    {
        Rig rig;
        QVERIFY(rig.show());
        rig.list().addPlaceholder();
        rig.clickColumn(2);
        QCOMPARE(rig.marks(), QStringLiteral("mnuSVendor,mnuSDescending"));
        QCOMPARE(rig.order(), QStringList{ResultList::kPlaceholderText});
    }

    // A link is passed on if its scheme is http or https, in any case, and it names a host. The
    // link texts come from a service's result page, so local files, programs and scripts must not
    // reach the opener.
    void openedLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://click.example/go?u=http%3A%2F%2Fshop.example%2F" << true;
        QTest::newRow("https") << "https://shop.example/item?id=7" << true;
        QTest::newRow("scheme in capitals") << "HTTP://shop.example/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("program path") << "/usr/bin/xterm" << false;
        QTest::newRow("Windows program path") << "C:\\Windows\\notepad.exe" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // A single slash makes the rest a path, so the URL has the right scheme but an empty host.
        QTest::newRow("http without a host") << "http:/etc/passwd" << false;
        QTest::newRow("empty") << "" << false;
    }

    void openedLinks()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        Rig rig;
        // For the empty link the item link becomes "x", so that case tests an empty vendor link.
        // "x" isn't a web link either, so the expected list stays empty for both commands.
        rig.list().append(kClickShop.item("item").url(link.isEmpty() ? QStringLiteral("x") : link).vendorUrl(link).row());
        rig.w.selectRow(0);
        rig.action("mnuIOpenVPage")->trigger();
        rig.action("mnuIOpenIPage")->trigger();
        // Vendor and item link are the same text, so an accepted link is recorded twice, once by
        // each command.
        const QList<QUrl> expected = opened ? QList<QUrl>{QUrl(link), QUrl(link)} : QList<QUrl>();
        QCOMPARE(rig.opened, expected);
    }

    void doubleClickOpensTheItem()
    {
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        // No row is selected beforehand: the double-click itself has to pick row 1. A row's key is
        // its item link, and the link must be opened once, not once per click.
        QTest::mouseDClick(rig.w.resultView()->viewport(), Qt::LeftButton, {}, rig.rowCentre(1));
        QCOMPARE(rig.opened, QList<QUrl>{QUrl(rig.list().row(1).key)});
    }

    // While a search runs, opening the item page is refused with a beep, whether by double-click
    // or by command. Opening the vendor page and removing a row still work.
    void itemCommandsDuringASearch()
    {
        Rig rig;
        QVERIFY(rig.show());
        // The beep counter keeps adding up, so its value is noted after each step: 1 after the
        // double-click, 2 after the command. Starting at -1 shows a body that was not run.
        int beepsAfterDoubleClick = -1;
        int beepsAfterOpen = -1;
        QList<QUrl> openedDuringSearch;
        QStringList orderAfterRemove;
        rig.duringSearch([&] {
            rig.addPlainRows();
            rig.w.selectRow(0);
            QTest::mouseDClick(rig.w.resultView()->viewport(), Qt::LeftButton, {}, rig.rowCentre(0));
            beepsAfterDoubleClick = rig.prompts.beeps;
            rig.action("mnuIOpenIPage")->trigger();
            beepsAfterOpen = rig.prompts.beeps;
            rig.action("mnuIOpenVPage")->trigger();
            openedDuringSearch = rig.opened;
            rig.w.selectRow(1);
            rig.action("mnuIRemove")->trigger();
            orderAfterRemove = rig.order();
        });
        QCOMPARE(beepsAfterDoubleClick, 1);
        QCOMPARE(beepsAfterOpen, 2);
        QCOMPARE(openedDuringSearch, QList<QUrl>{QUrl(QStringLiteral("http://click.example/go?u=vendor-Y"))});
        QCOMPARE(orderAfterRemove, names(QStringLiteral("b,c")));
    }

    // No menu has been opened, so the commands are still enabled and each trigger does reach its
    // handler; a disabled action would ignore it and the test would prove nothing.
    void withoutASelectionNothingHappens()
    {
        Rig rig;
        rig.addPlainRows();
        // The clipboard may still hold a link from an earlier test, so a known text is put there
        // to compare with.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        for (const char *name : kItemActions)
            rig.action(name)->trigger();
        QVERIFY(rig.opened.isEmpty());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(rig.order(), names(QStringLiteral("b,a,c")));
    }

    void copyPutsTheLinksOnTheClipboard()
    {
        Rig rig;
        rig.addPlainRows();
        rig.w.selectRow(1);
        rig.action("mnuICopyIURL")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://click.example/go?u=item-a"));
        rig.action("mnuICopyVURL")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://click.example/go?u=vendor-Z"));
    }

    // Traced for the middle row: removing a from b,a,c leaves b,c with row 1, now c, selected.
    // Removing c leaves b alone, and as no row follows, the selection moves up to it.
    void removeSelectsTheNextRow_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("removes"); // the rows that Remove, given again and again, takes
        QTest::newRow("the first: then the next") << 0 << QStringLiteral("b,a,c");
        QTest::newRow("the middle: then the next, then the one before") << 1 << QStringLiteral("a,c,b");
        QTest::newRow("the last: then the one before") << 2 << QStringLiteral("c,a,b");
    }

    // After Remove the row that takes its place is selected, not only focused, so a second
    // Del (or Ctrl+C) acts on the row the user sees marked. Once the list is empty, nothing is
    // selected and the menu's commands are disabled.
    void removeSelectsTheNextRow()
    {
        QFETCH(int, selected);
        QFETCH(QString, removes);
        Rig rig;
        rig.addPlainRows();
        rig.w.selectRow(selected);
        QStringList removed;
        for (int i = 0; i < 3; ++i) {
            const int row = rig.w.selectedRow();
            // The selection is read before each removal, so the loop stops at once if the previous
            // Remove left no row selected.
            QVERIFY(row >= 0);
            removed << rig.list().rows().at(row).text;
            rig.action("mnuIRemove")->trigger();
        }
        QCOMPARE(removed, names(removes));
        QCOMPARE(rig.list().count(), 0);
        QCOMPARE(rig.w.selectedRow(), -1);
        rig.openMenu("mnuItem");
        for (const char *name : kItemActions)
            QVERIFY2(!rig.action(name)->isEnabled(), name);
    }

    // Ctrl+C and Del mean something else in a text field, so the list's shortcuts must leave them
    // alone there. Row 0 stays selected throughout, so a shortcut that reached the list by mistake
    // would change the clipboard or the rows.
    void shortcutsActOnTheListOnlyWhenItHasTheFocus()
    {
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        rig.w.selectRow(0);

        QComboBox *keywords = rig.w.controlsForTesting().cmbSearchTerms;
        keywords->setFocus();
        // Focus can change a little after setFocus() returns, so the test waits for it before
        // sending keys.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(keywords));
        keywords->setEditText(QStringLiteral("red truck"));
        keywords->lineEdit()->selectAll();
        QTest::keyClick(keywords, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("red truck"));
        QTest::keyClick(keywords, Qt::Key_Delete);
        QCOMPARE(keywords->currentText(), QString());
        QCOMPARE(rig.order(), names(QStringLiteral("b,a,c")));

        // Nor anywhere else outside the list.
        rig.w.controlsForTesting().cmdNewSearch->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rig.w.controlsForTesting().cmdNewSearch));
        QTest::keyClick(rig.w.controlsForTesting().cmdNewSearch, Qt::Key_Delete);
        QTest::keyClick(rig.w.controlsForTesting().cmdNewSearch, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(rig.order(), names(QStringLiteral("b,a,c")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("red truck"));

        rig.w.resultView()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rig.w.resultView()));
        QTest::keyClick(rig.w.resultView(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("http://click.example/go?u=item-b"));
        QTest::keyClick(rig.w.resultView(), Qt::Key_Delete);
        QCOMPARE(rig.order(), names(QStringLiteral("a,c")));
    }

    // Selecting a row doesn't refresh the enabled states; opening the menu does. The first Del is
    // therefore ignored although a row is selected, and the second one works after the menu has
    // been opened again.
    void shortcutsFollowTheStateLastSet()
    {
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        rig.openMenu("mnuItem"); // nothing selected: the commands go off
        rig.w.selectRow(0);
        rig.w.resultView()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rig.w.resultView()));
        QTest::keyClick(rig.w.resultView(), Qt::Key_Delete);
        QCOMPARE(rig.order(), names(QStringLiteral("b,a,c")));
        rig.openMenu("mnuItem");
        QTest::keyClick(rig.w.resultView(), Qt::Key_Delete);
        QCOMPARE(rig.order(), names(QStringLiteral("a,c")));
    }

    void contextMenu()
    {
        Rig rig;
        QVERIFY(rig.show());
        QMenu *menu = rig.w.findChild<QMenu *>(QStringLiteral("mnuItem"));
        rig.list().addPlaceholder();
        rig.w.selectRow(0);
        QTest::mouseClick(rig.w.resultView()->viewport(), Qt::RightButton, {}, rig.rowCentre(0));
        // A right click on the placeholder must not bring up the menu, even though that row is
        // selected.
        QVERIFY(!menu->isVisible());

        rig.list().clear();
        rig.addPlainRows();
        // The right click selects the row under the pointer and shows the menu for it.
        QTest::mouseClick(rig.w.resultView()->viewport(), Qt::RightButton, {}, rig.rowCentre(2));
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(rig.w.selectedRow(), 2);
        QCOMPARE(menu->defaultAction(), rig.action("mnuIOpenIPage"));
        for (const char *name : kItemActions)
            QVERIFY2(rig.action(name)->isEnabled(), name);
        menu->close();
        QTRY_VERIFY(!menu->isVisible());
        // The bold default belongs to the context menu, not to the menu bar's menu.
        QCOMPARE(menu->defaultAction(), nullptr);
    }

    // The item name alone is searched, without regard to case and with the blanks around the typed
    // text removed. The expected row is the first match from the top, or -1 for none.
    void find_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("row");
        QTest::newRow("empty text matches the first row") << "" << 0;
        // Trimming leaves an empty text, which is contained in any name, so the first row matches.
        QTest::newRow("blanks only match the first row") << "   " << 0;
        QTest::newRow("capitals find small letters") << "BLUE" << 1;
        QTest::newRow("small letters find capitals") << "red wagon" << 2;
        QTest::newRow("blanks around are trimmed") << "  wagon  " << 2;
        QTest::newRow("the first of several hits") << "truck" << 0;
        QTest::newRow("price not searched") << "12.50" << -1;
        QTest::newRow("vendor not searched") << "Acme" << -1;
        // The search uses the trimmed text, but the message quotes what was typed, blanks
        // included.
        QTest::newRow("nothing like it, blanks kept in the message") << " zebra  " << -1;
    }

    void find()
    {
        QFETCH(QString, typed);
        QFETCH(int, row);
        Rig rig;
        QVERIFY(rig.show());
        const TestOffer toyBarn = kClickShop.vendor("Toy Barn").vendorUrl("http://click.example/go?u=vendor-Toy-Barn");
        rig.addRows({toyBarn.item("Red Truck").price("12.50").url("http://click.example/go?u=item-Red-Truck").row(),
                     kClickShop.item("blue truck").vendor("Acme").price("99")
                         .url("http://click.example/go?u=item-blue-truck")
                         .vendorUrl("http://click.example/go?u=vendor-Acme").row(),
                     toyBarn.item("Red Wagon").price("5").url("http://click.example/go?u=item-Red-Wagon").row()});
        frmFind *dialog = rig.openFind();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        dialog->txtFind->setText(typed);
        // Return in the text field presses the dialog's default button, so this starts the find
        // without a click.
        QTest::keyClick(dialog->txtFind, Qt::Key_Return);

        // After a miss the dialog stays open so that the user can change the text, and no row gets
        // selected. After a hit it closes and the list takes the focus.
        if (row < 0) {
            QCOMPARE(rig.prompts.messages.size(), 1);
            const RecordingPrompts::Message &m = rig.prompts.messages.first();
            QCOMPARE(m.icon, UserPrompts::Icon::Warning);
            QCOMPARE(m.title, QStringLiteral("Find in Results"));
            QCOMPARE(m.text, QStringLiteral("Unable to find \"") + typed + QStringLiteral("\" in results list"));
            QVERIFY(dialog->isVisible());
            QCOMPARE(rig.w.selectedRow(), -1);
            return;
        }
        QVERIFY(rig.prompts.messages.isEmpty());
        QCOMPARE(rig.w.selectedRow(), row);
        QVERIFY(!dialog->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(rig.w.resultView()));

        // Again with the same text: the same row, from the top.
        rig.w.selectRow(1 - qMin(row, 1));
        QCOMPARE(rig.openFind(), dialog);
        QCOMPARE(dialog->txtFind->text(), typed);
        dialog->cmdFind->click();
        QCOMPARE(rig.w.selectedRow(), row);
    }

    void findNext_data()
    {
        QTest::addColumn<QString>("typed");
        // Besides a row and -1, the value -2 clears the selection that the find made.
        QTest::addColumn<int>("selectFirst"); // a row the user selects after the find; -1 none
        QTest::addColumn<QString>("rows");    // the selected row after each Find Next
        QTest::addColumn<QString>("status");
        // Rows: 0 Red Truck, 1 blue truck, 2 Red Wagon, 3 green truck.
        QTest::newRow("down the list, then from the top") << "truck" << -1 << "1,3,0,1" << "";
        QTest::newRow("on from a row the user chose") << "truck" << 2 << "3,0" << "";
        QTest::newRow("from no selected row: the first hit") << "TRUCK" << -2 << "0,1" << "";
        // The search comes back to the row it started from, so row 2 stays selected each time and
        // the status bar reports it.
        QTest::newRow("the only hit") << " wagon " << -1 << "2,2" << "No other item contains \" wagon \"";
        QTest::newRow("no hit at all") << "zebra" << -1 << "-1" << "No other item contains \"zebra\"";
    }

    // Find Next goes on from the selected row with the last find's text, wrapping at the end;
    // the status bar says when no other row holds it.
    void findNext()
    {
        QFETCH(QString, typed);
        QFETCH(int, selectFirst);
        QFETCH(QString, rows);
        QFETCH(QString, status);
        Rig rig;
        QVERIFY(rig.show());
        const TestOffer shop = kClickShop.vendor("Toy Barn");
        rig.addRows({shop.item("Red Truck").url("http://click.example/go?u=1").row(),
                     shop.item("blue truck").url("http://click.example/go?u=2").row(),
                     shop.item("Red Wagon").url("http://click.example/go?u=3").row(),
                     shop.item("green truck").url("http://click.example/go?u=4").row()});
        frmFind *dialog = rig.openFind();
        QTRY_VERIFY(dialog->isVisible());
        dialog->txtFind->setText(typed);
        dialog->cmdFind->click();
        // A find without a hit shows a warning. It is cleared here so that the last check covers
        // Find Next alone, which reports in the status bar and not in a message box.
        rig.prompts.messages.clear();
        // After a miss the dialog is still open, and Cancel discards it together with its field.
        // "zebra" must still be known to Find Next, so the last text searched for can't live in
        // the dialog alone.
        if (dialog->isVisible())
            dialog->cmdCancel->click();
        if (selectFirst >= 0)
            rig.w.selectRow(selectFirst);
        else if (selectFirst == -2)
            rig.w.resultView()->clearSelection();
        // An empty expected status means that Find Next leaves the status bar as it was, so the
        // text shown beforehand is kept for the comparison.
        const QString before = rig.w.statusText();

        QStringList selected;
        for (int i = 0; i < names(rows).size(); ++i) {
            rig.action("mnuSENext")->trigger();
            selected << QString::number(rig.w.selectedRow());
        }
        QCOMPARE(selected, names(rows));
        QCOMPARE(rig.w.statusText(), status.isEmpty() ? before : status);
        QVERIFY(rig.prompts.messages.isEmpty());
    }

    // F3 reaches Find Next from the window; before any find it opens the find dialog.
    void findNextByKey()
    {
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        QCOMPARE(rig.action("mnuSENext")->shortcut(), QKeySequence(Qt::Key_F3));
        QVERIFY(!rig.commands->findDialog());
        QTest::keyClick(&rig.w, Qt::Key_F3);
        QTRY_VERIFY(rig.commands->findDialog() && rig.commands->findDialog()->isVisible());
        frmFind *dialog = rig.commands->findDialog();
        // Of the rows b, a and c, just row 1 contains "a", so Find Next comes back to it and
        // reports that there is no other.
        dialog->txtFind->setText(QStringLiteral("a"));
        dialog->cmdFind->click();
        QCOMPARE(rig.w.selectedRow(), 1);
        // The key is sent to the main window, so the test waits until that window is active again
        // after the dialog has closed.
        QVERIFY(QTest::qWaitForWindowActive(&rig.w));
        QTest::keyClick(&rig.w, Qt::Key_F3);
        QCOMPARE(rig.w.selectedRow(), 1);
        QCOMPARE(rig.w.statusText(), QStringLiteral("No other item contains \"a\""));
    }

    // An empty text would match the first row, but there is no row to match, so the warning
    // appears with nothing between its quotes.
    void findInAnEmptyListFindsNothing()
    {
        Rig rig;
        frmFind *dialog = rig.openFind();
        dialog->cmdFind->click();
        QCOMPARE(rig.prompts.messages.size(), 1);
        QCOMPARE(rig.prompts.messages.first().text, QStringLiteral("Unable to find \"\" in results list"));
    }

    void findKeepsItsTextUntilCancelled()
    {
        Rig rig;
        QVERIFY(rig.show());
        rig.addPlainRows();
        // A QPointer turns null when the dialog is deleted. That tells the two ways of closing
        // apart: a successful find hides the dialog and keeps its text, while Cancel deletes it.
        QPointer<frmFind> dialog = rig.openFind();
        QTRY_VERIFY(dialog->isActiveWindow());
        QTest::keyClicks(dialog->txtFind, QStringLiteral("c"));
        dialog->cmdFind->click();
        QVERIFY(!dialog->isVisible());

        QCOMPARE(rig.openFind(), dialog.data());
        QTRY_VERIFY(dialog->isActiveWindow());
        // The old text comes back selected and with the focus, so typing replaces it at once.
        QCOMPARE(dialog->txtFind->selectedText(), QStringLiteral("c"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dialog->txtFind));

        // Escape has no effect of its own.
        QTest::keyClick(dialog->txtFind, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());

        QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
        // The dialog need not be gone the moment the click returns, so the test waits for the
        // pointer to turn null. The next find then opens a new dialog with an empty field.
        QTRY_VERIFY(!dialog);
        QVERIFY(!rig.commands->findDialog());
        QCOMPARE(rig.openFind()->txtFind->text(), QString());
    }

    void findDialogLooks()
    {
        Rig rig;
        QVERIFY(rig.show());
        frmFind *dialog = rig.openFind();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Find in Result List"));
        QCOMPARE(dialog->parentWidget(), &rig.w);
        QVERIFY(dialog->isModal());
        // Equal minimum and maximum sizes mean that the user can't resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(dialog->lblFind->text(), QStringLiteral("Find what:"));
        QCOMPARE(dialog->cmdFind->text(), QStringLiteral("&Find"));
        QVERIFY(dialog->cmdFind->isDefault());
        QCOMPARE(dialog->cmdCancel->text(), QStringLiteral("&Cancel"));
        // The dialog is centred on the window. Two pixels are allowed because centres are whole
        // numbers, so odd and even sizes can differ by one in each direction.
        QVERIFY((dialog->geometry().center() - rig.w.geometry().center()).manhattanLength() <= 2);
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The class is declared in a source file,
// so its generated code has to be included after it.
QTEST_MAIN(TestResultCommands)
#include "tst_resultcommands.moc"
