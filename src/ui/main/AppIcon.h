#pragma once
// Corvane's icon: the installed theme's when there is one, else the copy built into the program.
#include <QIcon>

namespace AppIcon {
QIcon icon();
}
