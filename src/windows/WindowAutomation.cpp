#include "windows/WindowAutomation.h"

#include "windows/WindowSessions.h"

#include <QCoroFuture>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <variant>

namespace {

// A denial forwarded from a script runner's own output carries the system's code for an
// event the user has not permitted.
constexpr QLatin1StringView deniedCode("-1743");
constexpr qsizetype shownOutputLength = 200;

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

using Outcome = std::variant<HostReply, std::exception_ptr>;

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

QString WindowAutomation::outputText(const QByteArray &output)
{
    return QString::fromUtf8(output).trimmed();
}

QString WindowAutomation::reading(WindowHost host, const HostReply &reply)
{
    const QString output = outputText(reply.output);
    switch (reply.status) {
    case HostReply::Status::ok:
        return output;
    case HostReply::Status::refused:
        throw SessionError::permission(WindowHosts::displayName(host));
    case HostReply::Status::failed:
        break;
    }
    if (output.contains(deniedCode))
        throw SessionError::permission(WindowHosts::displayName(host));
    throw SessionError::message(WindowHosts::displayName(host) + QStringLiteral(" could not complete the window request. ")
                                + leadingCharacters(output, shownOutputLength));
}

QCoro::Task<QString> WindowAutomation::call(WindowHost host, std::function<HostReply()> operation)
{
    return run(&m_pool, host, std::move(operation));
}

QCoro::Task<QString> WindowAutomation::open(WindowHost host, std::function<HostReply()> operation)
{
    return run(m_openPools.at(host).get(), host, std::move(operation));
}

QCoro::Task<QString> WindowAutomation::run(QThreadPool *pool, WindowHost host, std::function<HostReply()> operation)
{
    // Exceptions are carried back by hand: a QFuture only transports QException subclasses.
    // Started outside the co_await expression: g++ 12 destroys a temporary lambda with captures
    // there twice.
    QFuture<Outcome> running = QtConcurrent::run(pool, [operation = std::move(operation)]() -> Outcome {
        try {
            return operation();
        } catch (...) {
            return std::current_exception();
        }
    });
    const Outcome outcome = co_await running;
    if (const auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    co_return reading(host, std::get<HostReply>(outcome));
}
