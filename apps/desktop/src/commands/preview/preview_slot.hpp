// Moved to services/; kept for the tests that still include it here.
#pragma once

#include "services/preview_slot.hpp"
