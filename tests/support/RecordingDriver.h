#pragma once
// A window driver that answers from a script and remembers every request, standing in for the
// host programs. Without a script entry an open gets a new managed window (none for documents,
// which are never managed) and an adjust answers "changed".
#include "support/AnswerGate.h"
#include "windows/SessionError.h"
#include "windows/SessionWindowDriving.h"

#include <QCoroTimer>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>

class RecordingDriver : public SessionWindowDriving {
public:
    struct Adjustment {
        ManagedWindow window;
        WindowChange change = WindowChange::inspect;
    };

    // Script, by item id for opens and by window identifier for adjusts.
    std::map<QUuid, QString> openFailures; // fails with SessionError::message(text)
    std::set<QUuid> unmanaged;             // opened, but no window to manage
    std::map<QString, SessionWindows::Change> answers;
    std::map<QString, QString> adjustFailures; // fails with SessionError::message(text)
    // Runs inside an adjust, before it answers.
    std::function<void(const ManagedWindow &)> duringAdjust;
    // Each request first waits this long on a timer, as a real host would make the caller wait.
    std::chrono::milliseconds delay{0};
    // An open of an item whose id (QUuid::toString()) is held waits until it is released.
    AnswerGate openGate;
    Timestamp launch = 500;

    // What was asked, in order: opens as they started and as they answered.
    QList<RestoreAction> startedOpens;
    QList<RestoreAction> opened;
    QList<Adjustment> adjusted;

    QStringList openedTitles() const
    {
        QStringList titles;
        for (const RestoreAction &action : opened)
            titles.append(action.title());
        return titles;
    }
    QStringList startedTitles() const
    {
        QStringList titles;
        for (const RestoreAction &action : startedOpens)
            titles.append(action.title());
        return titles;
    }
    QStringList adjustedIdentifiers() const
    {
        QStringList identifiers;
        for (const Adjustment &adjustment : adjusted)
            identifiers.append(adjustment.window.identifier);
        return identifiers;
    }

    QCoro::Task<std::optional<ManagedWindow>> open(RestoreAction action) override
    {
        startedOpens.append(action);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        co_await openGate.waitWhileHeld(action.id().toString());
        opened.append(action);
        if (const auto failure = openFailures.find(action.id()); failure != openFailures.end())
            throw SessionError::message(failure->second);
        if (action.kind() == RestoreAction::Kind::document || unmanaged.contains(action.id()))
            co_return std::nullopt;
        ManagedWindow window;
        window.resource = action.id();
        window.host = hostFor(action.kind());
        window.identifier = QStringLiteral("new-%1").arg(++m_windows);
        window.launch = launch;
        window.parked = false;
        co_return window;
    }

    QCoro::Task<SessionWindows::Change> adjust(ManagedWindow window, WindowChange change) override
    {
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        adjusted.append(Adjustment{window, change});
        if (duringAdjust)
            duringAdjust(window);
        if (const auto failure = adjustFailures.find(window.identifier); failure != adjustFailures.end())
            throw SessionError::message(failure->second);
        const auto answer = answers.find(window.identifier);
        co_return answer == answers.end() ? SessionWindows::Change::changed : answer->second;
    }

    static WindowHost hostFor(RestoreAction::Kind kind)
    {
        switch (kind) {
        case RestoreAction::Kind::folder:
            return WindowHost::fileManager;
        case RestoreAction::Kind::command:
            return WindowHost::terminal;
        case RestoreAction::Kind::link:
        case RestoreAction::Kind::document:
            break;
        }
        return WindowHost::chromium;
    }

private:
    int m_windows = 0;
};
