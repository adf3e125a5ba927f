#pragma once
// Answers the platform's question whether the application may end now.
#include <QObject>
#include <QPointer>

class AppStore;

class QuitGuard : public QObject {
    Q_OBJECT
public:
    // Set when a main window is first shown; until then there is nothing to lose.
    QPointer<AppStore> store;

    // True when there is no store yet, else whatever the store's canQuit() decides (which asks
    // the user only when saving fails).
    bool applicationShouldTerminate();
};
