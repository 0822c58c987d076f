#include "app/frmmain.h"
#include "gui/moduleloader.h"
#include "gui/linkopener.h"
#include "results/partnerconfig.h"
#include "search/dialer.h"
#include "search/fakeadapter.h"
#include "web/featuredlinks.h"
#include "help/frmabout.h"
#include "help/helpwindow.h"
#include "web/gui/webcommands.h"

#include "cartolan_config.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

namespace {

// One line per menu entry, in order: a command as "name caption [shortcut]", a submenu as
// its caption in brackets followed by its entries indented, a separator as "-".
void describe(const QMenu *menu, const QString &indent, QStringList &lines)
{
    // Walks the entries in menu order and appends to the same list through all levels, so one
    // comparison covers captions, names, shortcuts and nesting together.
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            lines << indent + QStringLiteral("-");
        } else if (action->menu()) {
            lines << indent + QLatin1Char('[') + action->text() + QLatin1Char(']');
            // Entries of a submenu stand two spaces further in than its caption.
            describe(action->menu(), indent + QStringLiteral("  "), lines);
        } else {
            // The help command, for one, becomes "mnuHContents Help &Topics F1"; the ampersand
            // marks the access key and is compared too.
            QString line = indent + action->objectName() + QLatin1Char(' ') + action->text();
            if (!action->shortcut().isEmpty())
                line += QLatin1Char(' ') + action->shortcut().toString();
            lines << line;
        }
    }
}

// Goes down into submenus and calls visit for the commands alone. The entry that opens a submenu
// and the separators are passed over, so a count of visits is a count of commands.
void forEachCommand(const QMenu *menu, const std::function<void(QAction *)> &visit)
{
    for (QAction *action : menu->actions()) {
        if (action->menu())
            forEachCommand(action->menu(), visit);
        else if (!action->isSeparator())
            visit(action);
    }
}

// Runs work on the modal dialog that the next command opens, once it is up.
void onModalDialog(const std::function<void(QWidget *)> &work)
{
    // Must be called before the command is triggered, because a modal dialog does not return until
    // it is closed. The timer keeps firing inside the dialog's own event loop and so reaches it.
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, work] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the work begins, so that it cannot fire again if the work runs an
            // event loop itself. The object must outlive its own handler, hence deleteLater.
            poll->deleteLater();
            poll->stop();
            work(modal);
        }
    });
    poll->start();
}

// Sets PATH for one test and puts it back afterwards.
class PathGuard
{
public:
    // The old value is saved in the initialiser list, before the body overwrites it.
    explicit PathGuard(const QString &path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    // A destructor also runs when a failed check leaves the test early, so a later test does not
    // inherit the changed PATH.
    ~PathGuard() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// Gives false when the file cannot be created or made executable. Without the execute permission,
// a search along the PATH would pass over it.
bool writeScript(const QString &path, const QByteArray &body)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(body);
    // Closed before anyone runs it: Linux does not execute a file that is still open for writing.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

class TestWebCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void menusHoldTheirEntriesInOrder_data();
    void menusHoldTheirEntriesInOrder();
    void everyCommandIsAvailable();
    void linkCommandsOpenTheirLinks_data();
    void linkCommandsOpenTheirLinks();
    void bothCyberianOutpostCommandsOpenOneLink();
    void magMallEntryDiffersOnlyInPromotionCode();
    void bookStacksEntryIsClickThroughAndHome();
    void aboutFeaturedSitesExplainsTheList();

    void aboutBoxShowsNameVersionAndAddress();
    void aboutBoxClosesOnKey_data();
    void aboutBoxClosesOnKey();
    void addressLabelOpensMakerHomePage();
    void systemInfo_data();
    void systemInfo();

    void missingHelpFileIsReported_data();
    void missingHelpFileIsReported();
    // Qt Test takes the rows of a test from the function of the same name with _data. Both tests
    // use the same two commands.
    void missingHelpModuleIsReported_data() { missingHelpFileIsReported_data(); }
    void missingHelpModuleIsReported();
    void helpWindowCentredOnMainWindow_data();
    void helpWindowCentredOnMainWindow();
    void helpWindowOpensAtContentsOrIndex();

private:
    // Finds the action by object name at any depth of the window; null when there is none.
    QAction *action(const char *name) const { return m_window->findChild<QAction *>(QLatin1String(name)); }
    // The link that the command opens.
    QString linkOf(const char *name);

    // Declared ahead of the window, which holds pointers to it and to the dialer. Members are
    // destroyed in reverse order, so the window goes first.
    RecordingPrompts m_prompts;
    NullDialer m_dialer;
    std::unique_ptr<frmMain> m_window;
    // Filled by the opener that init installs, in the order the links are opened.
    QList<QUrl> m_opened;
};

void TestWebCommands::init()
{
    // These members outlive a single test, and a message left from the one before would upset the
    // counts.
    m_prompts.messages.clear();
    m_opened.clear();
    // Returning true reports the link as opened, and no browser is started.
    setWebLinkOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    // A new window for each test function and each row of its table, so that no state carries
    // over.
    m_window = std::make_unique<frmMain>(&m_prompts, &m_dialer);
}

void TestWebCommands::cleanup()
{
    // The window goes while the recording opener is still in place, so nothing it does at the end
    // can reach a browser.
    m_window.reset();
    // Takes away the opener, which holds a pointer to this object.
    setWebLinkOpener({});
    setHelpFileForTesting(QString());
}

// Triggers the command and returns its one link. When the command is missing or does not open
// exactly one link, the text returned says so, as in "2 links opened"; it then shows up in the
// caller's comparison, since a QVERIFY cannot leave a function that returns a value.
QString TestWebCommands::linkOf(const char *name)
{
    m_opened.clear();
    QAction *command = action(name);
    if (!command)
        return QStringLiteral("no command ") + QLatin1String(name);
    // The action's handlers run before trigger returns, so the list can be read at once.
    command->trigger();
    if (m_opened.size() != 1)
        return QStringLiteral("%1 links opened").arg(m_opened.size());
    return m_opened.first().toString();
}

void TestWebCommands::menusHoldTheirEntriesInOrder_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");

    // Square brackets at the start of a line mark a submenu. Those in the skate shop's caption
    // belong to the caption itself and come after the object name.
    QTest::newRow("Featured Sites") << QStringLiteral("mnuFeatured") << QStringList{
        QStringLiteral("mnuFSAbout &About Featured Sites..."),
        QStringLiteral("[&Books]"),
        QStringLiteral("  mnuFSBA1 A&1 Books"),
        QStringLiteral("  mnuFSBAmazon Book&stream.com"),
        QStringLiteral("  mnuFSBBargain Bargain &Computer Books"),
        QStringLiteral("  mnuFSBBarnesandNoble Barnes and &Noble"),
        QStringLiteral("  mnuFSBBooksCom B&ookStacks.com"),
        QStringLiteral("  mnuFSBBookServe &BookServe"),
        QStringLiteral("  mnuFSBKingbooks &Kingbooks"),
        QStringLiteral("  mnuFSBPowells &Powell's Books"),
        QStringLiteral("[Com&puter Hardware]"),
        QStringLiteral("  mnuFSCompCyberian &Cyberian Outpost"),
        QStringLiteral("[F&ragrances]"),
        QStringLiteral("  mnuFSFragFragNet &FragranceNet"),
        QStringLiteral("[Greet&ing Cards]"),
        QStringLiteral("  mnuFSGreetCool &Cool Greetings"),
        QStringLiteral("  mnuFSGreetCyber Cyber &Greetings"),
        QStringLiteral("  mnuFSGreetGreet C&ardCentral.com"),
        QStringLiteral("[&Health]"),
        QStringLiteral("  mnuFSHNatural The &Natural Store"),
        QStringLiteral("  mnuFSHealthVitaSave &VitaSave"),
        QStringLiteral("[&Magazines]"),
        QStringLiteral("  mnuFSMagENews &Electronic Newsstand"),
        QStringLiteral("  mnuFSMagMall &MagMall"),
        QStringLiteral("  mnuFSMagn2 &n2Magazines"),
        QStringLiteral("[Mo&vies]"),
        QStringLiteral("  mnuFSMoviesCDNow &CDNow Movies"),
        QStringLiteral("  mnuFSMovieReel &Reel"),
        QStringLiteral("  mnuFSMovieVideoServe &VideoServe"),
        QStringLiteral("[M&usic]"),
        QStringLiteral("  mnuFSMusicAmazon &Bookstream.com Music"),
        QStringLiteral("  mnuFSMusicCDNow &CDNow"),
        QStringLiteral("  mnuFSMusicCDUniverse CD &Universe"),
        QStringLiteral("  mnuFSMusicCDWorld CD &World"),
        QStringLiteral("  mnuFSMusicBoulevard &Music Boulevard"),
        QStringLiteral("  mnuFSMusicPentagon &Pentagon"),
        QStringLiteral("  mnuFSMusicSoundStone &SoundStone"),
        QStringLiteral("[&Software]"),
        QStringLiteral("  mnuFSSoftCyberian &Cyberian Outpost"),
        QStringLiteral("  mnuFSSoftNet &SoftCrate.com"),
        QStringLiteral("[Sporti&ng Goods]"),
        QStringLiteral("  mnuFSSportBigDeal [big deal] S&kate Shop"),
        QStringLiteral("  mnuFSSportChip &Chip Shot Golf"),
        QStringLiteral("  mnuFSSportScape S&portScape"),
        QStringLiteral("  mnuFSSportSite &SportSite"),
    };
    // The two separators of the menu itself and the one inside the submenu differ by their indent,
    // so moving one of them is noticed.
    QTest::newRow("Help") << QStringLiteral("mnuHelp") << QStringList{
        QStringLiteral("mnuHContents Help &Topics F1"),
        QStringLiteral("mnuHIndex &Index..."),
        QStringLiteral("-"),
        QStringLiteral("[Brimvex on the &Web]"),
        QStringLiteral("  mnuHWOnline Cartolan &Page"),
        QStringLiteral("  mnuHWSupport Online &Support"),
        QStringLiteral("  mnuHWFeedback Send &Feedback"),
        QStringLiteral("  -"),
        QStringLiteral("  mnuHWHomepage &Brimvex Homepage"),
        QStringLiteral("-"),
        QStringLiteral("mnuHAbout &About Cartolan"),
    };
}

void TestWebCommands::menusHoldTheirEntriesInOrder()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);

    const QMenu *top = m_window->findChild<QMenu *>(menu);
    QVERIFY(top);
    QStringList lines;
    describe(top, QString(), lines);
    QCOMPARE(lines, entries);
    // The list shows a submenu's caption but not its object name, so the name of this one is
    // checked here.
    QCOMPARE(m_window->findChild<QMenu *>(QStringLiteral("mnuHWeb"))->title(), QStringLiteral("Brimvex on the &Web"));
}

void TestWebCommands::everyCommandIsAvailable()
{
    // Nothing in the window (an empty list, a search) takes these commands away.
    int commands = 0;
    for (const char *menu : {"mnuFeatured", "mnuHelp"}) {
        // A QVERIFY2 that fails here leaves the lambda only. The test is marked as failed and the
        // walk goes on, so the count below is still reached.
        forEachCommand(m_window->findChild<QMenu *>(QLatin1String(menu)), [&commands](QAction *command) {
            ++commands;
            QVERIFY2(command->isEnabled(), qPrintable(command->objectName()));
        });
    }
    // Of the 35 featured commands one is the explanation and 34 open sites; the other 7 are in the
    // help menu. The number also guards against a walk that visits nothing and so proves nothing.
    QCOMPARE(commands, 35 + 7);
}

void TestWebCommands::linkCommandsOpenTheirLinks_data()
{
    QTest::addColumn<QString>("name");
    // Empty: a link of the featured list's own.
    QTest::addColumn<QString>("expected");

    // The expected links come from the partner configuration, so a link changed there does not
    // have to be changed here as well.
    const auto vendor = [](Partner partner) { return PartnerConfig::vendorLink(partner); };
    QTest::newRow("A1 Books") << "mnuFSBA1" << vendor(Partner::A1Books);
    QTest::newRow("Amazon bookstore") << "mnuFSBAmazon" << vendor(Partner::Bookstream);
    QTest::newRow("Bargain Computer Books") << "mnuFSBBargain" << QString();
    QTest::newRow("Barnes and Noble") << "mnuFSBBarnesandNoble" << vendor(Partner::BarnesAndNoble);
    QTest::newRow("BookServe") << "mnuFSBBookServe" << vendor(Partner::BookServe);
    QTest::newRow("Kingbooks") << "mnuFSBKingbooks" << vendor(Partner::Kingbooks);
    QTest::newRow("Powell's Books") << "mnuFSBPowells" << vendor(Partner::PowellsBooks);
    QTest::newRow("Cyberian Outpost hardware") << "mnuFSCompCyberian" << vendor(Partner::CyberianOutpost);
    QTest::newRow("FragranceNet") << "mnuFSFragFragNet" << vendor(Partner::FragranceNet);
    QTest::newRow("Cool Greetings") << "mnuFSGreetCool" << QString();
    QTest::newRow("Cyber Greetings") << "mnuFSGreetCyber" << QString();
    QTest::newRow("greeting-card store") << "mnuFSGreetGreet" << QString();
    QTest::newRow("The Natural Store") << "mnuFSHNatural" << QString();
    QTest::newRow("VitaSave") << "mnuFSHealthVitaSave" << QString();
    QTest::newRow("Electronic Newsstand") << "mnuFSMagENews" << vendor(Partner::ElectronicNewsstand);
    QTest::newRow("n2Magazines") << "mnuFSMagn2" << QString();
    QTest::newRow("CDNow Movies") << "mnuFSMoviesCDNow" << QString();
    QTest::newRow("Reel") << "mnuFSMovieReel" << QString();
    QTest::newRow("VideoServe") << "mnuFSMovieVideoServe" << vendor(Partner::VideoServe);
    QTest::newRow("Amazon music") << "mnuFSMusicAmazon" << QString();
    QTest::newRow("CDNow") << "mnuFSMusicCDNow" << vendor(Partner::CDNow);
    QTest::newRow("CD Universe") << "mnuFSMusicCDUniverse" << vendor(Partner::CDUniverse);
    QTest::newRow("CD World") << "mnuFSMusicCDWorld" << vendor(Partner::CDWorld);
    QTest::newRow("Music Boulevard") << "mnuFSMusicBoulevard" << QString();
    QTest::newRow("Pentagon") << "mnuFSMusicPentagon" << vendor(Partner::Pentagon);
    QTest::newRow("SoundStone") << "mnuFSMusicSoundStone" << QString();
    QTest::newRow("Cyberian Outpost software") << "mnuFSSoftCyberian" << vendor(Partner::CyberianOutpost);
    QTest::newRow("software store") << "mnuFSSoftNet" << vendor(Partner::SoftCrate);
    QTest::newRow("skate shop") << "mnuFSSportBigDeal" << QString();
    QTest::newRow("Chip Shot Golf") << "mnuFSSportChip" << QString();
    QTest::newRow("SportScape") << "mnuFSSportScape" << vendor(Partner::Sportscape);
    QTest::newRow("SportSite") << "mnuFSSportSite" << vendor(Partner::SportSite);
    QTest::newRow("maker's product page") << "mnuHWOnline" << QString();
    // This one is compared with the support page set in the build configuration.
    QTest::newRow("maker's support page") << "mnuHWSupport" << QStringLiteral(CARTOLAN_SUPPORT_PAGE);
    QTest::newRow("maker's contact page") << "mnuHWFeedback" << QString();
    QTest::newRow("maker's home page") << "mnuHWHomepage" << FeaturedLinks::makerHomePage();
}

void TestWebCommands::linkCommandsOpenTheirLinks()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);

    // The temporary that holds the characters lives until the end of this statement, which is long
    // enough for the call.
    const QString opened = linkOf(name.toLatin1().constData());
    if (!expected.isEmpty()) {
        QCOMPARE(opened, expected);
    } else {
        // The texts that linkOf returns in place of a link have no http scheme and no host, so
        // they fail here too and are printed.
        const QUrl url(opened);
        QVERIFY2(url.scheme() == QLatin1String("http") && !url.host().isEmpty(), qPrintable(opened));
    }
    // A command that opens its link has nothing to tell the user.
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestWebCommands::bothCyberianOutpostCommandsOpenOneLink()
{
    const QString hardware = linkOf("mnuFSCompCyberian");
    // linkOf empties the list of opened links at each call, which is why the first link was kept
    // in a variable.
    QCOMPARE(linkOf("mnuFSSoftCyberian"), hardware);
    QCOMPARE(hardware, PartnerConfig::vendorLink(Partner::CyberianOutpost));
}

void TestWebCommands::magMallEntryDiffersOnlyInPromotionCode()
{
    const QString vendorLink = PartnerConfig::vendorLink(Partner::MagMall);
    const QString featured = linkOf("mnuFSMagMall");
    QVERIFY(featured != vendorLink);

    const QUrl vendorUrl(vendorLink);
    const QUrl featuredUrl(featured);
    // Without their queries the two links must be the same: scheme, host and path.
    QCOMPARE(featuredUrl.adjusted(QUrl::RemoveQuery), vendorUrl.adjusted(QUrl::RemoveQuery));
    const auto vendorItems = QUrlQuery(vendorUrl).queryItems();
    const auto featuredItems = QUrlQuery(featuredUrl).queryItems();
    // Checked before the loop, which reads both lists by the same index.
    QCOMPARE(featuredItems.size(), vendorItems.size());
    for (int i = 0; i < vendorItems.size(); ++i)
        QCOMPARE(featuredItems.at(i).first, vendorItems.at(i).first);
    // The code is the value of the last query item. The names of the items agree in order, and the
    // values before it are covered by the text comparison at the end.
    QCOMPARE(featuredItems.last().second, FeaturedLinks::magMallPromotionCode());
    QVERIFY(featuredItems.last().second != vendorItems.last().second);
    // Everything up to the code is the vendor link's own text.
    QVERIFY(featured.startsWith(vendorLink.left(vendorLink.lastIndexOf(QLatin1Char('=')) + 1)));
}

void TestWebCommands::bookStacksEntryIsClickThroughAndHome()
{
    const QString home = FeaturedLinks::bookStacksHome();
    // The link is the click-through address with the shop's address put straight behind it.
    QCOMPARE(linkOf("mnuFSBBooksCom"), PartnerConfig::clickThrough() + home);
    // The home address follows unencoded.
    QVERIFY(home.startsWith(QLatin1String("http://")));
    // A percent sign would mean that some character had been encoded.
    QVERIFY(!home.contains(QLatin1Char('%')));
    // Ties the address to the partner: its host has to end in the fragment kept in the
    // configuration.
    QVERIFY(QUrl(home).host().endsWith(PartnerConfig::hostFragment(Partner::BookStacks)));
}

void TestWebCommands::aboutFeaturedSitesExplainsTheList()
{
    action("mnuFSAbout")->trigger();

    QCOMPARE(m_prompts.messages.size(), 1);
    // The reference stays good because nothing adds to or clears the list before the test ends.
    const RecordingPrompts::Message &shown = m_prompts.messages.first();
    QCOMPARE(shown.icon, UserPrompts::Icon::Information);
    QCOMPARE(shown.title, QStringLiteral("About Featured Sites"));
    // The line ends are part of the comparison, so a plain \n would fail.
    QCOMPARE(shown.text, QStringLiteral("These featured sites have been selected by Brimvex Software\r\n"
                                        "for their high quality and value.\r\n"
                                        "\r\n"
                                        "This list is does not represent all sites searched."));
    // The explanation is a message and nothing more; it must not send the user to a site.
    QVERIFY(m_opened.isEmpty());
}

void TestWebCommands::aboutBoxShowsNameVersionAndAddress()
{
    // Built directly and not through the menu, so the labels can be read without a modal loop. It
    // is on the stack and is destroyed before the window that is its parent.
    frmAbout about(&m_prompts, m_window.get());

    QCOMPARE(about.windowTitle(), QStringLiteral("About Cartolan"));
    QCOMPARE(about.parentWidget(), m_window.get());
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!about.picIcon->pixmap().isNull());
    QCOMPARE(about.lblTitle->text(), QStringLiteral("Brimvex Cartolan"));
    QCOMPARE(about.lblVersion->text(), QStringLiteral("Version %1.%2.%3")
                                           .arg(CARTOLAN_VERSION_MAJOR)
                                           .arg(CARTOLAN_VERSION_MINOR)
                                           .arg(CARTOLAN_VERSION_PATCH));
    // The same label against both forms of the version, so the three numbers and the ready-made
    // string cannot drift apart.
    QCOMPARE(about.lblVersion->text(), QStringLiteral("Version ") + QStringLiteral(CARTOLAN_VERSION_STRING));
    QVERIFY(!about.lblDescription->text().isEmpty());
    QVERIFY(!about.lblDisclaimer->text().isEmpty());
    QVERIFY(about.lblURL->font().underline());
    // Dark blue and underlined with a pointing hand, so the label looks like the link it is.
    QCOMPARE(about.lblURL->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(about.lblURL->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(about.findChildren<QLabel *>().size() >= 7);
    QCOMPARE(about.cmdOK->text(), QStringLiteral("OK"));
    QVERIFY(about.cmdOK->isDefault());
    QCOMPARE(about.cmdSysInfo->text(), QStringLiteral("&System Info..."));

    // Fixed size once laid out.
    about.show();
    // Equal limits leave no room for resizing. They are compared after show because the size is
    // fixed by the layout.
    QCOMPARE(about.minimumSize(), about.maximumSize());
}

void TestWebCommands::aboutBoxClosesOnKey_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void TestWebCommands::aboutBoxClosesOnKey()
{
    QFETCH(int, key);

    bool isAboutBox = false;
    bool ownedByWindow = false;
    bool closedByKey = false;
    // Turns null by itself when the dialog is deleted, which is how the last checks learn that it
    // is gone.
    QPointer<QWidget> shown;
    // Only fires when the key did not close the box, so that the test ends either way.
    QTimer rescue;
    rescue.setSingleShot(true);
    connect(&rescue, &QTimer::timeout, this, [&shown] {
        if (shown)
            shown->close();
    });
    // The locals are captured by reference, which holds because the trigger below does not return
    // before the dialog has closed. The lambda makes no checks itself; it fills the flags for the
    // test to check afterwards.
    onModalDialog([&, key](QWidget *dialog) {
        shown = dialog;
        isAboutBox = qobject_cast<frmAbout *>(dialog) != nullptr;
        ownedByWindow = dialog->parentWidget() == m_window.get();
        QTest::keyClick(dialog, Qt::Key(key));
        // The key event is handled before keyClick returns, so a box that reacts to the key is
        // hidden by now.
        closedByKey = !dialog->isVisible();
        if (!closedByKey)
            rescue.start(5000);
    });
    // Blocks until the box closes, so both the lambda and the rescue timer had to be ready before
    // it.
    action("mnuHAbout")->trigger();

    // Still false if no dialog came up at all, since the lambda then never ran.
    QVERIFY(isAboutBox);
    QVERIFY(ownedByWindow);
    QVERIFY(closedByKey);
    // The box is gone once the command returns.
    QVERIFY(!shown);
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestWebCommands::addressLabelOpensMakerHomePage()
{
    frmAbout about(&m_prompts, m_window.get());
    about.show();
    // A real mouse click on the label, not a call of its handler, so the label must react to the
    // mouse.
    QTest::mouseClick(about.lblURL, Qt::LeftButton);

    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.first().toString(), FeaturedLinks::makerHomePage());
    QCOMPARE(m_opened.first().toString(), linkOf("mnuHWHomepage"));
}

void TestWebCommands::systemInfo_data()
{
    QTest::addColumn<QStringList>("tools");
    QTest::addColumn<QStringList>("broken");
    // Empty: the unavailable message.
    QTest::addColumn<QString>("started");

    QTest::newRow("no tool on the PATH") << QStringList() << QStringList() << QString();
    QTest::newRow("kinfocenter") << QStringList{QStringLiteral("kinfocenter")} << QStringList()
                                 << QStringLiteral("kinfocenter");
    QTest::newRow("hardinfo alone") << QStringList{QStringLiteral("hardinfo")} << QStringList()
                                    << QStringLiteral("hardinfo");
    // The tools are listed the other way round from the expected preference, so the winner comes
    // from the order in the program and not from the order of creation.
    QTest::newRow("first in order wins") << QStringList{QStringLiteral("hardinfo"), QStringLiteral("hardinfo2")}
                                         << QStringList() << QStringLiteral("hardinfo2");
    // The broken tool is found first and fails to start. The message must then appear, and the
    // working hardinfo is not tried in its place, which the loop at the end of the test confirms.
    QTest::newRow("tool that cannot start") << QStringList{QStringLiteral("hardinfo")}
                                            << QStringList{QStringLiteral("kinfocenter")} << QString();
}

void TestWebCommands::systemInfo()
{
    QFETCH(QStringList, tools);
    QFETCH(QStringList, broken);
    QFETCH(QString, started);

    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    // A tool named hardinfo leaves the file "started-hardinfo" as proof that it ran.
    const auto marker = [&bin](const QString &tool) { return bin.filePath(QStringLiteral("started-") + tool); };
    for (const QString &tool : tools) {
        // Works with a PATH that holds nothing else: the shell is given by its full path and echo
        // is built into it. The quotes protect a folder name with spaces.
        const QByteArray script = "#!/bin/sh\necho started > '" + QFile::encodeName(marker(tool)) + "'\n";
        QVERIFY(writeScript(bin.filePath(tool), script));
    }
    // These files are executable but name an interpreter that does not exist, so they are found on
    // the PATH and then cannot be started.
    for (const QString &tool : broken)
        QVERIFY(writeScript(bin.filePath(tool), "#!/nonexistent/interpreter\n"));

    // Set after the scripts are written. From here to the end of the test the folder is the whole
    // PATH, so tools installed on the machine cannot interfere.
    PathGuard path(bin.path());
    frmAbout about(&m_prompts, m_window.get());
    about.cmdSysInfo->click();

    if (started.isEmpty()) {
        QCOMPARE(m_prompts.messages.size(), 1);
        QCOMPARE(m_prompts.messages.first().icon, UserPrompts::Icon::None);
        QCOMPARE(m_prompts.messages.first().title, QStringLiteral("Cartolan"));
        QCOMPARE(m_prompts.messages.first().text, QStringLiteral("System Information Is Unavailable At This Time"));
    } else {
        // The tool runs as a process of its own and may write its marker after the click has
        // returned.
        QTRY_VERIFY(QFileInfo::exists(marker(started)));
        QVERIFY(m_prompts.messages.isEmpty());
    }
    for (const QString &tool : tools) {
        // Any other tool must not have run. When none was expected to start, this holds for all of
        // them.
        if (tool != started)
            QVERIFY2(!QFileInfo::exists(marker(tool)), qPrintable(tool));
    }
}

void TestWebCommands::missingHelpFileIsReported_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("Help Topics") << QStringLiteral("mnuHContents");
    QTest::newRow("Index") << QStringLiteral("mnuHIndex");
}

void TestWebCommands::missingHelpFileIsReported()
{
    QFETCH(QString, command);

    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // A name in an empty folder; the file itself is never created.
    const QString helpFile = empty.filePath(QStringLiteral("cartolan.qhc"));
    setHelpFileForTesting(helpFile);
    m_window->findChild<QAction *>(command)->trigger();

    QCOMPARE(m_prompts.messages.size(), 1);
    const RecordingPrompts::Message &shown = m_prompts.messages.first();
    QCOMPARE(shown.icon, UserPrompts::Icon::Warning);
    QCOMPARE(shown.title, QStringLiteral("Help Error"));
    QCOMPARE(shown.text, QStringLiteral("Unable to find the help file.\r\nFile should be located at: ") + helpFile
                             + QStringLiteral("\r\n\r\nYou may need to reinstall to replace the missing file."));
    // No help window may be left over, not even a hidden one.
    QVERIFY(m_window->findChildren<HelpWindow *>().isEmpty());
    // The command must not create the file that it has just reported as missing.
    QVERIFY(!QFileInfo::exists(helpFile));
}

// The help viewer is a module loaded on first use; without it the command says so.
void TestWebCommands::missingHelpModuleIsReported()
{
    QFETCH(QString, command);

    QTemporaryDir folder;
    const QString helpFile = folder.filePath(QStringLiteral("cartolan.qhc"));
    QFile file(helpFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    setHelpFileForTesting(helpFile);
    setModuleFolderForTesting(folder.path());
    m_window->findChild<QAction *>(command)->trigger();
    setModuleFolderForTesting(QString());

    QCOMPARE(m_prompts.messages.size(), 1);
    const RecordingPrompts::Message &shown = m_prompts.messages.first();
    QCOMPARE(shown.icon, UserPrompts::Icon::Warning);
    QCOMPARE(shown.title, QStringLiteral("Cannot open the help"));
    QVERIFY2(shown.text.startsWith(QStringLiteral("Unable to start the help viewer: ")), qPrintable(shown.text));
    QVERIFY2(shown.text.contains(folder.filePath(QStringLiteral("libcartolan-help.so"))), qPrintable(shown.text));
    QVERIFY(shown.text.endsWith(QStringLiteral("\r\n\r\nYou may need to reinstall to replace the missing file.")));
    QVERIFY(m_window->findChildren<HelpWindow *>().isEmpty());
}

void TestWebCommands::helpWindowOpensAtContentsOrIndex()
{
    const QString binDir = qEnvironmentVariable("CARTOLAN_BIN_DIR");
    // Without the built help file there is nothing to open, and the test is skipped and not
    // failed.
    if (binDir.isEmpty() || !QFileInfo::exists(binDir + QStringLiteral("/cartolan.qhc")))
        QSKIP("the help file was not built");
    QCOMPARE(HelpWindow::helpFilePath(), binDir + QStringLiteral("/cartolan.qhc"));

    // Gives the name of the tab in front, or a text that says how many help windows there are when
    // that is not one visible window. Calling it after each command thus also shows that the
    // second and third use the same window again.
    const auto currentTab = [this] {
        const QList<HelpWindow *> windows = m_window->findChildren<HelpWindow *>();
        if (windows.size() != 1 || !windows.first()->isVisible())
            return QStringLiteral("%1 help windows shown").arg(windows.size());
        return windows.first()->findChild<QTabWidget *>(QStringLiteral("helpTabs"))->currentWidget()->objectName();
    };

    action("mnuHContents")->trigger();
    QCOMPARE(currentTab(), QStringLiteral("contentsTab"));
    // The window is already open at the contents, so the command has to change the tab and not
    // merely bring the window up.
    action("mnuHIndex")->trigger();
    QCOMPARE(currentTab(), QStringLiteral("indexTab"));
    action("mnuHContents")->trigger();
    QCOMPARE(currentTab(), QStringLiteral("contentsTab"));
    QVERIFY(m_prompts.messages.isEmpty());
}

void TestWebCommands::helpWindowCentredOnMainWindow_data()
{
    QTest::addColumn<QPoint>("mainAt");
    QTest::newRow("main window in the middle") << QPoint(300, 200);
    QTest::newRow("main window at the top left corner") << QPoint(0, 0);
    // Far enough out for a centred help window to cross the edge of a screen that is not much
    // wider, where it has to be moved back in.
    QTest::newRow("main window at the right edge") << QPoint(1200, 600);
}

// The help window opens centred on the main window, moved into the screen where it would
// leave it.
void TestWebCommands::helpWindowCentredOnMainWindow()
{
    QFETCH(QPoint, mainAt);
    const QString binDir = qEnvironmentVariable("CARTOLAN_BIN_DIR");
    if (binDir.isEmpty() || !QFileInfo::exists(binDir + QStringLiteral("/cartolan.qhc")))
        QSKIP("the help file was not built");
    m_window->move(mainAt);
    m_window->show();
    // The position and frame of the main window are dependable only once the window system has
    // shown it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    action("mnuHContents")->trigger();
    const QList<HelpWindow *> windows = m_window->findChildren<HelpWindow *>();
    QCOMPARE(windows.size(), 1);
    const QRect help = windows.first()->frameGeometry();
    const QRect main = m_window->frameGeometry();
    const QRect area = m_window->screen()->availableGeometry();
    // A help window larger than the screen cannot lie inside it, so that case is let through.
    QVERIFY(area.contains(help) || help.width() > area.width() || help.height() > area.height());
    // A rectangle of the help window's size, moved so that its centre falls on that of the main
    // window. At 400 by 300 its own centre is (199, 149); with the main window's centre at (599,
    // 449) it starts at (400, 300).
    const QRect centred = QRect(QPoint(0, 0), help.size()).translated(main.center() - QRect(QPoint(0, 0), help.size()).center());
    // Within the width of a frame, which is known only once the window shows.
    QVERIFY(qAbs(help.left() - qBound(area.left(), centred.left(), area.right() + 1 - help.width())) <= 4);
    // QRect::bottom() is the last row inside, hence the + 1. With rows 0 to 1079 and a height of
    // 300 the lowest possible top is 780, and a centred position below that is pulled up to it.
    // The left edge is held in the same way.
    QVERIFY(qAbs(help.top() - qBound(area.top(), centred.top(), area.bottom() + 1 - help.height())) <= 4);
}

// The tests need real widgets, so this is the main with a QApplication and not the guiless one.
QTEST_MAIN(TestWebCommands)
#include "tst_webcommands.moc"
