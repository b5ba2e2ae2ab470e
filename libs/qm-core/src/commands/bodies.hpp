// Every header that declares command bodies (see body.hpp). One line per module.
#pragma once

#include "commands/body.hpp"
#include "commands/clip/clip_settings.hpp"
#include "commands/clip/layer_rig.hpp"
#include "commands/clip/links.hpp"
#include "commands/clip/moves.hpp"
#include "commands/clip/prop_lock_body.hpp"
#include "commands/clip/properties.hpp"
#include "commands/clip/shape_morph_body.hpp"
#include "commands/clip/text_clip.hpp"
#include "commands/clip/trims.hpp"
#include "commands/lane/lane_settings.hpp"
