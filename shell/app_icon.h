#pragma once

#include <QIcon>

// The program's icon, drawn for this tool and built into the program.
QIcon AppIcon();
