#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a web address in the user's default browser. Links come from pages on the
// internet and from results files, so they are outside text: the desktop's opener would
// just as well open a local file or start a program. Only http and https links are handed
// on; anything else is refused silently. Returns true when the link was handed on and the
// opener took it.
bool openWebLink(const QString &link);

// What hands an accepted link to the desktop. Tests put a recorder in its place; an empty
// function puts the desktop's opener back.
using WebLinkOpener = std::function<bool(const QUrl &url)>;
void setWebLinkOpener(WebLinkOpener opener);
