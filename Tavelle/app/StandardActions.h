#pragma once

// The standard actions moved beside the menu model, which is QtCore-only; this header keeps the
// older include path working for the window code.
#include "Tavelle/StandardActions.h"
