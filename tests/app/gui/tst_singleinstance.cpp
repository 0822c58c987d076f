// One copy per user: a later copy defers to a running one only when that copy is the same
// user's, listening in a folder no one else can touch. A socket planted by another user
// must not make Cartolan end silently.

#include "app/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A server standing for someone else's program on the socket path.
bool plantServer(QLocalServer &server, const QString &path)
{
    QLocalServer::removeServer(path);
    return server.listen(path);
}

// What a copy that crashed leaves behind: a socket file no one listens on.
bool leaveDeadSocket(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A later copy as the running one sees it: a plain connection on the socket path.
int connectTo(const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True once the running copy has closed its end of the connection.
bool peerClosed(int fd)
{
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// While it lives, the process cannot open another descriptor: the limit is lowered and the
// table below it filled with copies of one descriptor. Both are undone at the end.
class FullDescriptorTable
{
public:
    FullDescriptorTable()
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = qMin<rlim_t>(m_saved.rlim_cur, 256);
        m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (m_spare < 0 || ::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return;
        for (;;) {
            const int fd = ::fcntl(m_spare, F_DUPFD_CLOEXEC, 0);
            if (fd < 0) {
                m_full = errno == EMFILE;
                break;
            }
            m_copies.push_back(fd);
        }
    }
    ~FullDescriptorTable() { release(); }
    FullDescriptorTable(const FullDescriptorTable &) = delete;
    FullDescriptorTable &operator=(const FullDescriptorTable &) = delete;

    bool isFull() const { return m_full; }
    void release()
    {
        for (int fd : m_copies)
            ::close(fd);
        m_copies.clear();
        if (m_spare >= 0)
            ::close(m_spare);
        m_spare = -1;
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
        m_full = false;
    }

private:
    rlimit m_saved{};
    int m_spare = -1;
    std::vector<int> m_copies;
    bool m_full = false;
};

// Another copy in the middle of its start, as far as the lock is concerned.
class HeldLock
{
public:
    explicit HeldLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        m_held = m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;
    bool isHeld() const { return m_held; }

private:
    int m_fd;
    bool m_held = false;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void runningCopyIsActivated()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        SingleInstance second(dir.path(), ::getuid());
        QCOMPARE(second.socketPath(), first.socketPath());
        QVERIFY(second.activateRunningCopy());
        QVERIFY(activated.wait(5000));
    }

    void noRunningCopy()
    {
        QTemporaryDir dir;
        SingleInstance instance(dir.path(), ::getuid());
        QVERIFY(!instance.activateRunningCopy());
        QVERIFY(instance.listen());
    }

    void staleSocketIsReplaced()
    {
        QTemporaryDir dir;
        const QString path = SingleInstance(dir.path(), ::getuid()).socketPath();
        QVERIFY(leaveDeadSocket(path));
        {
            SingleInstance first(dir.path(), ::getuid());
            QVERIFY(!first.activateRunningCopy());
            QVERIFY(first.listen());
            QSignalSpy activated(&first, &SingleInstance::activationRequested);
            QVERIFY(SingleInstance(dir.path(), ::getuid()).activateRunningCopy());
            QVERIFY(activated.wait(5000));
        }
        // Gone with the copy that listened: the next start does not find a dead socket.
        QVERIFY(!QFile::exists(path));
    }

    // Two copies started at the same moment: both looked before either listened. Only the
    // first to listen becomes the running copy; the other finds it and leaves its socket be.
    void copiesStartingTogether()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        SingleInstance second(dir.path(), ::getuid());
        QVERIFY(!first.activateRunningCopy());
        QVERIFY(!second.activateRunningCopy());
        QVERIFY(first.listen());
        QVERIFY(!second.listen());

        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QVERIFY(SingleInstance(dir.path(), ::getuid()).activateRunningCopy());
        QVERIFY(activated.wait(5000));
    }

    // The check and the bind belong to one turn of the lock: while another copy holds it, a
    // copy neither takes the socket path nor removes anything there.
    void startWaitsForTheLock()
    {
        QTemporaryDir dir;
        SingleInstance::Timings noWait;
        noWait.lockWaitMs = 0;
        SingleInstance instance(dir.path(), ::getuid());
        instance.setTimings(noWait);
        QVERIFY(leaveDeadSocket(instance.socketPath()));
        struct stat dead {};
        QCOMPARE(::lstat(QFile::encodeName(instance.socketPath()).constData(), &dead), 0);
        {
            const HeldLock other(instance.lockPath());
            QVERIFY(other.isHeld());
            QVERIFY(!instance.handOverOrListen());
            QVERIFY(!instance.listen());
            struct stat st {};
            QCOMPARE(::lstat(QFile::encodeName(instance.socketPath()).constData(), &st), 0);
            QCOMPARE(st.st_ino, dead.st_ino);
        }
        QVERIFY(instance.listen());
    }

    // A copy that quits removes the socket it made, never the one of a copy that has taken
    // the path since.
    void quitLeavesAnotherCopysSocket()
    {
        QTemporaryDir dir;
        auto first = std::make_unique<SingleInstance>(dir.path(), ::getuid());
        QVERIFY(first->listen());
        const QString path = first->socketPath();
        // A later copy found the path empty (someone cleared it) and listens there now.
        QCOMPARE(::unlink(QFile::encodeName(path).constData()), 0);
        SingleInstance second(dir.path(), ::getuid());
        QVERIFY(second.listen());
        first.reset();

        QVERIFY(QFile::exists(path));
        QSignalSpy activated(&second, &SingleInstance::activationRequested);
        QVERIFY(SingleInstance(dir.path(), ::getuid()).activateRunningCopy());
        QVERIFY(activated.wait(5000));
    }

    // The whole start in one call, as the program makes it.
    void handOverOrListen()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(!first.handOverOrListen());
        QVERIFY(QFile::exists(first.socketPath()));
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QSignalSpy opened(&first, &SingleInstance::openRequested);

        QVERIFY(SingleInstance(dir.path(), ::getuid()).handOverOrListen());
        QVERIFY(activated.wait(5000));
        QVERIFY(SingleInstance(dir.path(), ::getuid()).handOverOrListen(QStringLiteral("/tmp/r.cxr")));
        QVERIFY(opened.wait(5000));
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("/tmp/r.cxr"));
        QCOMPARE(activated.count(), 1);
    }

    // What a later copy sends counts only as one whole line; anything else is dropped
    // without effect.
    void messageIsOneLine_data()
    {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<int>("activations");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("activate") << QByteArrayList{"activate\n"} << 1 << QStringList();
        QTest::newRow("line sent in pieces") << QByteArrayList{"acti", "vate\n"} << 1 << QStringList();
        QTest::newRow("word inside another") << QByteArrayList{"deactivated\n"} << 0 << QStringList();
        QTest::newRow("word and more on the line") << QByteArrayList{"activate now\n"} << 0 << QStringList();
        QTest::newRow("line without its end") << QByteArrayList{"activate"} << 0 << QStringList();
        QTest::newRow("only the first line counts")
            << QByteArrayList{"nonsense\nactivate\n"} << 0 << QStringList();
        QTest::newRow("open a file")
            << QByteArrayList{"open /tmp/my%20results.cxr\n"} << 0 << QStringList{QStringLiteral("/tmp/my results.cxr")};
        QTest::newRow("path naming the word") << QByteArrayList{"open /tmp/activate.cxr\n"} << 0
                                              << QStringList{QStringLiteral("/tmp/activate.cxr")};
        QTest::newRow("path with a line break") << QByteArrayList{"open /tmp/a%0Ab.cxr\n"} << 0
                                                << QStringList{QStringLiteral("/tmp/a\nb.cxr")};
        QTest::newRow("relative path") << QByteArrayList{"open results.cxr\n"} << 0 << QStringList();
        QTest::newRow("empty path") << QByteArrayList{"open \n"} << 0 << QStringList();
        QTest::newRow("path with a NUL") << QByteArrayList{"open /tmp/a%00b\n"} << 0 << QStringList();
        QTest::newRow("overlong line") << QByteArrayList{"open /" + QByteArray(20000, 'a') + "\n"} << 0
                                       << QStringList();
    }

    void messageIsOneLine()
    {
        QFETCH(QByteArrayList, pieces);
        QFETCH(int, activations);
        QFETCH(QStringList, opened);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QSignalSpy openRequests(&first, &SingleInstance::openRequested);

        const int copy = connectTo(first.socketPath());
        QVERIFY(copy >= 0);
        for (const QByteArray &piece : pieces) {
            QCOMPARE(::send(copy, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL), ssize_t(piece.size()));
            // The running copy takes each piece as it comes.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        ::shutdown(copy, SHUT_WR);
        QTRY_VERIFY_WITH_TIMEOUT(peerClosed(copy), 5000);
        ::close(copy);

        QCOMPARE(activated.count(), activations);
        QStringList paths;
        for (const QList<QVariant> &request : openRequests)
            paths << request.at(0).toString();
        QCOMPARE(paths, opened);
    }

    // "watch N" asks for a watch in the watch list; only a plain positive number is one.
    void watchIsAskedFor_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<qint64>>("shown");
        QTest::newRow("a watch") << QByteArray("watch 7\n") << QList<qint64>{7};
        QTest::newRow("no number") << QByteArray("watch \n") << QList<qint64>();
        QTest::newRow("a word") << QByteArray("watch seven\n") << QList<qint64>();
        QTest::newRow("a sign") << QByteArray("watch +7\n") << QList<qint64>();
        QTest::newRow("zero") << QByteArray("watch 0\n") << QList<qint64>();
        QTest::newRow("more on the line") << QByteArray("watch 7 8\n") << QList<qint64>();
        QTest::newRow("too large a number") << QByteArray("watch 99999999999999999999\n") << QList<qint64>();
    }

    void watchIsAskedFor()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<qint64>, shown);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QSignalSpy watches(&first, &SingleInstance::showWatchRequested);
        const int copy = connectTo(first.socketPath());
        QVERIFY(copy >= 0);
        QCOMPARE(::send(copy, line.constData(), size_t(line.size()), MSG_NOSIGNAL), ssize_t(line.size()));
        QTRY_VERIFY_WITH_TIMEOUT(peerClosed(copy), 5000);
        ::close(copy);
        QList<qint64> asked;
        for (const QList<QVariant> &request : watches)
            asked << request.at(0).toLongLong();
        QCOMPARE(asked, shown);
        QCOMPARE(activated.count(), 0);
    }

    void watchIsHandedOver()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QSignalSpy watches(&first, &SingleInstance::showWatchRequested);
        QVERIFY(SingleInstance(dir.path(), ::getuid()).handOverOrListen(SingleInstance::Request{QString(), 12}));
        QVERIFY(watches.wait(5000));
        QCOMPARE(watches.at(0).at(0).toLongLong(), qint64(12));
    }

    // A later copy hands over the file it was started with, by its absolute path, whatever
    // the path holds.
    void fileIsHandedOver_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/tmp/results.cxr");
        QTest::newRow("spaces") << QStringLiteral("/tmp/my saved results.cxr");
        QTest::newRow("line break") << QStringLiteral("/tmp/one\ntwo.cxr");
        QTest::newRow("percent signs and accents") << QStringLiteral("/tmp/100%25 caf\u00e9.cxr");
        QTest::newRow("relative") << QStringLiteral("saved/results.cxr");
    }

    void fileIsHandedOver()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        QSignalSpy opened(&first, &SingleInstance::openRequested);

        QVERIFY(SingleInstance(dir.path(), ::getuid()).activateRunningCopy(path));
        QVERIFY(opened.wait(5000));
        QCOMPARE(opened.at(0).at(0).toString(), QDir::current().absoluteFilePath(path));
        QCOMPARE(activated.count(), 0);
    }

    // A connection that stays silent, or stops halfway through its line, is dropped once its
    // allowance has passed, so that such connections cannot use up the descriptors.
    void silentCopyIsDropped_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("line never ended") << QByteArrayLiteral("activate");
    }

    void silentCopyIsDropped()
    {
        QFETCH(QByteArray, sent);
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        SingleInstance::Timings timings;
        timings.messageAllowanceMs = 20;
        first.setTimings(timings);
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        const int copy = connectTo(first.socketPath());
        QVERIFY(copy >= 0);
        if (!sent.isEmpty())
            QCOMPARE(::send(copy, sent.constData(), size_t(sent.size()), MSG_NOSIGNAL), ssize_t(sent.size()));
        QTRY_VERIFY_WITH_TIMEOUT(peerClosed(copy), 5000);
        ::close(copy);
        QCOMPARE(activated.count(), 0);
    }

    // Out of descriptors, the waiting copy cannot be taken; the listener must not wake the
    // window again and again meanwhile.
    void fullDescriptorTableDoesNotSpin()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        SingleInstance::Timings timings;
        timings.acceptRetryMs = 60 * 60 * 1000;
        first.setTimings(timings);
        QVERIFY(first.listen());
        const int copy = connectTo(first.socketPath());
        QVERIFY(copy >= 0);
        QCOMPARE(::send(copy, "activate\n", 9, MSG_NOSIGNAL), ssize_t(9));

        // The listener's notifier firing again and again without anything being done is the
        // window spinning.
        const QList<QSocketNotifier *> notifiers = first.findChildren<QSocketNotifier *>();
        QCOMPARE(notifiers.size(), 1);
        QSignalSpy wakeUps(notifiers.first(), &QSocketNotifier::activated);
        {
            const FullDescriptorTable full;
            QVERIFY(full.isFull());
            for (int i = 0; i < 100; ++i)
                QCoreApplication::processEvents();
        }
        ::close(copy);
        QCOMPARE(wakeUps.count(), 1);
    }

    // Accepting rests for the retry interval, then takes the copy that waited.
    void acceptingResumesAfterThePause()
    {
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        SingleInstance::Timings timings;
        timings.acceptRetryMs = 1;
        first.setTimings(timings);
        QVERIFY(first.listen());
        QSignalSpy activated(&first, &SingleInstance::activationRequested);
        const int copy = connectTo(first.socketPath());
        QVERIFY(copy >= 0);
        QCOMPARE(::send(copy, "activate\n", 9, MSG_NOSIGNAL), ssize_t(9));
        {
            const FullDescriptorTable full;
            QVERIFY(full.isFull());
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            QCOMPARE(activated.count(), 0);
        }
        QVERIFY(activated.wait(5000));
        ::close(copy);
    }

    // The program started with a file while a copy runs: it hands the file's absolute path
    // over and ends. The running copy is this test.
    void programHandsItsFileOver()
    {
        const QString program = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        if (!QFile::exists(program))
            QSKIP("the cartolan program is not built");
        QTemporaryDir home;
        const QString runtime = home.path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkdir(runtime));
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        const QString work = home.path() + QStringLiteral("/work");
        QVERIFY(QDir().mkdir(work));

        SingleInstance running(runtime, ::getuid());
        QVERIFY(running.listen());
        QSignalSpy opened(&running, &SingleInstance::openRequested);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("CARTOLAN_VIRTUALOUTLET_HOST"), QStringLiteral("127.0.0.1:1"));
        // Should it start a window after all, it ends once that has painted.
        env.insert(QStringLiteral("CARTOLAN_REPORT_STARTUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess cartolan;
        cartolan.setProcessEnvironment(env);
        cartolan.setWorkingDirectory(work);
        QSignalSpy finished(&cartolan, &QProcess::finished);
        // As a file manager that does not quote the path starts it.
        cartolan.start(program, {QStringLiteral("my"), QStringLiteral("results.cxr")});
        if (!finished.wait(30000)) {
            cartolan.kill();
            cartolan.waitForFinished();
            QFAIL("cartolan did not end");
        }
        QCOMPARE(cartolan.exitCode(), 0);
        QCOMPARE(opened.count(), 1);
        QCOMPARE(opened.at(0).at(0).toString(), work + QStringLiteral("/my results.cxr"));
        QVERIFY(!cartolan.readAllStandardError().contains("painted"));
    }

    void listenerIsTheUsersAlone()
    {
        QTemporaryDir dir;
        SingleInstance instance(dir.path(), ::getuid());
        QVERIFY(instance.listen());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(instance.socketPath()).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(int(st.st_mode & 0077), 0);
    }

    void untrustedSocketIsNotDeferredTo_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::newRow("socket of another user") << QStringLiteral("foreign user");
        QTest::newRow("socket in a folder others may write") << QStringLiteral("open folder");
        QTest::newRow("folder that is a symbolic link") << QStringLiteral("linked folder");
        QTest::newRow("regular file on the socket path") << QStringLiteral("regular file");
    }

    void untrustedSocketIsNotDeferredTo()
    {
        QFETCH(QString, plant);
        QTemporaryDir dir;
        QString folder = dir.path() + QStringLiteral("/run");
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        uid_t expected = ::getuid();

        QLocalServer planted;
        QSignalSpy reached(&planted, &QLocalServer::newConnection);
        const QString socketPath = SingleInstance(folder, expected).socketPath();
        if (plant == QLatin1String("regular file")) {
            QFile file(socketPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(plantServer(planted, socketPath));
        }
        if (plant == QLatin1String("foreign user"))
            expected = ::getuid() + 1;
        if (plant == QLatin1String("open folder"))
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        if (plant == QLatin1String("linked folder")) {
            const QString link = dir.path() + QStringLiteral("/link");
            QVERIFY(QFile::link(folder, link));
            folder = link;
        }

        SingleInstance instance(folder, expected);
        QVERIFY(!instance.activateRunningCopy());
        QTest::qWait(50);
        QCOMPARE(reached.count(), 0);
    }

    void socketFileAndListenerMustBothBeTheUsers()
    {
        // Only root can give a file away. The socket file then belongs to another user while
        // the copy listening on it is root's: neither user may be deferred to.
        if (::geteuid() != 0)
            QSKIP("needs root to change a file's owner");
        constexpr uid_t kOther = 65534;
        QTemporaryDir dir;
        SingleInstance first(dir.path(), ::getuid());
        QVERIFY(first.listen());
        QCOMPARE(::lchown(QFile::encodeName(first.socketPath()).constData(), kOther, kOther), 0);
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        // Checked by the file's owner.
        QVERIFY(!SingleInstance(dir.path(), ::getuid()).activateRunningCopy());
        // The file looks right; the listener's credentials do not.
        QVERIFY(!SingleInstance(dir.path(), kOther).activateRunningCopy());
        QTest::qWait(50);
        QCOMPARE(activated.count(), 0);
    }

    void privateFolderIsCreatedSafely()
    {
        QTemporaryDir tmp;
        const QString folder = SingleInstance::privateFolderIn(tmp.path());
        QVERIFY(!folder.isEmpty());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(int(st.st_mode & 0777), 0700);
        QCOMPARE(st.st_uid, ::getuid());
        // Found again on the next start.
        QCOMPARE(SingleInstance::privateFolderIn(tmp.path()), folder);

        // Taken before us, it is not used.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        QCOMPARE(SingleInstance::privateFolderIn(tmp.path()), QString());
    }

    void fallbackFolderTakenByAnotherUser_data()
    {
        QTest::addColumn<bool>("ownUsable");
        QTest::newRow("the user's cache folder instead") << true;
        QTest::newRow("no folder at all") << false;
    }

    // Another user owning our folder's name in the shared temporary folder: the program says
    // so, and listens in the user's own cache folder instead, never in the taken one (where a
    // second copy would not look, and two windows would run unnoticed).
    void fallbackFolderTakenByAnotherUser()
    {
        QFETCH(bool, ownUsable);
        constexpr uid_t kOther = 65534;
        if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        QTemporaryDir tmp;
        QTemporaryDir own;
        const QString taken = tmp.path() + QStringLiteral("/cartolan-runtime-") + QString::number(::getuid());
        QVERIFY(QDir().mkdir(taken));
        QCOMPARE(::chmod(QFile::encodeName(taken).constData(), 0700), 0);
        QCOMPARE(::chown(QFile::encodeName(taken).constData(), kOther, kOther), 0);
        // A file where the cache folder would be made cannot hold it.
        const QString ownBase = own.path() + (ownUsable ? QStringLiteral("/cache") : QStringLiteral("/blocked"));
        if (!ownUsable) {
            QFile blocker(ownBase);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QString warning;
        const QString folder = SingleInstance::fallbackFolder(tmp.path(), ownBase, &warning);
        QVERIFY2(warning.contains(taken) && warning.contains(QString::number(kOther)), qPrintable(warning));
        QVERIFY(!folder.startsWith(tmp.path()));
        if (ownUsable) {
            QCOMPARE(folder, ownBase + QStringLiteral("/cartolan-runtime-") + QString::number(::getuid()));
            QVERIFY(SingleInstance::isPrivateFolder(folder, ::getuid()));
            QVERIFY(warning.contains(folder));
        } else {
            QCOMPARE(folder, QString());
            QVERIFY(warning.contains(QStringLiteral("will not find it")));
        }
        // Our own folder there is taken without a word.
        QTemporaryDir clean;
        warning.clear();
        QVERIFY(SingleInstance::fallbackFolder(clean.path(), ownBase, &warning).startsWith(clean.path()));
        QCOMPARE(warning, QString());
    }

    void plantedSocketsDoNotSilenceTheProgram()
    {
        // The program itself, with the shared temporary folder and the private folder's name
        // both taken by someone else's listening sockets: it must start and paint its window.
        const QString program = qEnvironmentVariable("CARTOLAN_BIN_DIR") + QStringLiteral("/cartolan");
        if (!QFile::exists(program))
            QSKIP("the cartolan program is not built");
        QTemporaryDir home;
        const QString tmp = home.path() + QStringLiteral("/tmp");
        QVERIFY(QDir().mkdir(tmp));
        QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
        const QString uid = QString::number(::getuid());

        QLocalServer oldPlace;
        QVERIFY(plantServer(oldPlace, tmp + QStringLiteral("/cartolan-") + uid));
        const QString takenFolder = tmp + QStringLiteral("/cartolan-runtime-") + uid;
        QVERIFY(QDir().mkdir(takenFolder));
        QCOMPARE(::chmod(QFile::encodeName(takenFolder).constData(), 0777), 0);
        QLocalServer newPlace;
        QVERIFY(plantServer(newPlace, takenFolder + QStringLiteral("/cartolan")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("USER"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        env.insert(QStringLiteral("CARTOLAN_VIRTUALOUTLET_HOST"), QStringLiteral("127.0.0.1:1"));
        env.insert(QStringLiteral("CARTOLAN_REPORT_STARTUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess cartolan;
        cartolan.setProcessEnvironment(env);
        QSignalSpy finished(&cartolan, &QProcess::finished);
        cartolan.start(program, {});
        // The planted servers live in this process: wait with the event loop running.
        if (!finished.wait(30000)) {
            cartolan.kill();
            cartolan.waitForFinished();
            QFAIL("cartolan did not end");
        }
        QCOMPARE(cartolan.exitCode(), 0);
        QVERIFY2(cartolan.readAllStandardError().contains("painted"), "cartolan deferred to a planted socket");
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
