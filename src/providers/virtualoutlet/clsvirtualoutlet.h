#pragma once

#include "providers/searchadapter.h"
#include "providers/virtualoutlet/voparser.h"

// The VirtualOutlet adapter: one request per search, whose form and page layout depend on
// the category. The category text is kept as the caller gave it, and every parse step
// reads the page with the layout of its category's row.
class clsVirtualOutlet : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsVirtualOutlet(QObject *parent = nullptr);

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;
    // A cancel noticed before a parse step ends the fetch without closing the connection;
    // Release at the end of the search closes it.
    bool beforeReceiveParse() override;
    // The parsers return at once once the page is finished, so the receive loop calls
    // them on every tenth read regardless.
    bool receiveLoopTestsParseFinished() const override { return false; }

private:
    VoParser::Sink m_sink;
};
