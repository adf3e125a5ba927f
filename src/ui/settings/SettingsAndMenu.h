#pragma once
// The three small surfaces around the main window: the settings window, the sheet that edits the
// selected project's identity, and the tray companion with its compact project panel. None of them
// keeps state of its own: they read the store, write every change into it at once and follow its
// signals.
#include <QAbstractButton>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

struct Project;
class AppStore;
class UpdateService;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSystemTrayIcon;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class SymbolTile;

// An on/off switch drawn as a sliding knob in a pill; checkable, toggles on click and Space.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 590;
    static constexpr int windowHeight = 410;

    // updater: the update service whose state the Updates tab shows; when null, the store's.
    explicit SettingsWindow(AppStore *store, UpdateService *updater = nullptr, QWidget *parent = nullptr);

    QTabWidget *tabs() const { return m_tabs; }
    ToggleSwitch *showMenuBarSwitch() const { return m_showMenuBar; }
    ToggleSwitch *clipboardCaptureSwitch() const { return m_clipboardCapture; }
    ToggleSwitch *confirmCommandsSwitch() const { return m_confirmCommands; }
    ToggleSwitch *restoreFoldersSwitch() const { return m_restoreFolders; }
    ToggleSwitch *restoreLinksSwitch() const { return m_restoreLinks; }
    ToggleSwitch *restoreDocumentsSwitch() const { return m_restoreDocuments; }
    QLabel *installedVersionLabel() const { return m_installedVersion; }
    QLabel *updateErrorLabel() const { return m_updateError; }
    QPushButton *checkForUpdatesButton() const { return m_checkForUpdates; }

private:
    QWidget *makeGeneralTab();
    QWidget *makeRestoreTab();
    QWidget *makeUpdatesTab();
    QWidget *makePrivacyTab();
    void refresh();
    void refreshUpdates();

    QPointer<AppStore> m_store;
    QPointer<UpdateService> m_updater;
    QTabWidget *m_tabs = nullptr;
    ToggleSwitch *m_showMenuBar = nullptr;
    ToggleSwitch *m_clipboardCapture = nullptr;
    ToggleSwitch *m_confirmCommands = nullptr;
    ToggleSwitch *m_restoreFolders = nullptr;
    ToggleSwitch *m_restoreLinks = nullptr;
    ToggleSwitch *m_restoreDocuments = nullptr;
    QLabel *m_installedVersion = nullptr;
    QLabel *m_updateError = nullptr;
    QPushButton *m_checkForUpdates = nullptr;
};

// Edits the selected project in place: every keystroke and every press goes straight into the
// store. There is no cancel; closing keeps what was typed.
class ProjectEditorSheet : public QDialog {
    Q_OBJECT
public:
    // The symbols offered for a project, in the order shown.
    static QStringList symbols();

    ProjectEditorSheet(AppStore *store, QWidget *parent);

    // Null while no project is selected (the editing column is absent then).
    QLineEdit *nameField() const;
    QLineEdit *subtitleField() const;
    SymbolTile *symbolTile() const;
    // One per accent, in enumeration order.
    QList<QAbstractButton *> accentButtons() const;
    // One per entry of symbols(), in that order.
    QList<QAbstractButton *> symbolButtons() const;
    QToolButton *closeButton() const { return m_close; }
    QPushButton *doneButton() const { return m_done; }

private:
    void rebuildColumn();
    void refresh();
    // The project being edited, when it is still selected and still exists.
    bool editSelected(const std::function<void(Project &)> &change);

    QPointer<AppStore> m_store;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QUuid m_columnProject;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_subtitle = nullptr;
    SymbolTile *m_tile = nullptr;
    QList<QAbstractButton *> m_accentButtons;
    QList<QAbstractButton *> m_symbolButtons;
    QToolButton *m_close = nullptr;
    QPushButton *m_done = nullptr;
};

// One project in the companion's list: tile, name and subtitle, and a round resume/pause button.
class CompanionProjectRow : public QWidget {
    Q_OBJECT
public:
    CompanionProjectRow(AppStore *store, const QUuid &projectID, QWidget *parent = nullptr);

    QUuid projectID() const { return m_projectID; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QToolButton *actionButton() const { return m_action; }
    void refresh();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void act();

    QPointer<AppStore> m_store;
    QUuid m_projectID;
    SymbolTile *m_tile = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_subtitle = nullptr;
    QToolButton *m_action = nullptr;
    bool m_hovered = false;
};

// The tray icon and the compact panel it opens. Without a system tray the shell offers the panel
// from its own menu through showPanel().
class MenuBarCompanion : public QObject {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 390;
    static constexpr int maximumListedProjects = 6;

    explicit MenuBarCompanion(AppStore *store, QObject *parent = nullptr);
    ~MenuBarCompanion() override;

    QWidget *panel();
    void showPanel();
    bool trayAvailable() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    // The rows currently listed, top to bottom.
    std::vector<CompanionProjectRow *> projectRows() const;
    QPushButton *captureClipboardButton() const { return m_capture; }
    QToolButton *quitButton() const { return m_quit; }
    QToolButton *settingsButton() const { return m_settings; }

signals:
    void quitRequested();
    // The gear was pressed. When nothing listens, the companion opens a settings window of its own.
    void settingsRequested();

private:
    void buildPanel();
    void refreshList();
    void openSettings();

    QPointer<AppStore> m_store;
    QSystemTrayIcon *m_tray = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_capture = nullptr;
    QToolButton *m_quit = nullptr;
    QToolButton *m_settings = nullptr;
    QPointer<SettingsWindow> m_ownSettings;
};
