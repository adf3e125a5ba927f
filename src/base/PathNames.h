#pragma once
// Naming a place on disk the way the shelf shows it.
#include <QString>

// The last component of a path, ignoring trailing separators ("/a/b/" gives "b", "/" stays "/").
QString locationName(const QString &path);
