#pragma once
// The update service: decides once per run whether this build can receive updates, starts the
// framework's updater when it can, and otherwise remembers why not for the settings window and the
// "Check for Updates…" command.
#include "updates/UpdateFramework.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class UpdateService : public QObject {
    Q_OBJECT
public:
    // The build's update entries; an absent entry is nullopt (an empty string is still an entry).
    struct Configuration {
        std::optional<QString> feed;
        std::optional<QString> publicKey;

        // From the generated bundle information, where an unset cache variable is an empty string.
        static Configuration fromBundle();
    };

    // Shows a modal alert with a message and an informative text and a single default button.
    using AlertPresenter = std::function<void(const QString &message, const QString &informativeText)>;

    UpdateService(Configuration configuration, std::unique_ptr<UpdateFramework> framework, AlertPresenter presentAlert,
                  QObject *parent = nullptr);
    ~UpdateService() override;

    static QString noFeedText();
    static QString couldNotStartText();
    static QString unavailableTitle();

    const std::optional<QString> &updateError() const { return m_updateError; }
    // The started updater; null until (and unless) the framework started.
    UpdateFramework *updater() const { return m_updater.get(); }

    // Called once at application start; a second call changes nothing.
    void startUpdater();
    void checkForUpdates();

signals:
    void updateErrorChanged();

private:
    void setUpdateError(std::optional<QString> error);

    Configuration m_configuration;
    std::unique_ptr<UpdateFramework> m_framework; // created, not yet started
    std::unique_ptr<UpdateFramework> m_updater;   // started
    AlertPresenter m_presentAlert;
    std::optional<QString> m_updateError;
    bool m_started = false;
};
