/*
 * Loads the icon from the program's embedded Qt resources.
 */
#include "shell/app_icon.h"

QIcon AppIcon() {
    return QIcon(QStringLiteral(":/pvtool/pvtool.svg"));
}
