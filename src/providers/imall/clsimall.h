#pragma once

#include "providers/searchadapter.h"

// iMall: the product search over every iMall store, read as two pages (results from 0 and
// from 50). Every item is reported as sold by iMall.
//
// A result page holds its items in a definition list:
//
//   <DL>
//   <DT><A HREF="/cgi-bin/...item link..."><B>Item name</B></A>
//   <DD>Description text<BR><EM>Store</EM> $9.99</DD>
//   <DT>...
//
// The four characters before "<EM>" (a line break tag) are not part of the description,
// and only its first 25 characters are added to the name. A link that is not absolute is
// completed with the iMall host when it starts with "/cgi-bin", else with "http://" alone.
// A page without any match says "nothing matching your query"; the list ends with the
// last "<DT>".
class clsiMall : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsiMall(QObject *parent = nullptr);

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;

private:
    void ParseNextItem(int &parsePos, const QByteArray &pageText);
};
