// Command bodies of this module (see body.hpp).
#pragma once

#include "commands/body.hpp"
