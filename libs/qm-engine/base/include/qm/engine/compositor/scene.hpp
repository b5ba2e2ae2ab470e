#pragma once

// The draw list lives in its own area now (qm/engine/draw_list/scene.hpp); this path stays for
// code outside the engine that still names it here.
#include "qm/engine/draw_list/scene.hpp"
