// The built bodies, area by area: each area's header declares its bodies and a list macro of
// its {name, body} rows, gathered here into the one table.
#pragma once

#define QM_DESKTOP_BODIES
