// Every header that declares command bodies (see body.hpp). One line per module.
#pragma once

#include "commands/body.hpp"
