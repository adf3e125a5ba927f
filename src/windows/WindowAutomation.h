#pragma once
// The one serial runner for host operations: every window operation and every scan of open
// windows goes through it, so at most one talks to a host program at a time, and a caller
// waiting for its turn suspends instead of blocking the main thread.
#include "model/SessionRecords.h"
#include "windows/HostAdapter.h"

#include <QCoroTask>
#include <QString>
#include <QThreadPool>
#include <functional>

class WindowAutomation {
public:
    WindowAutomation();
    ~WindowAutomation(); // waits for the operation in progress, if any

    WindowAutomation(const WindowAutomation &) = delete;
    WindowAutomation &operator=(const WindowAutomation &) = delete;

    // The application's runner, made on first use.
    static WindowAutomation &shared();

    // Runs operation on the runner's worker thread after every operation queued before it, and
    // answers its trimmed output. Fails with SessionError when the host refused or failed
    // (see reading()), or with whatever the operation threw (a launch failure).
    QCoro::Task<QString> call(WindowHost host, std::function<HostReply()> operation);

    // Turns a reply into the answer text, or throws the SessionError for the host.
    static QString reading(WindowHost host, const HostReply &reply);
    // Output as text: UTF-8 with bad sequences replaced, white space trimmed at both ends.
    static QString outputText(const QByteArray &output);

private:
    QThreadPool m_pool;
};
