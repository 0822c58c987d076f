#pragma once

#include "search/dialer.h"

#include <memory>

// The desktop's dial-up connection manager, or a dialer without entries where none answers.
std::unique_ptr<Dialer> createSystemDialer();
