/*
 * Reduces outside link text to http and https addresses that name a host, then passes them to the
 * replaceable opener or, when none is set, the desktop.
 */
#include "gui/linkopener.h"

#include <QDesktopServices>

namespace {

WebLinkOpener &currentOpener()
{
    static WebLinkOpener opener;
    return opener;
}

bool isWebScheme(const QString &scheme)
{
    // QUrl keeps schemes in small letters, so "HTTP:" arrives here as "http".
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

bool openWebLink(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::TolerantMode);
    // Tolerant parsing adds no scheme, so a bare "example" is refused.
    if (!url.isValid() || !isWebScheme(url.scheme()) || url.host().isEmpty())
        return false;
    if (const WebLinkOpener &opener = currentOpener())
        return opener(url);
    return QDesktopServices::openUrl(url);
}

void setWebLinkOpener(WebLinkOpener opener)
{
    currentOpener() = std::move(opener);
}
