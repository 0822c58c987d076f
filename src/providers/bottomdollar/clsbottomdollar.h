#pragma once

#include "providers/searchadapter.h"

// BottomDollar: a price comparison service reached in two steps. The engine server (the
// host setting) is asked which search server to use; its page holds one link
//
//   <a href="http://search-server[:port]/...">
//
// and the search goes to that server, on the port the link names or on port 80.
//
// The result page is a table whose rows start after the capital "MORE" of its header:
//
//   <TR><TD><A HREF="/...URL=http%3a%2f%2fvendor.site%2f&">Vendor</A></TD>
//   <TD>Item name</TD><TD>$9.99</TD>
//   <TD><A HREF="/...URL=http%3a%2f%2fvendor.site%2fitem">details</A></TD></TR>
//
// The first character of each link (its leading "/") is skipped; a link that is then not
// absolute is completed with the search server's host. Both addresses are taken from the
// part after "URL=http%3a%2f%2f" and stay encoded. When the page has "details" texts, a
// row without one before its item link's "</A>" is not reported. The list ends where the
// "nav_foot_front.gif" footer follows with no further price.
class clsBottomDollar : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsBottomDollar(QObject *parent = nullptr);

    // Offers of this magazine seller are skipped; the comparison ignores letter case.
    static constexpr const char *kExcludedVendor = "Magazine Warehouse";

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;

private:
    // Asks the engine server for the search server; empty when there is none. A port in
    // the answer is set on the socket and left out of the returned name.
    QString FindServer();
    void ParseNextItem(int &parsePos, const QByteArray &pageText, const QByteArray &host);
    // The footer with no price after it: the list is over.
    bool isEndOfList(const QByteArray &pageText, int from);

    // The search server of the running search, for completing relative links.
    QByteArray m_searchServer;
    // The end-of-list test after the last item read was made on a page still arriving;
    // it is made again until the page is complete.
    bool m_endUnsettled = false;
};
