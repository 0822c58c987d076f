#pragma once

#include "providers/searchadapter.h"

// ShopFind: one request per search for the first 30 results of a category.
//
// The result page lists its items after the "Previous" navigation link, each one like
//
//   <A HREF='/cgi-bin/sflink?...http://shop/item'>Item name</A>&nbsp;&nbsp;(from
//   <A HREF=http://shop/><FONT SIZE=2>Vendor</FONT></A>) <FONT COLOR="#005500"><B>$9.99</B>
//
// The item link runs from "http://" to the closing apostrophe; the vendor's name starts 13
// characters after "<FONT SIZE" and the price 13 characters after "#005500" (just past the
// "$"). A price cell of "&nbsp;" means no price. Only items whose link goes through
// "/cgi-bin/sflink" count: the page is finished when no such link follows the last price.
class clsShopFind : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsShopFind(QObject *parent = nullptr);

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;

private:
    void ParseNextItem(int &parsePos, const QByteArray &pageText);
};
