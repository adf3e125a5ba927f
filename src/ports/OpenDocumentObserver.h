#pragma once
// The documents other programs show right now, as the document history sees them.
#include <QStringList>

class OpenDocumentObserver {
public:
    virtual ~OpenDocumentObserver() = default;
    // Absolute paths of documents open in other programs' windows (not this process's), sorted and
    // without repeats. Blocking and bounded in time; called off the main thread, one call at a time.
    virtual QStringList paths() = 0;
};
