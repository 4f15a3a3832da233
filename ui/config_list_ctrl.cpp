#include "config_list_ctrl.h"
