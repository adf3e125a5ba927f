#pragma once
// Runs a task to its end in a nested event loop and keeps its value or its exception.
// (QCoro::waitFor alone never returns when the task throws.)
#include <QCoroTask>
#include <exception>
#include <optional>

template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;

    // A copy of the exception as E; none when the task succeeded or threw something else.
    template <typename E>
    std::optional<E> errorAs() const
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
};

template <typename T>
QCoro::Task<TaskOutcome<T>> catchingOutcome(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

template <typename T>
TaskOutcome<T> finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(catchingOutcome(std::move(task)));
}
