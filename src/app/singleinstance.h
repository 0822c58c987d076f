#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One copy of Cartolan per user desktop. The first copy listens on a per-user local
// socket; a later copy finds it there, asks it to come to the front and ends.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // name empty: "cartolan-<user id>".
    explicit SingleInstance(const QString &name = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when another copy is running; it has been asked to activate its window.
    bool activateRunningCopy();
    // Starts listening for later copies. Call once this copy goes on.
    bool listen();

signals:
    void activationRequested();

private:
    QString m_name;
    QLocalServer *m_server = nullptr;
};
