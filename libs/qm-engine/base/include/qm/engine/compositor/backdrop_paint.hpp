#pragma once

// The backdrop records belong to the draw list (qm/engine/draw_list/backdrop_paint.hpp); this
// path stays for code outside the engine that still names it here.
#include "qm/engine/draw_list/backdrop_paint.hpp"
