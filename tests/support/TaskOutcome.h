#pragma once
// How a task ended: its value or its exception. finish() runs a task to its end in a nested event
// loop (QCoro::waitFor alone never returns when the task throws); launch() lets it run on while
// the test goes on and fills the outcome in when it ends.
#include "base/Errors.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

template <typename T> struct TaskOutcome {
    // What a task of nothing answers: std::monostate.
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    bool finished = false;
    std::optional<Value> value;
    std::exception_ptr error;

    // A copy of the exception as E; none when the task succeeded or threw something else.
    template <typename E> std::optional<E> errorAs() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E &e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

    // The text a user would read for the failure; none when the task succeeded. Anything but a
    // UserFacingError is named as unexpected, so a check for "no failure" still sees it.
    std::optional<QString> failure() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const UserFacingError &e) {
            return e.description();
        } catch (const std::exception &e) {
            return QStringLiteral("unexpected exception: ") + QString::fromLocal8Bit(e.what());
        } catch (...) {
            return QStringLiteral("unexpected exception");
        }
    }
};

template <typename T> QCoro::Task<> recordOutcome(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->value.emplace();
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
}

// Starts watching a task that is already running; the outcome stays unfinished until it ends.
template <typename T> std::shared_ptr<TaskOutcome<T>> launch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    recordOutcome(std::move(task), outcome);
    return outcome;
}

template <typename T> QCoro::Task<TaskOutcome<T>> catchingOutcome(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    co_await recordOutcome(std::move(task), outcome);
    co_return *outcome;
}

template <typename T> TaskOutcome<T> finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(catchingOutcome(std::move(task)));
}
