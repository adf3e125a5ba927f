/*
 * Lookups shared by the capture readers: a role's adapter, a running check that tolerates null,
 * and the browser name stored with a role's links.
 */
#include "capture/CaptureHosts.h"

namespace CaptureHost {

HostAdapter *adapterFor(const CaptureHosts &hosts, WindowHost host)
{
    const auto found = hosts.find(host);
    return found == hosts.end() ? nullptr : found->second;
}

bool isRunning(const HostAdapter *adapter)
{
    return adapter && adapter->isRunning();
}

QString browserName(WindowHost host)
{
    return host == WindowHost::chromium ? QStringLiteral("Google Chrome") : QStringLiteral("Firefox");
}

} // namespace CaptureHost
