#pragma once
// A host program that answers from a queue: tests say what each open and adjust answers, read
// back the arguments they were sent, and set whether the host runs and since when.
#include "windows/HostAdapter.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <optional>

class FakeHostAdapter : public HostAdapter {
    // Operations run on the automation worker while the test reads from the main thread.
    template <typename F> auto locked(F f) const -> decltype(f())
    {
        QMutexLocker lock(&m_mutex);
        return f();
    }

public:
    explicit FakeHostAdapter(std::optional<Timestamp> start = 700000000.5) : m_start(start) {}

    // Answers for the next calls, in order. A call with nothing queued fails, so a test that
    // did not expect a host operation sees an error.
    void queueOpen(HostReply reply)
    {
        locked([&] { m_openReplies.push_back(std::move(reply)); });
    }
    void queueOpen(const char *output) { queueOpen(HostReply::answer(output)); }
    void queueAdjust(HostReply reply)
    {
        locked([&] { m_adjustReplies.push_back(std::move(reply)); });
    }
    void queueAdjust(const char *output) { queueAdjust(HostReply::answer(output)); }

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

    HostReply open(const QStringList &arguments) override
    {
        return locked([&] {
            m_openCalls.append(arguments);
            return next(m_openReplies);
        });
    }
    HostReply adjust(const AdjustRequest &request) override
    {
        return locked([&] {
            m_adjustCalls.append(request);
            return next(m_adjustReplies);
        });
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
    static HostReply next(std::deque<HostReply> &replies)
    {
        if (replies.empty())
            return HostReply::failure("fake host: no answer queued");
        HostReply reply = std::move(replies.front());
        replies.pop_front();
        return reply;
    }

    mutable QMutex m_mutex;
    std::optional<Timestamp> m_start;
    std::map<QString, WindowOwner> m_owners;
    std::deque<HostReply> m_openReplies;
    std::deque<HostReply> m_adjustReplies;
    QList<QStringList> m_openCalls;
    QList<AdjustRequest> m_adjustCalls;
};
