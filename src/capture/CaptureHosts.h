#pragma once
// The host adapters capture reads from, and what the capture readers share about them.
#include "base/Errors.h"
#include "capture/CaptureLogging.h"
#include "model/SessionRecords.h"
#include "windows/HostAdapter.h"

#include <QString>
#include <exception>
#include <map>
#include <optional>

// A role without an adapter counts as not running.
using CaptureHosts = std::map<WindowHost, HostAdapter *>;

namespace CaptureHost {

// The role's adapter, or null.
HostAdapter *adapterFor(const CaptureHosts &hosts, WindowHost host);
bool isRunning(const HostAdapter *adapter);

// The stored browser name of links captured from a browser role. The Firefox role is stored as
// safari but its tabs are Firefox's, and the driver sends links named so back to it.
QString browserName(WindowHost host);

// What a host shows, for capture; none when it cannot be read. Capture has no way to show a
// failure: the commands report "nothing found" instead.
template <typename Read> auto shown(const char *what, Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const std::exception &error) {
        qCWarning(lcCapture) << what << "not read:" << userMessage(error);
    } catch (...) {
        qCWarning(lcCapture) << what << "not read: unknown error";
    }
    return std::nullopt;
}

} // namespace CaptureHost
