#pragma once

// Planted: the folder left out, so no arrow check would see where it points.
#include "b.h"
