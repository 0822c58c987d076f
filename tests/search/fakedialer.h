#pragma once

// A dialer whose behaviour is a script: its entries, whether a connection the user made
// elsewhere is up, and how a dial ends after a number of wait ticks. It keeps the dialer's
// promise never to end a connection it did not dial, and records every call so a test can
// see what the engine asked for.

#include "search/dialer.h"

#include <QStringList>

class FakeDialer : public Dialer
{
public:
    enum class Outcome { Connects, Fails, NeverAnswers };
    static constexpr int kFailed = 621;
    static constexpr int kCancelled = 631;

    QStringList entries;
    bool foreignOnline = false; // a connection the user made elsewhere
    Outcome outcome = Outcome::Connects;
    int ticksToOutcome = 0; // looks at LastError before the outcome shows

    QStringList calls;              // "Dial <entry>", "CancelDial", "HangUp", in order
    // HangUp() while only the foreign connection was up: a dialer that ended whatever is up
    // would have cut the user's own connection here.
    int foreignHangUpRequests = 0;

    int callCount(const QString &name) const { return int(calls.count(name)); }
    bool ownOnline() const { return m_own == Own::Connected; }

    int EntryCount() const override { return int(entries.size()); }
    QString EntryNameAt(int index) const override { return entries.value(index); }
    bool IsOnline() const override { return foreignOnline || ownOnline(); }
    QString EntryName() const override { return m_entryName; }
    void setEntryName(const QString &name) override { m_entryName = name; }

    void Dial() override
    {
        calls.append(QStringLiteral("Dial ") + m_entryName);
        m_own = Own::Dialling;
        m_ticks = 0;
        m_error = 0;
    }
    int DialState() const override
    {
        if (m_own == Own::Dialling && outcome == Outcome::Connects && m_ticks >= ticksToOutcome)
            m_own = Own::Connected;
        return m_own == Own::Connected ? kConnected : 0;
    }
    int LastError() const override
    {
        if (m_own == Own::Dialling) {
            ++m_ticks;
            if (outcome == Outcome::Fails && m_ticks >= ticksToOutcome) {
                m_own = Own::None;
                m_error = kFailed;
            }
        }
        return m_error;
    }
    void CancelDial() override
    {
        calls.append(QStringLiteral("CancelDial"));
        if (m_own == Own::Dialling) {
            m_own = Own::None;
            m_error = kCancelled;
        }
    }
    void HangUp() override
    {
        calls.append(QStringLiteral("HangUp"));
        if (m_own == Own::Dialling)
            m_error = kCancelled;
        if (m_own == Own::None && foreignOnline)
            ++foreignHangUpRequests;
        m_own = Own::None;
    }

private:
    enum class Own { None, Dialling, Connected };
    mutable Own m_own = Own::None;
    mutable int m_ticks = 0;
    mutable int m_error = 0;
    QString m_entryName;
};
