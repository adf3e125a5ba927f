#pragma once
// The runner for host operations. Every window operation and every scan of open windows goes
// through one serial worker, so at most one of them talks to a host program at a time. Opening
// a new window is mostly waiting for a program to start, so opens run on a worker per host
// instead: the programs of one resume start together. A caller waiting for its turn suspends
// instead of blocking the main thread.
#include "model/SessionRecords.h"
#include "windows/HostAdapter.h"

#include <QCoroTask>
#include <QString>
#include <QThreadPool>
#include <functional>
#include <map>
#include <memory>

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
    // Runs an open of host on that host's own worker, beside the serial one: opens of different
    // hosts and window operations go on at the same time. Opens of one host still follow one
    // another, since a program's new window is told apart from its other new ones only by
    // appearing after the launch. Answers and fails as call() does.
    QCoro::Task<QString> open(WindowHost host, std::function<HostReply()> operation);

    // Turns a reply into the answer text, or throws the SessionError for the host.
    static QString reading(WindowHost host, const HostReply &reply);
    // Output as text: UTF-8 with bad sequences replaced, white space trimmed at both ends.
    static QString outputText(const QByteArray &output);

private:
    QCoro::Task<QString> run(QThreadPool *pool, WindowHost host, std::function<HostReply()> operation);

    QThreadPool m_pool;
    std::map<WindowHost, std::unique_ptr<QThreadPool>> m_openPools;
};
