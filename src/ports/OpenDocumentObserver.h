#pragma once
// The documents other programs show right now, as the document history and the resume see them.
#include <QStringList>

class OpenDocumentObserver {
public:
    virtual ~OpenDocumentObserver() = default;
    // Absolute paths of documents open in other programs' windows (not this process's), sorted and
    // without repeats. Blocking and bounded in time; called off the main thread, one call at a time.
    virtual QStringList paths() = 0;
    // The part of paths() that programs running now hold open (or were started with), leaving out
    // documents only seen in a recent-files list, which may have been closed since. Called like
    // paths(), possibly while a paths() call of another thread runs. An observer that cannot tell
    // answers nothing, so no document is taken for open.
    virtual QStringList heldOpen() { return {}; }
};
