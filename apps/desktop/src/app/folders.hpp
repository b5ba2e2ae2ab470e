// Moved to base/; kept for the tests that still include it here.
#pragma once

#include "base/folders.hpp"
