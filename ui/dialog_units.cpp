#include "dialog_units.h"
