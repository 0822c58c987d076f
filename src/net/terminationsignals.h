#pragma once

#include <QList>
#include <QObject>

#include <csignal>
#include <initializer_list>
#include <utility>

class QSocketNotifier;

// Turns termination signals (SIGINT, SIGTERM) into a Qt signal delivered by the event loop,
// so that a program can end the way its own commands end it: a search stops as Stop stops
// it, a window closes as its close request closes it.
//
// The handler only writes the signal's number into a pipe (write() is safe in a handler;
// nothing else is); a socket notifier on the pipe's other end emits arrived() from the event
// loop. Each handler is used once: a second signal of the same kind, sent because the first
// did not end things soon enough, has its default effect.
//
// A signal the program was started with ignored (a background job's SIGINT, nohup) stays
// ignored. One object per process: the handler knows a single pipe.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The first signal that arrived, 0 while none has. Also looks at the pipe itself, for a
    // caller that is past its event loop.
    int received();

signals:
    void arrived(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_received = 0;
    // The signals handled here, with what they did before.
    QList<std::pair<int, struct sigaction>> m_previous;
};
