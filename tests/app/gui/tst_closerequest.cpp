#include "search/fakeadapter.h"
#include "search/fakedialer.h"

#include "app/frmmain.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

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
        QTest::addColumn<bool>("terminated"); // SIGTERM instead of a close
        QTest::addColumn<UserPrompts::Answer>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("hangUps");
        QTest::addColumn<bool>("stillOnline");
        using A = UserPrompts::Answer;
        QTest::newRow("Yes hangs up and closes") << false << false << false << A::Yes << 1 << true << 1 << false;
        QTest::newRow("No closes, connection stays up") << false << false << false << A::No << 1 << true << 0 << true;
        QTest::newRow("Cancel keeps the window open")
            << false << false << false << A::Cancel << 1 << false << 0 << true;
        QTest::newRow("Exit command, Cancel keeps running")
            << true << false << false << A::Cancel << 1 << false << 0 << true;
        // The canned answer here and in the SIGTERM row is Cancel, so a question asked by mistake
        // would show twice: as a count of 1 and as a window that stays open.
        QTest::newRow("session ending asks nothing") << false << true << false << A::Cancel << 0 << true << 0 << true;
        QTest::newRow("SIGTERM closes as a session end") << false << false << true << A::Cancel << 0 << true << 0 << true;
    }

    void closeWithConnectionUp()
    {
        QFETCH(bool, viaExitCommand);
        QFETCH(bool, sessionEnding);
        QFETCH(bool, terminated);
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
        // Forgets the calls recorded by the set-up dial, so the HangUp count below starts from an
        // empty record.
        dialer.calls.clear();

        frmMain window(&prompts, &dialer);
        window.load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(prompts.messages.isEmpty());

        // Emitting the signal by hand stands for the session manager's request. It does not close
        // the window; the row then goes on to window.close() below.
        if (sessionEnding) {
            auto *manager = qApp->findChild<QSessionManager *>();
            QVERIFY(manager);
            emit qApp->commitDataRequest(*manager);
        }
        if (terminated) {
            // The handler must be in place before raise(), since the default action of SIGTERM
            // would end the test process itself. The close is then polled for, as it may come
            // through the event loop.
            window.closeOnTerminationSignal();
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_VERIFY(!window.isVisible());
        } else if (viaExitCommand) {
            window.findChild<QAction *>(QStringLiteral("mnuFExit"))->trigger();
        } else {
            window.close();
        }

        QCOMPARE(prompts.questions, questions);
        if (questions)
            QCOMPARE(prompts.lastQuestion, QStringLiteral("Disconnect from Office?"));
        QCOMPARE(window.isVisible(), !closed);
        QCOMPARE(dialer.callCount(QStringLiteral("HangUp")), hangUps);
        QCOMPARE(dialer.IsOnline(), stillOnline);
        QVERIFY(prompts.messages.isEmpty());
    }

    void terminatedProgramEndsNormally_data()
    {
        QTest::addColumn<bool>("errorAtStart");
        QTest::newRow("the window alone") << false;
        // Started with a folder for a results file: the load shows its open error in a box.
        QTest::newRow("an error box open at the start") << true;
    }

    // The program itself, ended by SIGTERM as a session or a service manager ends it: the
    // window closes as at a session's end and the program ends normally, also while a
    // message box of the start is open (the box closes with it).
    void terminatedProgramEndsNormally()
    {
        QFETCH(bool, errorAtStart);
        const QString program = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        if (!QFile::exists(program))
            QSKIP("cartolan is not built");
        // A folder of its own for the single-instance socket: a copy left by another test
        // must not take this one's place.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess cartolan;
        cartolan.setProcessEnvironment(env);
        cartolan.start(program, errorAtStart ? QStringList{runtime.path()} : QStringList());
        QVERIFY(cartolan.waitForStarted());

        // The handler is in place once the kernel lists SIGTERM as caught.
        const QString status = QStringLiteral("/proc/%1/status").arg(cartolan.processId());
        bool caught = false;
        for (int i = 0; i < 400 && !caught && cartolan.state() == QProcess::Running; ++i) {
            QFile file(status);
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray &line : file.readAll().split('\n')) {
                    if (line.startsWith("SigCgt:"))
                        caught = (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
                }
            }
            if (!caught)
                QTest::qWait(50);
        }
        QVERIFY2(caught, "cartolan never caught SIGTERM");
        QCOMPARE(::kill(pid_t(cartolan.processId()), SIGTERM), 0);
        if (!cartolan.waitForFinished(errorAtStart ? 10000 : 30000)) {
            cartolan.kill();
            cartolan.waitForFinished();
            QFAIL("SIGTERM did not end cartolan");
        }
        QCOMPARE(cartolan.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cartolan.exitCode(), 0);
    }
};

QTEST_MAIN(TestCloseRequest)
#include "tst_closerequest.moc"
