#include "tab_page_host.h"
