/*
 * Chooses the dialer at build time: NetworkManager's with D-Bus support, otherwise one without
 * entries.
 */
#include "search/dialup/systemdialer.h"

#ifdef CARTOLAN_HAVE_DBUS
#include "search/dialup/nmdialer.h"
#endif

std::unique_ptr<Dialer> createSystemDialer()
{
#ifdef CARTOLAN_HAVE_DBUS
    return std::make_unique<NmDialer>();
#else
    return std::make_unique<NullDialer>();
#endif
}
