#pragma once

// Planted: a relative path, which names no folder from the root.
#include "../upper/up.h"
