#include "search/fakeadapter.h"
#include "search/fakedialer.h"

#include "app/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QSessionManager>
#include <QTest>

Q_DECLARE_METATYPE(UserPrompts::Answer)

class TestCloseRequest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Each row closes its window; the test itself must go on.
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void closeWithConnectionUp_data()
    {
        QTest::addColumn<bool>("viaExitCommand");
        QTest::addColumn<bool>("sessionEnding");
        QTest::addColumn<UserPrompts::Answer>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("hangUps");
        QTest::addColumn<bool>("stillOnline");
        using A = UserPrompts::Answer;
        QTest::newRow("Yes hangs up and closes") << false << false << A::Yes << 1 << true << 1 << false;
        QTest::newRow("No closes, connection stays up") << false << false << A::No << 1 << true << 0 << true;
        QTest::newRow("Cancel keeps the window open") << false << false << A::Cancel << 1 << false << 0 << true;
        QTest::newRow("Exit command, Cancel keeps running") << true << false << A::Cancel << 1 << false << 0 << true;
        QTest::newRow("session ending asks nothing") << false << true << A::Cancel << 0 << true << 0 << true;
    }

    void closeWithConnectionUp()
    {
        QFETCH(bool, viaExitCommand);
        QFETCH(bool, sessionEnding);
        QFETCH(UserPrompts::Answer, answer);
        QFETCH(int, questions);
        QFETCH(bool, closed);
        QFETCH(int, hangUps);
        QFETCH(bool, stillOnline);

        RecordingPrompts prompts;
        prompts.answer = answer;
        FakeDialer dialer;
        dialer.entries = {QStringLiteral("Office")};
        // A connection dialled earlier in this run.
        dialer.setEntryName(QStringLiteral("Office"));
        dialer.Dial();
        QCOMPARE(dialer.DialState(), int(Dialer::kConnected));
        dialer.calls.clear();

        frmMain window(&prompts, &dialer);
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(prompts.messages.isEmpty());

        if (sessionEnding) {
            auto *manager = qApp->findChild<QSessionManager *>();
            QVERIFY(manager);
            emit qApp->commitDataRequest(*manager);
        }
        if (viaExitCommand)
            window.findChild<QAction *>(QStringLiteral("mnuFExit"))->trigger();
        else
            window.close();

        QCOMPARE(prompts.questions, questions);
        if (questions)
            QCOMPARE(prompts.lastQuestion, QStringLiteral("Disconnect from Office?"));
        QCOMPARE(window.isVisible(), !closed);
        QCOMPARE(dialer.callCount(QStringLiteral("HangUp")), hangUps);
        QCOMPARE(dialer.IsOnline(), stillOnline);
        QVERIFY(prompts.messages.isEmpty());
    }
};

QTEST_MAIN(TestCloseRequest)
#include "tst_closerequest.moc"
