#pragma once
// An update framework that records what it was asked and can refuse to start with a given text.
// The log outlives the fake, so a test can see that a refused framework was discarded.
#include "base/Errors.h"
#include "updates/UpdateFramework.h"

#include <memory>
#include <optional>

class FakeUpdateFramework final : public UpdateFramework {
public:
    struct Log {
        int starts = 0;
        int checks = 0;
        bool destroyed = false;
    };

    explicit FakeUpdateFramework(std::shared_ptr<Log> log, std::optional<QString> startFailure = std::nullopt)
        : m_log(std::move(log)), m_startFailure(std::move(startFailure))
    {
    }
    ~FakeUpdateFramework() override { m_log->destroyed = true; }

    void start() override
    {
        ++m_log->starts;
        if (m_startFailure)
            throw UserFacingError(*m_startFailure);
    }
    void checkForUpdates() override { ++m_log->checks; }

private:
    std::shared_ptr<Log> m_log;
    std::optional<QString> m_startFailure;
};
