#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

// A blocking TCP client for the adapters, built on non-blocking POSIX sockets. Connect, Write
// and Read block the caller, not the program: each waits inside a local event loop that wakes
// on the awaited event, on the timeout, or on Abort(), so the window keeps repainting and
// the Stop button and the watchdog are handled while an adapter waits. A control is used
// from the thread it lives in; its socket notifiers live there too.
class SocketControl : public QObject
{
    Q_OBJECT

public:
    // Where the addresses of a host name come from. It runs on a thread of its own and
    // returns numeric addresses to try in turn, none when the name does not resolve.
    using NameLookup = std::function<QStringList(const QString &hostName)>;

    explicit SocketControl(QObject *parent = nullptr);
    ~SocketControl() override;

    // Settings. A RemoteHost of the form "host:port" or "[v6-address]:port" sets the port of
    // the connection; otherwise RemotePort is used.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    void setRemotePort(int port) { m_remotePort = port; }
    int remotePort() const { return m_remotePort; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    QString remoteHost() const { return m_remoteHost; }
    // The system's resolver unless set; tests put a stand-in here. Numeric addresses are
    // never looked up.
    void setNameLookup(NameLookup lookup) { m_nameLookup = std::move(lookup); }

    // Splits a host setting into the host and its port: "host", "host:port", "[v6-address]"
    // and "[v6-address]:port"; a bare v6 address ("::1") has no port. port keeps its value
    // when the setting names none.
    static void splitHost(const QString &setting, QString &host, int &port);

    // Opens the connection. When a name has several addresses, the next one starts 250 ms
    // after the last while that one still tries, and the first to answer is kept, so a
    // silent first address cannot use the whole timeout. Returns false with errorCode()/errorText() set when the
    // attempt itself could not be made (no host name, a name that does not resolve);
    // a refused or timed-out connection returns true and leaves isConnected() false.
    bool Connect();
    bool isConnected() const;
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }

    // Sends the whole text; returns the count sent or -1.
    qint64 Write(const QByteArray &data);

    // Up to maxLength bytes of what has arrived; waits for data, the server's close, the
    // timeout or Abort() when nothing has. Returns the count placed in buffer, 0 for none.
    int Read(QByteArray &buffer, int maxLength = 256);

    // True when the connection ended with a reset rather than the server's close; kept
    // until the next Connect or Release.
    bool connectionWasReset() const { return m_reset; }

    // True once the server has closed and every byte it sent has been read.
    bool endOfData() const;
    // True when Read would have to wait: every byte that has arrived has been read and the
    // connection is still open.
    bool readWouldWait() const;

    // Makes a blocking call in progress return at once, and every later one until the next
    // Connect or Release: a cancel that arrives between two waits must not be lost.
    void Abort();
    void Disconnect();
    void Release();

    // Running totals over the control's life, for the search report: connection attempts
    // made and bytes read.
    int connectAttempts() const { return m_connectAttempts; }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    struct Lookup;
    enum class Phase { Idle, LookingUp, Connecting, Connected, Closed };
    enum class Await { Connection, Data, Sent, Anything };
    enum class Wake { Event, Timeout, Aborted };
    struct Waiting;

    Wake waitFor(Await what);
    void wake(Await what);

    void startLookup(const QString &host);
    void lookupFinished(const std::shared_ptr<Lookup> &lookup, const QStringList &addresses);
    void dropLookup();
    // Starts the attempt on the next address, if any is left.
    void connectToNextAddress();
    void attemptProgressed(int fd);
    // Gives up every attempt still in flight.
    void dropAttempts();
    // fd has connected: it becomes the connection.
    void connected(int fd);
    void writable();
    void readable();
    // The connection has ended; what arrived stays readable.
    void connectionEnded();
    void closeSocket();
    void clearReadBuffer();
    // Gives up the attempt or connection and what it brought, ends every wait, and leaves the
    // control in the given phase.
    void stop(Phase after);
    qsizetype bytesBuffered() const { return m_readBuffer.size() - m_readPos; }

    int m_fd = -1;
    Phase m_phase = Phase::Idle;
    bool m_hostNotFound = false;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    std::shared_ptr<Lookup> m_lookup;
    NameLookup m_nameLookup;
    QStringList m_addresses;
    // Connection attempts in flight, one per address started.
    struct Attempt
    {
        int fd;
        QSocketNotifier *notifier;
    };
    std::vector<Attempt> m_attempts;
    QTimer *m_nextAttempt = nullptr;
    quint16 m_port = 0;
    // What has arrived and Read has not taken yet starts at m_readPos.
    QByteArray m_readBuffer;
    qsizetype m_readPos = 0;

    Waiting *m_wait = nullptr;
    bool m_aborted = false;
    bool m_reset = false;
    QString m_remoteHost;
    int m_remotePort = 80;
    int m_timeoutMs = 30000;
    int m_errorCode = 0;
    QString m_errorText;
    int m_connectAttempts = 0;
    qint64 m_bytesRead = 0;
};
