#pragma once

// Small VirtualOutlet result pages built in the tests, in the product layout: the results
// header, item blocks and the end-of-items marker, as the service writes them.

#include <QByteArray>

namespace VoPages {

inline QByteArray head()
{
    return QByteArrayLiteral("<HTML><BODY><TABLE>\n<!-- Results Table Header -->\n");
}

inline QByteArray tail()
{
    return QByteArrayLiteral("<!--Search Item End-->\n</TABLE></BODY></HTML>\n");
}

// A link through the service's redirect to target ("host%2Fpath").
inline QByteArray redirect(const QByteArray &target)
{
    return QByteArrayLiteral("/redir.asp?URL=http%3A%2F%2F") + target;
}

inline QByteArray block(const QByteArray &vendor, const QByteArray &name,
                        const QByteArray &priceCell, const QByteArray &link)
{
    return QByteArrayLiteral("<TR><TD VALIGN=TOP><FONT FACE=Arial>") + vendor
        + QByteArrayLiteral("</FONT></TD>\n<TD><A HREF=\"/detail.asp\">") + name
        + QByteArrayLiteral("</A></TD>\n<TD><FONT FACE=Arial>") + priceCell
        + QByteArrayLiteral("</FONT></TD>\n<TD><A HREF=\"") + link
        + QByteArrayLiteral("\">Buy</A></TD></TR>\n");
}

} // namespace VoPages
