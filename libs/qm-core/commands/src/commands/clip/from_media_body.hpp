// Command bodies of the add-from-media and freeze-frame module (see body.hpp).
#pragma once

#include "commands/body.hpp"
