// The store's side of reading what is open.
#include "capture/Services.h"
#include "store/AppStore.h"

QString AppStore::scanBody(WindowHost host)
{
    return CaptureContext::scanBody(host);
}

QCoro::Task<std::pair<std::vector<Suggestion>, QStringList>> AppStore::openContext()
{
    // A copy: the store may change its hosts while the reads are suspended.
    CaptureHosts hosts = m_captureHosts;
    co_return co_await CaptureContext::openContext(std::move(hosts));
}
