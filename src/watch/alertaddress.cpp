/*
 * Keeps one alert address in a file of its own under the user's configuration folder. read() puts
 * what it finds through problem(), so a damaged or hand-edited file gives an error rather than an
 * address. The functions reporting through error write to it only on failure, and it must not be
 * null then.
 */
#include "watch/alertaddress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace AlertAddress {

namespace {

// An address is a line; anything longer than this is not one we wrote.
constexpr qint64 kLongestFile = 8 * 1024;

} // namespace

QString filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Cartolan/alert-address");
}

QString problem(const QUrl &url)
{
    // An address typed without its scheme, such as "ntfy.sh/TOPIC", parses as a relative path with
    // no host and is caught here.
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the address must be a whole web address, such as https://ntfy.sh/TOPIC");
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        return QStringLiteral("the address must begin with https:// or http://");
    return QString();
}

QUrl read(QString *error)
{
    QFile file(filePath());
    // No file means no address was set: the result is empty and error is left untouched, which
    // tells this case from a failure.
    if (!file.exists())
        return QUrl();
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(file.fileName(), file.errorString());
        return QUrl();
    }
    // One byte beyond the limit is enough to recognise an overlong file without loading all of it.
    const QByteArray bytes = file.read(kLongestFile + 1);
    const QUrl url(QString::fromUtf8(bytes).trimmed(), QUrl::StrictMode);
    if (bytes.size() > kLongestFile || !problem(url).isEmpty()) {
        *error = QStringLiteral("%1 holds no usable address; set it again with cartolan-watch notify --url")
                     .arg(file.fileName());
        return QUrl();
    }
    return url;
}

bool write(const QUrl &url, QString *error)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("Cannot create the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    // QSaveFile writes to a temporary file and replaces the old one only at commit, so a failure
    // on the way leaves the earlier address in place.
    QSaveFile file(path);
    // The new file's permissions are narrowed before the address is in it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)
        || file.write(url.toString(QUrl::FullyEncoded).toUtf8() + '\n') < 0 || !file.commit()) {
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool clear(QString *error)
{
    QFile file(filePath());
    if (!file.exists() || file.remove())
        return true;
    *error = QStringLiteral("Cannot remove %1: %2").arg(file.fileName(), file.errorString());
    return false;
}

QString masked(const QUrl &url)
{
    QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    if (url.port() != -1)
        text += QLatin1Char(':') + QString::number(url.port());
    return text + QStringLiteral("/...");
}

} // namespace AlertAddress
