#pragma once
// A host program that answers from a queue: tests say what each open and adjust answers (or how
// it fails), read back the arguments they were sent, and set whether the host runs and since when.
#include "windows/HostAdapter.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <deque>
#include <map>
#include <optional>
#include <variant>

class FakeHostAdapter : public HostAdapter {
    // Operations run on the automation worker while the test reads from the main thread.
    template <typename F> auto locked(F f) const -> decltype(f())
    {
        QMutexLocker lock(&m_mutex);
        return f();
    }

public:
    // What one operation answers, or the failure it throws.
    using OpenReply = std::variant<OpenedWindow, HostFailure>;
    using AdjustReply = std::variant<SessionWindows::Change, HostFailure>;

    explicit FakeHostAdapter(std::optional<Timestamp> start = 700000000.5) : m_start(start) {}

    // Answers for the next calls, in order. A call with nothing queued fails, so a test that
    // did not expect a host operation sees an error.
    void queueOpen(OpenReply reply)
    {
        locked([&] { m_openReplies.push_back(std::move(reply)); });
    }
    // A new window with this id (and, for a terminal, this tty).
    void queueOpen(const QString &window, const QString &terminal = {})
    {
        queueOpen(OpenedWindow(WindowIdentity{window, terminal}));
    }
    void queueAdjust(AdjustReply reply)
    {
        locked([&] { m_adjustReplies.push_back(std::move(reply)); });
    }

    // None: the host is not running.
    void setProcessStart(std::optional<Timestamp> start)
    {
        locked([&] { m_start = start; });
    }

    // The process that owns a window id from now on; none: the window is gone.
    void setWindowOwner(const QString &window, std::optional<WindowOwner> owner)
    {
        locked([&] {
            if (owner)
                m_owners[window] = *owner;
            else
                m_owners.erase(window);
        });
    }

    QList<QStringList> openCalls() const
    {
        return locked([&] { return m_openCalls; });
    }
    QList<AdjustRequest> adjustCalls() const
    {
        return locked([&] { return m_adjustCalls; });
    }

    OpenedWindow open(const QStringList &arguments) override
    {
        const OpenReply reply = locked([&] {
            m_openCalls.append(arguments);
            return next(m_openReplies);
        });
        return answered(reply);
    }
    SessionWindows::Change adjust(const AdjustRequest &request) override
    {
        const AdjustReply reply = locked([&] {
            m_adjustCalls.append(request);
            return next(m_adjustReplies);
        });
        return answered(reply);
    }
    bool isRunning() const override
    {
        return locked([&] { return m_start.has_value(); });
    }
    std::optional<Timestamp> processStart() const override
    {
        return locked([&] { return m_start; });
    }
    std::optional<WindowOwner> windowOwner(const QString &window) const override
    {
        return locked([&]() -> std::optional<WindowOwner> {
            const auto found = m_owners.find(window);
            return found == m_owners.end() ? std::nullopt : std::optional(found->second);
        });
    }

private:
    template <typename Reply> static Reply next(std::deque<Reply> &replies)
    {
        if (replies.empty())
            return HostFailure::failed(QStringLiteral("fake host: no answer queued"));
        Reply reply = std::move(replies.front());
        replies.pop_front();
        return reply;
    }
    template <typename Answer> static Answer answered(const std::variant<Answer, HostFailure> &reply)
    {
        if (const auto *failure = std::get_if<HostFailure>(&reply))
            throw *failure;
        return std::get<Answer>(reply);
    }

    mutable QMutex m_mutex;
    std::optional<Timestamp> m_start;
    std::map<QString, WindowOwner> m_owners;
    std::deque<OpenReply> m_openReplies;
    std::deque<AdjustReply> m_adjustReplies;
    QList<QStringList> m_openCalls;
    QList<AdjustRequest> m_adjustCalls;
};
