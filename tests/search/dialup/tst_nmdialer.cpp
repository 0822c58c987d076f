/*
 * Checks the NetworkManager dialer: which profiles it offers, when it counts as online and how a
 * dial attempt ends. The typical test builds a Rig, which puts a fake NetworkManager on a private
 * bus and connects a dialer to it, then changes the state in the fake and reads the dialer's state
 * and error. Answers and signals arrive through the event loop, so the tests wait where a change
 * needs time and compare directly where the dialer must know at once. Two tests use the machine's
 * own dialer and skip when the machine would decide the result.
 */
#include <QTest>

#ifdef CARTOLAN_HAVE_DBUS

#include "search/fakeadapter.h"
#include "search/dialup/fakenetworkmanager.h"

#include "app/frmmain.h"
#include "search/dialup/nmdialer.h"
#include "search/dialup/systemdialer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>

namespace {

using Profile = FakeNetworkManager::Profile;
using Activation = FakeNetworkManager::Activation;

// Profiles 0 and 1 dial; 2 and 3 do not.
const QList<Profile> kProfiles = {
    {QStringLiteral("Mobile"), QStringLiteral("gsm"), QString()},
    {QStringLiteral("Mobile 2"), QStringLiteral("gsm"), QString()},
    {QStringLiteral("Wired"), QStringLiteral("802-3-ethernet"), QString()},
    {QStringLiteral("Phone PAN"), QStringLiteral("bluetooth"), QStringLiteral("panu")},
};

} // namespace

// Lets dialFollowsActivation carry this type in a data column. The macro specialises a Qt
// template, so it has to stand outside any namespace of ours and before the first use.
Q_DECLARE_METATYPE(FakeNetworkManager::Activation)

class TestNmDialer : public QObject
{
    Q_OBJECT

private:
    // A fake NetworkManager on the private bus and a dialer talking to it.
    struct Rig
    {
        // Declared before the dialer, so the fake is built first and destroyed last: it is there
        // for the dialer's first call and outlives the dialer.
        FakeNetworkManagerHost host;
        QString clientName;
        std::unique_ptr<NmDialer> dialer;

        // probe: ask for the entries and wait for the answer, as the window does after its load.
        Rig(const QString &address, const QList<Profile> &profiles, bool probe = true)
            : host(address, profiles)
            , clientName(QStringLiteral("dialer-") + QString::number(++serial()))
        {
            // Qt hands back the existing connection when a name is used again, so the serial
            // number gives each Rig a connection of its own, untouched by earlier tests.
            dialer = std::make_unique<NmDialer>(QDBusConnection::connectToBus(address, clientName));
            if (probe)
                probed = probeAndWait(*dialer);
        }
        ~Rig()
        {
            // The dialer works over this connection, so it has to be gone before the connection is
            // closed by name.
            dialer.reset();
            QDBusConnection::disconnectFromBus(clientName);
        }
        FakeNetworkManager &fake() { return host.fake(); }
        bool probed = false;
        // Dials "Mobile" and waits until NetworkManager has answered with the new active
        // connection and the dialer follows it.
        QString dialMobile()
        {
            dialer->setEntryName(QStringLiteral("Mobile"));
            dialer->Dial();
            if (!QTest::qWaitFor([this] { return fake().stateRequests() > 0; }))
                return QString();
            // value(0) gives an empty string when nothing was created, so a timeout and a missing
            // connection both reach the caller as an empty path.
            return fake().created().value(0);
        }
        static int &serial()
        {
            static int n = 0;
            return n;
        }
    };

    // Asks the dialer for its entries; false when it never answered.
    static bool probeAndWait(Dialer &dialer)
    {
        // The callback may run inside probe() or later from the event loop. qWaitFor tests the
        // condition first and then keeps handling events, for five seconds by default, so both
        // cases work.
        bool answered = false;
        dialer.probe([&answered] { answered = true; });
        return QTest::qWaitFor([&answered] { return answered; });
    }

    PrivateBus m_bus;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the other tests too, so a machine without the daemon
        // reports a skip rather than a row of failures.
        if (!m_bus.start())
            QSKIP("dbus-daemon is not available");
    }

    void systemDialerHereHasNoEntriesQuickly()
    {
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<Dialer> dialer = createSystemDialer();
        QVERIFY(probeAndWait(*dialer));
        // The answers and the time are taken before the cast and the skip, so the limit below
        // covers creation, probe and both queries and nothing else.
        const int count = dialer->EntryCount();
        const bool online = dialer->IsOnline();
        const qint64 elapsed = clock.elapsed();
        const auto *nm = dynamic_cast<NmDialer *>(dialer.get());
        QVERIFY(nm);
        if (nm->isAvailable())
            QSKIP("NetworkManager runs on this machine");
        QCOMPARE(count, 0);
        QVERIFY(!online);
        // A missing service has to be noticed quickly; a D-Bus call left to run into its default
        // timeout would take about 25 seconds.
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));
        dialer->CancelDial();
        dialer->HangUp();
        QVERIFY(!dialer->IsOnline());
    }

    void windowWithSystemDialerDisablesDialUp()
    {
        RecordingPrompts prompts;
        frmMain window(&prompts);
        window.load();
        QVERIFY(dynamic_cast<NmDialer *>(window.dialer()));
        // The window's load() does not wait for the entries, so the test asks again and waits;
        // before an answer, a count of 0 would say nothing about the machine.
        QVERIFY(probeAndWait(*window.dialer()));
        if (window.dialer()->EntryCount() > 0)
            QSKIP("this machine has dial-up profiles");
        QVERIFY(!window.controlsForTesting().chkConnectUsing->isEnabled());
        QVERIFY(!window.controlsForTesting().cmbConnections->isEnabled());
        QVERIFY(!window.controlsForTesting().chkDisconnect->isEnabled());
        QCOMPARE(window.controlsForTesting().cmbConnections->count(), 0);
        QVERIFY(prompts.messages.isEmpty());
    }

    void busWithoutNetworkManagerHasNoEntries()
    {
        const QString name = QStringLiteral("dialer-without-nm");
        QElapsedTimer clock;
        clock.start();
        {
            NmDialer dialer(QDBusConnection::connectToBus(m_bus.address(), name));
            QVERIFY(probeAndWait(dialer));
            QVERIFY(!dialer.isAvailable());
            QCOMPARE(dialer.EntryCount(), 0);
            QVERIFY(!dialer.IsOnline());
            dialer.setEntryName(QStringLiteral("Mobile"));
            dialer.Dial();
            // Dial has to fail before it returns, as the test runs no event loop in between. Any
            // non-zero error will do here.
            QVERIFY(dialer.LastError() != 0);
        }
        QDBusConnection::disconnectFromBus(name);
        QVERIFY(clock.elapsed() < 3000);
    }

    // The window paints before NetworkManager is asked; the dial-up controls stay closed
    // until its answer comes and then open with the entries.
    void windowOpensDialUpWhenTheProbeAnswers()
    {
        // The rig is declared before the window, so the borrowed dialer outlives it. Passing false
        // leaves the first probe to the window's load().
        Rig rig(m_bus.address(), kProfiles, false);
        QVERIFY(rig.host.isRegistered());
        RecordingPrompts prompts;
        frmMain window(&prompts, rig.dialer.get());
        window.load();
        QVERIFY(!window.controlsForTesting().chkConnectUsing->isEnabled());
        QVERIFY(!window.controlsForTesting().chkDisconnect->isEnabled());
        QCOMPARE(window.controlsForTesting().cmbConnections->count(), 0);

        // QTRY_VERIFY runs the event loop until the answer has come. The rest is checked once,
        // because the same answer must open and fill everything. The combo box stays disabled
        // although it is filled.
        QTRY_VERIFY(window.controlsForTesting().chkConnectUsing->isEnabled());
        QVERIFY(window.controlsForTesting().chkDisconnect->isEnabled());
        QVERIFY(!window.controlsForTesting().cmbConnections->isEnabled());
        QCOMPARE(window.controlsForTesting().cmbConnections->count(), 2);
        QCOMPARE(window.controlsForTesting().cmbConnections->itemText(0), QStringLiteral("Mobile"));
        QCOMPARE(window.controlsForTesting().cmbConnections->currentIndex(), 0);
        QVERIFY(prompts.messages.isEmpty());
    }

    void entriesAreTheProfilesThatDial()
    {
        // Eight profiles become four entries, numbered afresh from 0 in the same order: positions
        // 1, 3, 5 and 6 pass. For bluetooth the type does not decide; the third value lets dun in
        // and keeps panu out.
        const QList<Profile> profiles = {
            {QStringLiteral("Wired"), QStringLiteral("802-3-ethernet"), QString()},
            {QStringLiteral("Mobile"), QStringLiteral("gsm"), QString()},
            {QStringLiteral("Home Wi-Fi"), QStringLiteral("802-11-wireless"), QString()},
            {QStringLiteral("DSL"), QStringLiteral("pppoe"), QString()},
            {QStringLiteral("Phone PAN"), QStringLiteral("bluetooth"), QStringLiteral("panu")},
            {QStringLiteral("Phone DUN"), QStringLiteral("bluetooth"), QStringLiteral("dun")},
            {QStringLiteral("EVDO"), QStringLiteral("cdma"), QString()},
            {QStringLiteral("Office VPN"), QStringLiteral("vpn"), QString()},
        };
        Rig rig(m_bus.address(), profiles);
        QVERIFY(rig.host.isRegistered());
        QVERIFY(rig.probed);
        QVERIFY(rig.dialer->isAvailable());
        QStringList names;
        for (int i = 0; i < rig.dialer->EntryCount(); ++i)
            names.append(rig.dialer->EntryNameAt(i));
        QCOMPARE(names, (QStringList{QStringLiteral("Mobile"), QStringLiteral("DSL"), QStringLiteral("Phone DUN"),
                                     QStringLiteral("EVDO")}));
        // The valid indices here are 0 to 3; one past the end gives an empty name.
        QVERIFY(rig.dialer->EntryNameAt(4).isEmpty());
    }

    void onlineOnlyWhileADialUpProfileIsUp_data()
    {
        QTest::addColumn<int>("profile");
        QTest::addColumn<uint>("state");
        QTest::addColumn<bool>("online");
        // A profile of -1 brings nothing up. The state is written 0u because QTest insists on the
        // exact type of the column, here uint.
        QTest::newRow("nothing active") << -1 << 0u << false;
        QTest::newRow("mobile up") << 1 << FakeNetworkManager::kActivated << true;
        QTest::newRow("mobile still activating") << 1 << FakeNetworkManager::kActivating << false;
        QTest::newRow("wired up") << 2 << FakeNetworkManager::kActivated << false;
        QTest::newRow("bluetooth network up") << 3 << FakeNetworkManager::kActivated << false;
    }

    void onlineOnlyWhileADialUpProfileIsUp()
    {
        QFETCH(int, profile);
        QFETCH(uint, state);
        QFETCH(bool, online);
        // The profile comes up after the probe and without Dial, so IsOnline has to go by what is
        // active now, whoever started it, and must know it without a wait.
        Rig rig(m_bus.address(), kProfiles);
        if (profile >= 0)
            rig.fake().bringUp(profile, state);
        QCOMPARE(rig.dialer->IsOnline(), online);
    }

    void dialFollowsActivation_data()
    {
        QTest::addColumn<Activation>("activation");
        QTest::addColumn<uint>("laterState"); // 0: none
        QTest::addColumn<int>("dialState");
        QTest::addColumn<int>("lastError");
        QTest::newRow("activated later") << Activation::Activating << FakeNetworkManager::kActivated
                                         << int(Dialer::kConnected) << int(NmDialer::NoError);
        QTest::newRow("activated before the answer")
            << Activation::ActivatedAtOnce << 0u << int(Dialer::kConnected) << int(NmDialer::NoError);
        QTest::newRow("given up") << Activation::Activating << FakeNetworkManager::kDeactivated << 0
                                  << int(NmDialer::ActivationFailed);
        QTest::newRow("request refused") << Activation::Refused << 0u << 0 << int(NmDialer::CallFailed);
    }

    void dialFollowsActivation()
    {
        QFETCH(Activation, activation);
        QFETCH(uint, laterState);
        QFETCH(int, dialState);
        QFETCH(int, lastError);
        Rig rig(m_bus.address(), kProfiles);
        rig.fake().setActivation(activation);
        rig.dialer->setEntryName(QStringLiteral("Mobile"));
        rig.dialer->Dial();
        // Returns before anything is known.
        QCOMPARE(rig.dialer->DialState(), 0);
        QCOMPARE(rig.dialer->LastError(), 0);
        QTRY_COMPARE(rig.fake().activated(), QStringList{FakeNetworkManager::profilePath(0)});
        // The fake can move a connection only once it has created it, so the test waits for that
        // first. A laterState of 0 skips this for the rows that the answer alone settles.
        if (laterState) {
            QTRY_COMPARE(rig.fake().created().size(), 1);
            rig.fake().setState(rig.fake().created().constFirst(), laterState);
        }
        // In the failing rows this line does the waiting, as the dial state is 0 already; in the
        // connecting rows the next line does, as the state has to move from 0 to kConnected.
        QTRY_COMPARE(rig.dialer->LastError(), lastError);
        QTRY_COMPARE(rig.dialer->DialState(), dialState);
        QCOMPARE(rig.dialer->EntryName(), QStringLiteral("Mobile"));
    }

    void droppedConnectionIsNoLongerConnected()
    {
        Rig rig(m_bus.address(), kProfiles);
        const QString active = rig.dialMobile();
        QVERIFY(!active.isEmpty());
        rig.fake().setState(active, FakeNetworkManager::kActivated);
        QTRY_COMPARE(rig.dialer->DialState(), int(Dialer::kConnected));
        QVERIFY(rig.dialer->IsOnline());
        // Only the signal can tell now: nothing asks for the state of a connection that is up.
        rig.fake().setState(active, FakeNetworkManager::kDeactivated);
        QTRY_COMPARE(rig.dialer->DialState(), 0);
        // The dialer has let go of the dropped connection, so HangUp has nothing to send.
        rig.dialer->HangUp();
        QVERIFY(rig.fake().deactivated().isEmpty());
    }

    void unknownEntryFailsAtOnce()
    {
        Rig rig(m_bus.address(), kProfiles);
        // Wired is a profile of the fake but does not dial, so as an entry it is unknown.
        rig.dialer->setEntryName(QStringLiteral("Wired"));
        rig.dialer->Dial();
        QCOMPARE(rig.dialer->LastError(), int(NmDialer::UnknownEntry));
        // Gives a request sent by mistake time to arrive; without the wait the empty list would
        // prove little.
        QTest::qWait(50);
        QVERIFY(rig.fake().activated().isEmpty());
    }

    void stoppingTheWaitEndsOurAttempt_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("hangUp");
        QTest::newRow("CancelDial before NetworkManager answered") << false << false;
        QTest::newRow("CancelDial while activating") << true << false;
        QTest::newRow("HangUp while activating") << true << true;
    }

    void stoppingTheWaitEndsOurAttempt()
    {
        QFETCH(bool, answered);
        QFETCH(bool, hangUp);
        Rig rig(m_bus.address(), kProfiles);
        QString active;
        if (answered) {
            active = rig.dialMobile();
            QVERIFY(!active.isEmpty());
        } else {
            rig.dialer->setEntryName(QStringLiteral("Mobile"));
            // The test handles no events after this, so the dialer does not yet know the path of
            // the connection it is to end. It must remember the stop and act once the answer
            // brings the path, which is why the deactivation is awaited below.
            rig.dialer->Dial();
        }
        if (hangUp)
            rig.dialer->HangUp();
        else
            rig.dialer->CancelDial();
        // The wait looks at LastError next: it must end there.
        QCOMPARE(rig.dialer->LastError(), int(NmDialer::Cancelled));
        QCOMPARE(rig.dialer->DialState(), 0);
        QTRY_COMPARE(rig.fake().deactivated().size(), 1);
        QCOMPARE(rig.fake().deactivated(), rig.fake().created());
        // The failure path calls both; nothing is left to end.
        rig.dialer->CancelDial();
        rig.dialer->HangUp();
        QTest::qWait(50);
        QCOMPARE(rig.fake().deactivated().size(), 1);
        QCOMPARE(rig.dialer->LastError(), int(NmDialer::Cancelled));
    }

    void hangUpEndsOnlyOurConnection()
    {
        Rig rig(m_bus.address(), kProfiles);
        // Brought up by the fake, as if by another program. It is a gsm profile like ours, so
        // HangUp has to go by the connection it opened, not by the type.
        const QString foreign = rig.fake().bringUp(1, FakeNetworkManager::kActivated);
        const QString ours = rig.dialMobile();
        rig.fake().setState(ours, FakeNetworkManager::kActivated);
        QTRY_COMPARE(rig.dialer->DialState(), int(Dialer::kConnected));
        rig.dialer->CancelDial(); // connected: nothing to cancel
        QVERIFY(rig.fake().deactivated().isEmpty());
        rig.dialer->HangUp();
        // Compared without waiting: the deactivation has to be in by the time HangUp returns.
        QCOMPARE(rig.fake().deactivated(), QStringList{ours});
        QVERIFY(rig.fake().isActive(foreign));
        QCOMPARE(rig.dialer->DialState(), 0);
        QVERIFY(rig.dialer->IsOnline()); // the other profile is still up
    }

    void nothingDialledLeavesOtherConnectionsAlone()
    {
        Rig rig(m_bus.address(), kProfiles);
        // This is Mobile itself, the profile that other tests dial; since this dialer did not
        // start it, it must not end it.
        const QString foreign = rig.fake().bringUp(0, FakeNetworkManager::kActivated);
        QVERIFY(rig.dialer->IsOnline());
        rig.dialer->CancelDial();
        rig.dialer->HangUp();
        QTest::qWait(50);
        QVERIFY(rig.fake().deactivated().isEmpty());
        QVERIFY(rig.fake().isActive(foreign));
        // A stopped attempt ends as Cancelled, but with nothing dialled the error stays 0.
        QCOMPARE(rig.dialer->LastError(), 0);
        QVERIFY(rig.dialer->IsOnline());
    }
};

#else

// Without Qt D-Bus the system dialer has nothing to ask.
class TestNmDialer : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the class name in place, so the main below works in both builds and the report shows a
    // skip instead of nothing.
    void withoutDBus() { QSKIP("built without Qt D-Bus"); }
};

#endif

QTEST_MAIN(TestNmDialer)
#include "tst_nmdialer.moc"
