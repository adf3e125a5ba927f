#pragma once
// Answers the platform's question whether the application may end now.
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

class AppStore;

class QuitGuard : public QObject {
    Q_OBJECT
public:
    // Set when a main window is first shown; until then there is nothing to lose.
    QPointer<AppStore> store;

    // True when there is no store yet. Otherwise asks first whether running background jobs may be
    // stopped ("Keep Working" ends the question there), then leaves it to the store's canQuit() (which
    // asks only when saving fails). Each question comes at most once per call.
    bool mayQuit();

    // The question about the jobs in store's table, as (message, informative text):
    // "Quit and stop 2 background jobs?", "Dev server and Watcher will be stopped."; none without jobs.
    static std::optional<std::pair<QString, QString>> jobsQuestion(AppStore &store);
};
