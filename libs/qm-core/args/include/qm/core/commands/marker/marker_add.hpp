// `MarkerAdd` lives beside the marker model; this is its place among the command modules.
#pragma once

#include "qm/core/model/marker.hpp"
