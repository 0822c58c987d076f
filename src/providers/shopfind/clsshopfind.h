#pragma once

#include "providers/searchadapter.h"

// ShopFind: one request per search for the first 30 results of a category, read by
// ShopFind::ParseNextItem (providers/shopfind/sfparser.h).
class clsShopFind : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsShopFind(QObject *parent = nullptr);

    static constexpr const char *kServiceName = "ShopFind";

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;
};
