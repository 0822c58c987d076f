/*
 * Supplies the system dialer, here a NullDialer that the caller owns.
 */
#include "search/gui/systemdialer.h"

std::unique_ptr<Dialer> createSystemDialer()
{
    return std::make_unique<NullDialer>();
}
