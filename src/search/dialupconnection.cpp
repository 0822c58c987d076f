/*
 * Turns the dialer's entries and online state into enabled flags for the window, and wraps a
 * search in dialling and hanging up. Entries may load before, during or after a search, so the
 * usable state is remembered apart from the flags shown while inputs are closed. Before a search
 * the code starts the dial and watches the dialer's state and error in short event loops;
 * afterwards it hangs up or leaves the line alone. Progress goes out through statusChanged,
 * failures and the exit question through the prompts.
 */
#include "search/dialupconnection.h"

#include "search/clock.h"
#include "search/dialer.h"
#include "search/userprompts.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

const QString kConnectingPrefix = QStringLiteral("Connecting to ");
const QString kConnectingSuffix = QStringLiteral("...");
const QString kConnectedStatus = QStringLiteral("Connected successfully");
const QString kDialErrorTitle = QStringLiteral("Error");
const QString kDialErrorPrefix = QStringLiteral("Unable to connect to ");
const QString kDisconnectingPrefix = QStringLiteral("Disconnecting from ");
const QString kDisconnectingSuffix = QStringLiteral("...");
const QString kDisconnectedStatus = QStringLiteral("Disconnected");
const QString kExitTitle = QStringLiteral("Exit");
const QString kExitQuestionPrefix = QStringLiteral("Disconnect from ");
const QString kExitQuestionSuffix = QStringLiteral("?");
// How often the dial wait wakes to look at the dialer.
constexpr int kDialWaitTickMs = 50;

} // namespace

DialUpConnection::DialUpConnection(Dialer *dialer, UserPrompts *prompts, QObject *parent)
    : QObject(parent)
    , m_dialer(dialer)
    , m_prompts(prompts)
    , m_clock(Clock::system())
{
}

QString DialUpConnection::connectionText() const
{
    // The index is -1 without entries, and setConnectionIndex() stores what it is given, so the
    // range is checked here.
    if (m_connectionIndex < 0 || m_connectionIndex >= m_connectionEntries.size())
        return QString();
    return m_connectionEntries.at(m_connectionIndex);
}

void DialUpConnection::loadEntries()
{
    m_connectionEntries.clear();
    const int count = m_dialer->EntryCount();
    for (int i = 0; i < count; ++i)
        m_connectionEntries.append(m_dialer->EntryNameAt(i));
    const bool online = m_dialer->IsOnline();
    // Also runs when a dialer learns its entries late, so the controls follow what is known
    // now. A running search keeps them closed; its end opens them as recorded here.
    const bool usable = !online && !m_connectionEntries.isEmpty();
    // If entries arrive during a search, the flags below stay false while this becomes true, and
    // setInputsEnabled(true) then opens the controls.
    if (m_dialRecorded)
        m_dialWasUsable = usable;
    m_connectUsingEnabled = usable && m_inputsEnabled;
    m_connectionsEnabled = usable && m_inputsEnabled && m_connectUsingChecked;
    m_disconnectEnabled = !m_connectionEntries.isEmpty() && m_inputsEnabled;
    m_connectionIndex = m_connectionEntries.isEmpty() ? -1 : 0;
    emit stateChanged();
}

void DialUpConnection::probe()
{
    // The dialer may answer after this object is gone; the QPointer is null then and the answer is
    // dropped.
    m_dialer->probe([self = QPointer<DialUpConnection>(this)] {
        if (self)
            self->loadEntries();
    });
}

void DialUpConnection::connectUsingClicked(bool checked)
{
    m_connectUsingChecked = checked;
    m_connectionsEnabled = checked;
    emit stateChanged();
}

void DialUpConnection::setInputsEnabled(bool enabled)
{
    // Recorded on the first call only. After a search has closed the inputs, m_connectUsingEnabled
    // is false, and recording it again on reopening would keep the controls closed for good.
    if (!m_dialRecorded) {
        m_dialRecorded = true;
        m_dialWasUsable = m_connectUsingEnabled;
    }
    m_inputsEnabled = enabled;
    if (m_dialWasUsable) {
        m_disconnectEnabled = enabled;
        m_connectUsingEnabled = enabled;
        m_connectionsEnabled = enabled;
    }
}

bool DialUpConnection::connectBeforeSearch(int pauseMs)
{
    if (!m_connectUsingChecked)
        return true;
    const QString entry = connectionText();
    emit statusChanged(kConnectingPrefix + entry + kConnectingSuffix);
    m_dialer->setEntryName(entry);
    m_dialer->Dial();

    bool failed = false;
    while (m_dialer->DialState() != Dialer::kConnected) {
        // The event loop sleeps between looks at the dialer; Stop and the window's other
        // events are handled meanwhile.
        QEventLoop loop;
        // Ends the loop with code 0 after 50 ms. The error is read only after this wait, so even a
        // dial that fails at once takes one tick to be reported.
        QTimer::singleShot(kDialWaitTickMs, &loop, &QEventLoop::quit);
        const bool quitting = loop.exec() != 0;
        // Once the application is quitting no loop runs any more: waiting on would spin.
        if (quitting || m_dialer->LastError() != 0) {
            failed = true;
            break;
        }
    }

    if (!failed) {
        // Deliberately blocking: the line settles before the first request goes out.
        m_clock->sleep(pauseMs);
        emit statusChanged(kConnectedStatus);
        return true;
    }

    // The name is the one set before dialling. The clean-up follows once the message returns, and
    // also ends a dial still in progress when the application quits.
    m_prompts->message(UserPrompts::Icon::Critical, kDialErrorTitle, kDialErrorPrefix + m_dialer->EntryName());
    m_dialer->CancelDial();
    m_dialer->HangUp();
    return false;
}

void DialUpConnection::endOfSearch()
{
    // A line that is up with the box unticked is left up. In the other cases both status texts
    // appear, even if nothing was dialled.
    if (m_disconnectChecked || m_dialer->DialState() != Dialer::kConnected)
        disconnectSteps();
}

void DialUpConnection::disconnectSteps()
{
    emit statusChanged(kDisconnectingPrefix + connectionText() + kDisconnectingSuffix);
    m_dialer->CancelDial();
    m_dialer->HangUp();
    emit statusChanged(kDisconnectedStatus);
}

bool DialUpConnection::exitQuestion(bool sessionEnding)
{
    // The session test comes first, so a closing session neither waits for the dialer nor shows a
    // question; the line is left as it is.
    if (sessionEnding || !m_dialer->IsOnline())
        return true;
    const UserPrompts::Answer answer =
        m_prompts->askYesNoCancel(kExitTitle, kExitQuestionPrefix + m_dialer->EntryName() + kExitQuestionSuffix);
    if (answer == UserPrompts::Answer::Cancel)
        return false;
    if (answer == UserPrompts::Answer::Yes)
        m_dialer->HangUp();
    return true;
}
