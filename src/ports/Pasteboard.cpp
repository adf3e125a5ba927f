/*
 * Tells whether a clipboard item carries a concealed or transient marker by matching its type
 * names against a fixed set; any single match is enough.
 */
#include "ports/Pasteboard.h"

bool Pasteboard::isPrivate(const QStringList &types)
{
    static const QStringList markers{QStringLiteral("org.nspasteboard.ConcealedType"),
                                     QStringLiteral("org.nspasteboard.TransientType"),
                                     QStringLiteral("x-kde-passwordManagerHint")};
    for (const QString &type : types) {
        if (markers.contains(type))
            return true;
    }
    return false;
}
