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
#include <optional>
#include <type_traits>

class SessionError;

class WindowAutomation {
public:
    WindowAutomation();
    ~WindowAutomation(); // waits for the operation in progress, if any

    WindowAutomation(const WindowAutomation &) = delete;
    WindowAutomation &operator=(const WindowAutomation &) = delete;

    // The application's runner, made on first use.
    static WindowAutomation &shared();

    // Runs operation on the runner's worker thread after every operation queued before it, and
    // answers what it answered. A HostFailure becomes the SessionError for host (see
    // sessionError()); anything else the operation threw (a launch failure) comes back unchanged.
    template <typename Operation>
    QCoro::Task<std::invoke_result_t<Operation>> call(WindowHost host, Operation operation)
    {
        return answer(&m_pool, host, std::move(operation));
    }
    // Runs an open of host on that host's own worker, beside the serial one: opens of different
    // hosts and window operations go on at the same time. Opens of one host still follow one
    // another, since a program's new window is told apart from its other new ones only by
    // appearing after the launch. Answers and fails as call() does.
    template <typename Operation>
    QCoro::Task<std::invoke_result_t<Operation>> open(WindowHost host, Operation operation)
    {
        return answer(m_openPools.at(host).get(), host, std::move(operation));
    }

    // The error the user sees when host did not complete an operation.
    static SessionError sessionError(WindowHost host, const HostFailure &failure);

private:
    template <typename Operation>
    QCoro::Task<std::invoke_result_t<Operation>> answer(QThreadPool *pool, WindowHost host, Operation operation)
    {
        using Answer = std::invoke_result_t<Operation>;
        // Filled on the worker; read here only after the worker is done with it.
        auto result = std::make_shared<std::optional<Answer>>();
        std::function<void()> work = [result, operation = std::move(operation)]() mutable {
            result->emplace(operation());
        };
        co_await run(pool, host, std::move(work));
        co_return std::move(**result);
    }

    QCoro::Task<> run(QThreadPool *pool, WindowHost host, std::function<void()> work);

    QThreadPool m_pool;
    std::map<WindowHost, std::unique_ptr<QThreadPool>> m_openPools;
};
