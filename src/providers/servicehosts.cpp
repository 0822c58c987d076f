/*
 * Picks each service's address at call time: the environment variable's text when it has some,
 * otherwise the build's default, with no check of its form.
 */
#include "providers/servicehosts.h"

#include "cartolan_config.h"

#include <QByteArray>

namespace {

QString hostFor(const char *variable, const char *builtIn)
{
    // Trimming makes a variable that holds only spaces count as unset, so the default applies.
    const QByteArray fromEnvironment = qgetenv(variable).trimmed();
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return QString::fromLatin1(builtIn);
}

} // namespace

namespace ServiceHosts {

QString bottomDollar()
{
    return hostFor("CARTOLAN_BOTTOMDOLLAR_HOST", CARTOLAN_DEFAULT_BOTTOMDOLLAR_HOST);
}

QString virtualOutlet()
{
    return hostFor("CARTOLAN_VIRTUALOUTLET_HOST", CARTOLAN_DEFAULT_VIRTUALOUTLET_HOST);
}

QString shopFind()
{
    return hostFor("CARTOLAN_SHOPFIND_HOST", CARTOLAN_DEFAULT_SHOPFIND_HOST);
}

QString iMall()
{
    return hostFor("CARTOLAN_IMALL_HOST", CARTOLAN_DEFAULT_IMALL_HOST);
}

} // namespace ServiceHosts
