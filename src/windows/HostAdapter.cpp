/*
 * Gives qDebug readable forms of the adjust types: a WindowChange prints as its bare name, and an
 * AdjustRequest as "AdjustRequest(window, change, folder path, last piece)".
 */
#include "windows/HostAdapter.h"

QDebug operator<<(QDebug debug, WindowChange change)
{
    // The saver puts back the stream's quoting and spacing on return, so noquote() here does not
    // leak into the caller's later output.
    const QDebugStateSaver saver(debug);
    switch (change) {
    case WindowChange::inspect:
        return debug.noquote() << "inspect";
    case WindowChange::park:
        return debug.noquote() << "park";
    case WindowChange::restoreQuietly:
        return debug.noquote() << "restoreQuietly";
    case WindowChange::focus:
        return debug.noquote() << "focus";
    }
    return debug;
}

QDebug operator<<(QDebug debug, const AdjustRequest &request)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "AdjustRequest(" << request.window << ", " << request.change << ", " << request.folderPath
                    << ", " << request.lastPiece << ')';
    return debug;
}
