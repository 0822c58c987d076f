#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The dial-up connection manager, as the search uses it. DialState reaches kConnected once
// a dial has succeeded; LastError becomes non-zero when it failed or was cancelled.
// CancelDial() and HangUp() must never end a connection that Cartolan did not dial.
class Dialer
{
public:
    static constexpr int kConnected = 8192;

    virtual ~Dialer() = default;
    virtual int EntryCount() const = 0;
    virtual QString EntryNameAt(int index) const = 0;
    virtual bool IsOnline() const = 0;
    virtual QString EntryName() const = 0;
    virtual void setEntryName(const QString &name) = 0;
    virtual void Dial() = 0;
    virtual int DialState() const = 0;
    virtual int LastError() const = 0;
    virtual void CancelDial() = 0;
    virtual void HangUp() = 0;

    // Looks for the dial-up entries. A dialer that has to ask someone else for them knows
    // them only later; answered runs once they are known. The default knows them at once.
    virtual void probe(const std::function<void()> &answered) { answered(); }
};

// A system without dial-up entries.
class NullDialer : public Dialer
{
public:
    int EntryCount() const override { return 0; }
    QString EntryNameAt(int) const override { return QString(); }
    bool IsOnline() const override { return false; }
    QString EntryName() const override { return m_entry; }
    void setEntryName(const QString &name) override { m_entry = name; }
    void Dial() override {}
    int DialState() const override { return 0; }
    int LastError() const override { return 1; }
    void CancelDial() override {}
    void HangUp() override {}

private:
    QString m_entry;
};
