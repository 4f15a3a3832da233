#include "sim_adapter.h"
