#pragma once
// Corvane's icon, from the copy built into the program.
#include <QIcon>

namespace AppIcon {
QIcon icon();
}
