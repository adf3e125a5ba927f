#pragma once
// The settings window: General, Restore, Updates, Privacy and About behind a strip of symbol tabs.
// Every switch writes its setting into the store at once and shows what the store holds; About
// shows what Corvane found on this desktop, read again each time the tab is shown.
#include "ui/main/DesktopFacts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppStore;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class ToggleSwitch;
class UpdateService;

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 590;
    static constexpr int windowHeight = 410;

    // updater: the update service whose state the Updates tab shows; when null, the store's.
    explicit SettingsWindow(AppStore *store, UpdateService *updater = nullptr, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    ToggleSwitch *showInTraySwitch() const { return m_showInTray; }
    ToggleSwitch *clipboardCaptureSwitch() const { return m_clipboardCapture; }
    ToggleSwitch *confirmCommandsSwitch() const { return m_confirmCommands; }
    ToggleSwitch *restoreFoldersSwitch() const { return m_restoreFolders; }
    ToggleSwitch *restoreLinksSwitch() const { return m_restoreLinks; }
    ToggleSwitch *restoreDocumentsSwitch() const { return m_restoreDocuments; }
    QLabel *installedVersionLabel() const { return m_installedVersion; }
    QLabel *updateErrorLabel() const { return m_updateError; }
    QPushButton *checkForUpdatesButton() const { return m_checkForUpdates; }
    QWidget *aboutTab() const { return m_aboutTab; }
    QPushButton *copyFactsButton() const { return m_copyFacts; }

    // Where the About tab's facts come from; the running desktop and the store when not set.
    using FactsSource = std::function<QList<DesktopFacts::Fact>()>;
    void setFactsSource(FactsSource source);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The four pages, behind a tab bar that stays hidden: the strip above them switches pages.
    void buildTabs();
    QWidget *makeTabStrip();
    void buildLayout(QWidget *strip);
    // The switches write into the store; the store's changes come back through refresh().
    void connectStore();
    QWidget *makeGeneralTab();
    QWidget *makeRestoreTab();
    QWidget *makeUpdatesTab();
    QWidget *makePrivacyTab();
    QWidget *makeAboutTab();
    void refresh();
    // Reads the facts again and shows them; only while the About tab is the one shown.
    void refreshAbout();
    void refreshUpdates();

    QPointer<AppStore> m_store;
    QPointer<UpdateService> m_updater;
    QTabWidget *m_tabs = nullptr;
    ToggleSwitch *m_showInTray = nullptr;
    ToggleSwitch *m_clipboardCapture = nullptr;
    ToggleSwitch *m_confirmCommands = nullptr;
    ToggleSwitch *m_restoreFolders = nullptr;
    ToggleSwitch *m_restoreLinks = nullptr;
    ToggleSwitch *m_restoreDocuments = nullptr;
    QLabel *m_installedVersion = nullptr;
    QLabel *m_updateError = nullptr;
    QPushButton *m_checkForUpdates = nullptr;
    QWidget *m_aboutTab = nullptr;
    QVBoxLayout *m_factsColumn = nullptr;
    QPointer<QWidget> m_factsGroup;
    QPushButton *m_copyFacts = nullptr;
    FactsSource m_factsSource;
    QStringList m_factLines;
};
