#pragma once

#include "providers/bottomdollar/bdparser.h"
#include "providers/searchadapter.h"

// BottomDollar: a price comparison service reached in two steps. The engine server (the
// host setting) is asked which search server to use; its page holds one link
//
//   <a href="http://search-server[:port]/...">
//
// and the search goes to that server, on the port the link names or on port 80. The result
// page is read by BottomDollar::ParseNextItem (providers/bottomdollar/bdparser.h).
class clsBottomDollar : public SearchAdapter
{
    Q_OBJECT

public:
    explicit clsBottomDollar(QObject *parent = nullptr);

    static constexpr const char *kServiceName = "BottomDollar";
    static constexpr const char *kExcludedVendor = BottomDollar::kExcludedVendor;

protected:
    void RunSearch() override;
    void parsePage(QByteArray &pageText, int &parsePos) override;

private:
    // Asks the engine server for the search server; empty when there is none. A port in
    // the answer is set on the socket and left out of the returned name.
    QString FindServer();

    // The search server of the running search, for completing relative links.
    QByteArray m_searchServer;
};
