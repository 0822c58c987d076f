#pragma once

#include <QString>
#include <QUrl>

// The one address per user that the runs' alerts are also posted to, for a phone: an ntfy
// topic or any webhook taking a POST of text. Off until set. The address often holds its
// own secret (an ntfy topic is readable by whoever knows its name), so it is kept in a file
// only its owner may read and is never printed whole.
namespace AlertAddress {

// $XDG_CONFIG_HOME/Cartolan/alert-address
QString filePath();

// An empty text when url is an http or https address with a host, else what is wrong.
QString problem(const QUrl &url);

// The address set, or an empty one when none is; *error says why a file there could not be
// read (and the address is then empty as well).
QUrl read(QString *error);
// Replaces the address; the file is its owner's alone from its first byte.
bool write(const QUrl &url, QString *error);
// Forgets the address; true also when none was set.
bool clear(QString *error);

// "https://ntfy.sh/...": the scheme and the host (with a port given), never the path,
// query or user name that may hold the secret.
QString masked(const QUrl &url);

} // namespace AlertAddress
