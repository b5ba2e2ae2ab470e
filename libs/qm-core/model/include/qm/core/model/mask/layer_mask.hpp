// The layer mask record, under the name its first users include.
#pragma once

#include "qm/core/model/mask/mask.hpp"
