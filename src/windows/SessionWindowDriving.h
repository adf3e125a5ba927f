#pragma once
#include "model/RestoreAction.h"
#include "model/SessionRecords.h"
#include "windows/HostAdapter.h"

#include <QCoroTask>
#include <optional>

// The window driver the store holds. Both operations run on the main thread and suspend while
// a host works.
class SessionWindowDriving {
public:
    virtual ~SessionWindowDriving() = default;

    // Opens one shelf item in a new window of the right host. Answers the window to manage later
    // (not parked), or none when the item is open but no window is to be managed (a document whose
    // viewer window cannot be told). Fails with SessionError when the item could not be opened.
    virtual QCoro::Task<std::optional<ManagedWindow>> open(RestoreAction action) = 0;

    // Parks, restores quietly, focuses or only inspects the window. Answers missing when the
    // host quit or restarted since the window was opened.
    virtual QCoro::Task<SessionWindows::Change> adjust(ManagedWindow window, WindowChange change) = 0;
};
