#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class Clock;
class Dialer;
class UserPrompts;

// Dial-up around a search: the entries of the dial-up connection manager, the enabled
// states of the window's three dial-up controls ("Connect using", the entries, "Disconnect
// when done"), the dial before a search, the disconnect steps after it and the exit
// question on close. The engine calls it before its first adapter and at the end of a
// search; the window maps its three controls onto the state kept here.
class DialUpConnection : public QObject
{
    Q_OBJECT

public:
    DialUpConnection(Dialer *dialer, UserPrompts *prompts, QObject *parent = nullptr);
    // The clock the pause after dialling sleeps on; the system clock by default.
    void setClock(Clock *clock) { m_clock = clock; }

    // Reads the dialer's entries and sets the controls from them.
    void loadEntries();
    // Asks the dialer for entries it may only learn later, and loads them when they come.
    void probe();

    // The controls.
    void connectUsingClicked(bool checked);
    void setDisconnectChecked(bool checked) { m_disconnectChecked = checked; }
    void setConnectionIndex(int index) { m_connectionIndex = index; }
    QStringList connectionEntries() const { return m_connectionEntries; }
    int connectionIndex() const { return m_connectionIndex; }
    QString connectionText() const;
    bool connectUsingChecked() const { return m_connectUsingChecked; }
    bool disconnectChecked() const { return m_disconnectChecked; }
    bool connectUsingEnabled() const { return m_connectUsingEnabled; }
    bool connectionsEnabled() const { return m_connectionsEnabled; }
    bool disconnectEnabled() const { return m_disconnectEnabled; }

    // The window's inputs opened or closed by a search. The controls follow them only
    // when they were usable at the first search; no stateChanged here, the engine emits it.
    void setInputsEnabled(bool enabled);

    // Dials the chosen entry when "Connect using" is ticked, waits for the line and pauses
    // pauseMs to let it settle. False after a failed dial, once the failure is reported.
    bool connectBeforeSearch(int pauseMs);
    // At the end of a search: the disconnect steps when the box is ticked or nothing of
    // ours is up.
    void endOfSearch();
    // The exit question while a connection is up (unless the session is ending). False
    // when the user cancelled the closing.
    bool exitQuestion(bool sessionEnding);

signals:
    void statusChanged(const QString &status);
    // Entries or enabled states changed.
    void stateChanged();

private:
    void disconnectSteps();

    Dialer *m_dialer;
    UserPrompts *m_prompts;
    Clock *m_clock;

    QStringList m_connectionEntries;
    int m_connectionIndex = -1;
    bool m_connectUsingChecked = false;
    bool m_disconnectChecked = false;
    bool m_connectUsingEnabled = false;
    bool m_connectionsEnabled = false;
    bool m_disconnectEnabled = false;
    bool m_inputsEnabled = true;
    bool m_dialRecorded = false;
    bool m_dialWasUsable = false;
};
