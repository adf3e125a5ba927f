#include "windows/WindowAutomation.h"

#include "windows/SessionError.h"

#include <QCoroFuture>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace {

constexpr qsizetype shownDetailLength = 200;

// The first `count` user-perceived characters, so a cut never splits a surrogate pair or an
// accented letter from its mark.
QString leadingCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

} // namespace

WindowAutomation::WindowAutomation()
{
    m_pool.setMaxThreadCount(1);
    // The worker waits for work instead of being torn down between calls that come in bursts.
    m_pool.setExpiryTimeout(-1);
    for (const WindowHost host : WindowHosts::allCases()) {
        auto pool = std::make_unique<QThreadPool>();
        pool->setMaxThreadCount(1);
        m_openPools.emplace(host, std::move(pool));
    }
}

WindowAutomation::~WindowAutomation()
{
    for (auto &[host, pool] : m_openPools)
        pool->waitForDone();
    m_pool.waitForDone();
}

WindowAutomation &WindowAutomation::shared()
{
    static WindowAutomation instance;
    return instance;
}

SessionError WindowAutomation::sessionError(WindowHost host, const HostFailure &failure)
{
    if (failure.kind() == HostFailure::Kind::refused)
        return SessionError::permission(WindowHosts::displayName(host));
    return SessionError::message(WindowHosts::displayName(host) +
                                 QStringLiteral(" could not complete the window request. ") +
                                 leadingCharacters(failure.detail().trimmed(), shownDetailLength));
}

QCoro::Task<> WindowAutomation::run(QThreadPool *pool, WindowHost host, std::function<void()> work)
{
    // Exceptions are carried back by hand: a QFuture only transports QException subclasses.
    // Started outside the co_await expression: g++ 12 destroys a temporary lambda with captures
    // there twice.
    QFuture<std::exception_ptr> running = QtConcurrent::run(pool, [work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
            return {};
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr error = co_await running;
    if (!error)
        co_return;
    try {
        std::rethrow_exception(error);
    } catch (const HostFailure &failure) {
        throw sessionError(host, failure);
    }
}
