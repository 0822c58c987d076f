#pragma once

// Small VirtualOutlet result pages built in the tests, in the product layout: the results
// header, item blocks and the end-of-items marker, as the service writes them.

#include <QByteArray>

namespace VoPages {

inline QByteArray head()
{
    return QByteArrayLiteral("<TABLE>\n<!-- Results Table Header -->\n");
}

inline QByteArray tail()
{
    return QByteArrayLiteral("<!--Search Item End-->\n</TABLE>\n");
}

// A link through the service's redirect to target ("host%2Fpath").
inline QByteArray redirect(const QByteArray &target)
{
    return QByteArrayLiteral("/r?URL=http%3A%2F%2F") + target;
}

inline QByteArray block(const QByteArray &vendor, const QByteArray &name,
                        const QByteArray &priceCell, const QByteArray &link)
{
    return QByteArrayLiteral("<TR><TD VALIGN=TOP><FONT>") + vendor
        + QByteArrayLiteral("</FONT>\n<A HREF=\"/d\">") + name + QByteArrayLiteral("</A>\n<FONT>")
        + priceCell + QByteArrayLiteral("</FONT>\n<A HREF=\"") + link
        + QByteArrayLiteral("\">Buy</A></TR>\n");
}

} // namespace VoPages
