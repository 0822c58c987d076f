#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QEventLoop;
class QTcpSocket;

// A blocking TCP client for the adapters, built on QTcpSocket. Connect, Write and Read
// block the caller, not the program: each waits inside a local event loop that wakes on
// the awaited event, on the timeout, or on Abort(), so the window keeps repainting and
// the Stop button and the watchdog are handled while an adapter waits.
class SocketControl : public QObject
{
    Q_OBJECT

public:
    explicit SocketControl(QObject *parent = nullptr);
    ~SocketControl() override;

    // Settings. A RemoteHost of the form "host:port" sets the port of the connection;
    // otherwise RemotePort is used.
    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    void setRemotePort(int port) { m_remotePort = port; }
    int remotePort() const { return m_remotePort; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    QString remoteHost() const { return m_remoteHost; }

    // Opens the connection. Returns false with errorCode()/errorText() set when the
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

    // True once the server has closed and every byte it sent has been read.
    bool endOfData() const;
    // True when Read would have to wait: every byte that has arrived has been read and the
    // connection is still open.
    bool readWouldWait() const;

    // Makes a blocking call in progress return at once; the control stays usable.
    void Abort();
    void Disconnect();
    void Release();

    // Running totals over the control's life, for the search report: connection attempts
    // made and bytes read.
    int connectAttempts() const { return m_connectAttempts; }
    qint64 bytesRead() const { return m_bytesRead; }

private:
    enum class Wake { Event, Timeout, Aborted };
    Wake waitFor(const char *signal);

    QTcpSocket *m_socket = nullptr;
    QEventLoop *m_wait = nullptr;
    bool m_aborted = false;
    bool m_closed = true;
    QString m_remoteHost;
    int m_remotePort = 80;
    int m_timeoutMs = 30000;
    int m_errorCode = 0;
    QString m_errorText;
    int m_connectAttempts = 0;
    qint64 m_bytesRead = 0;
};
