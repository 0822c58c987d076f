#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <memory>

class QSocketNotifier;
class QTimer;

// One copy of Cartolan per user desktop. The first copy listens on a Unix socket in a
// folder only its user can reach; a later copy finds it there, makes sure it is the same
// user's, hands it the results file it was started with (or just asks it to come to the
// front) and ends. A socket anyone else could have put there is never deferred to: this
// copy then simply starts.
//
// Copies take turns through a lock file beside the socket, so that of two copies started
// at the same moment exactly one becomes the running copy, and a copy removes the socket
// file only while it is the one it made.
//
// A later copy sends one line: "activate", "open " and the file's absolute path,
// percent-encoded so that no path can end the line early, or "watch " and the number of a
// watch to show in the watch list (a click on a watch's notification asks for that).
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        // Accepting pauses this long when the process is out of descriptors: the listener
        // stays readable, and trying again at once would only spin.
        int acceptRetryMs = 1000;
        // A later copy has this long to send its whole line; one that does not is dropped,
        // so that silent connections cannot pile up and use the descriptors.
        int messageAllowanceMs = 5000;
        // The longest wait for another copy's turn of the lock; a copy holds it for at most
        // one activation (about a second).
        int lockWaitMs = 2000;
    };

    // The socket sits in $XDG_RUNTIME_DIR when that is a private folder of this user, else
    // in a private folder of ours in the temporary folder (see fallbackFolder()).
    explicit SingleInstance(QObject *parent = nullptr);
    // The socket's folder, and the user a running copy must belong to.
    SingleInstance(const QString &folder, uid_t user, QObject *parent = nullptr);
    ~SingleInstance() override;

    void setTimings(const Timings &timings) { m_timings = timings; }

    // What a later copy asks of the running one: to open a results file, to show a watch in
    // the watch list, or, with neither, to come to the front.
    struct Request
    {
        QString filePath;
        qint64 watchId = 0;
    };

    // Empty when there is no safe folder; there is then no single-instance check at all.
    QString socketPath() const;
    QString lockPath() const;

    // The start of a copy, in one turn of the lock: true when another copy of the same user
    // is running and has been handed filePath (when not empty) or asked to come to the
    // front; this copy should then end. Otherwise this copy listens for later ones when it
    // can, and false is returned.
    bool handOverOrListen(const QString &filePath = QString()) { return handOverOrListen(Request{filePath}); }
    bool handOverOrListen(const Request &request);

    // The two halves of handOverOrListen(), each in a turn of the lock of its own.
    // True when another copy of the same user is running; it has been handed filePath (made
    // absolute here, as the running copy has a working folder of its own) or, without one,
    // asked to activate its window.
    bool activateRunningCopy(const QString &filePath = QString());
    // Starts listening for later copies. A socket file that another copy listens on is left
    // alone (false); one that nobody listens on is a crashed copy's and is replaced. The
    // socket file is the user's alone, and it is removed again when this object goes,
    // unless it has been replaced since.
    bool listen();

    // True for a real directory (not a symbolic link) owned by user that no one else may
    // enter.
    static bool isPrivateFolder(const QString &path, uid_t user);
    // Our private folder under base, created when missing; empty when the name is taken by
    // anything that is not such a folder of this user.
    static QString privateFolderIn(const QString &base);
    // Our private folder in the shared temporary folder tempBase; when that name is taken
    // (another user's folder, or one others may enter) it is never listened in: *warning then
    // names it and its owner, and the folder is made in ownBase (the user's own cache folder)
    // instead. Empty when neither can be used; the warning says so.
    static QString fallbackFolder(const QString &tempBase, const QString &ownBase, QString *warning);

signals:
    void activationRequested();
    // A later copy was started with a results file; filePath is absolute.
    void openRequested(const QString &filePath);
    // A later copy was started to show a watch.
    void showWatchRequested(qint64 watchId);

private:
    class LaterCopy;

    bool sendToRunningCopy(const Request &request);
    bool bindListener();
    void stopListening();
    void acceptCopies();
    void resumeAccepting();
    void readFromCopy(LaterCopy *copy);
    void takeMessage(const QByteArray &line);
    void closeCopy(LaterCopy *copy);

    QString m_folder;
    uid_t m_user;
    Timings m_timings;
    int m_listener = -1;
    // The socket file this copy bound, by device and inode: at the end only that one is
    // removed, never a later copy's that replaced it.
    dev_t m_boundDevice = 0;
    ino_t m_boundInode = 0;
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    QTimer *m_acceptRetry = nullptr;
    // The later copies that have connected and not yet been dealt with.
    QList<LaterCopy *> m_copies;
};
