#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <sys/types.h>

#include <memory>

class QSocketNotifier;

// One copy of Cartolan per user desktop. The first copy listens on a Unix socket in a
// folder only its user can reach; a later copy finds it there, makes sure it is the same
// user's, asks it to come to the front and ends. A socket anyone else could have put there
// is never deferred to: this copy then simply starts.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The socket sits in $XDG_RUNTIME_DIR when that is a private folder of this user, else
    // in a private folder of ours in the temporary folder.
    explicit SingleInstance(QObject *parent = nullptr);
    // The socket's folder, and the user a running copy must belong to.
    SingleInstance(const QString &folder, uid_t user, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Empty when there is no safe folder; there is then no single-instance check at all.
    QString socketPath() const;

    // True when another copy of the same user is running; it has been asked to activate its
    // window.
    bool activateRunningCopy();
    // Starts listening for later copies. Call once this copy goes on. The socket file is the
    // user's alone, and it is removed again when this object goes.
    bool listen();

    // True for a real directory (not a symbolic link) owned by user that no one else may
    // enter.
    static bool isPrivateFolder(const QString &path, uid_t user);
    // Our private folder under base, created when missing; empty when the name is taken by
    // anything that is not such a folder of this user.
    static QString privateFolderIn(const QString &base);

signals:
    void activationRequested();

private:
    bool isOwnSocketFile(const QString &path) const;
    bool isOwnPeer(int descriptor) const;
    void acceptCopies();
    void readFromCopy(QSocketNotifier *copy);
    void closeCopy(QSocketNotifier *copy);

    QString m_folder;
    uid_t m_user;
    int m_listener = -1;
    std::unique_ptr<QSocketNotifier> m_listenerNotifier;
    // One notifier per later copy that has connected and not yet gone; each watches that
    // copy's socket, which it holds.
    QList<QSocketNotifier *> m_copies;
};
