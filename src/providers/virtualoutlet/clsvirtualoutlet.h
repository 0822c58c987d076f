#pragma once

#include "providers/searchadapter.h"
#include "providers/virtualoutlet/voparser.h"

// The VirtualOutlet adapter: one request per search, whose form and page layout depend on
// the category. The category text is kept as the caller gave it, and every parse step
// reads the page with the layout of its category's row (providers/virtualoutlet/voparser.h).
class clsVirtualOutlet : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsVirtualOutlet(QObject *parent = nullptr);

    static constexpr const char *kServiceName = "VirtualOutlet";

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;
};
