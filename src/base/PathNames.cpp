/*
 * Strips trailing slashes but keeps a lone one, then returns what follows the last remaining
 * slash.
 */
#include "base/PathNames.h"

QString locationName(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QStringView trimmed = QStringView(path).first(end);
    if (trimmed == u"/")
        return trimmed.toString();
    return trimmed.sliced(trimmed.lastIndexOf(u'/') + 1).toString();
}
