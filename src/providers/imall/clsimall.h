#pragma once

#include "providers/searchadapter.h"

// iMall: the product search over every iMall store, read as two pages (results from 0 and
// from 50) by IMall::ParseNextItem (providers/imall/imparser.h).
class clsiMall : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsiMall(QObject *parent = nullptr);

    static constexpr const char *kServiceName = "iMall";

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;
};
