#pragma once

#include "providers/searchadapter.h"
#include "providers/virtualoutlet/voparser.h"

// The VirtualOutlet adapter: one request per search, whose form and page layout depend on
// the category. The category text is kept as the caller gave it, and every parse step
// picks the item parser by it.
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
    struct CategoryRow;
    static const CategoryRow kCategories[];
    static const CategoryRow *findCategory(const QString &category);

    // One item parser per page layout; all read the page the same way (VoParser).
    void ParseProductItem(int &parsePos, QByteArray &pageText);
    void ParseBookItem(int &parsePos, QByteArray &pageText);
    void ParseMusicItem(int &parsePos, QByteArray &pageText);
    void ParseWineItem(int &parsePos, QByteArray &pageText);
    void ParseFragranceItem(int &parsePos, QByteArray &pageText);
    void ParseGreetingCardItem(int &parsePos, QByteArray &pageText);

    VoParser::Sink m_sink;
};
