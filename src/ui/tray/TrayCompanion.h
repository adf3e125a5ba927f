#pragma once
// The tray icon and the compact panel it opens; the icon's menu opens a main window or quits.
// Without a system tray the shell offers the panel from its own menu through showPanel().
#include <QObject>
#include <QPointer>

#include <vector>

class AppStore;
class SessionController;
class CompanionProjectRow;
class QHBoxLayout;
class QPalette;
class QPushButton;
class QLabel;
class QMenu;
class QuickPanel;
class QSystemTrayIcon;
class QToolButton;
class QVBoxLayout;
class QWidget;
class SettingsWindow;

class TrayCompanion : public QObject {
    Q_OBJECT
public:
    static constexpr int panelWidth = 340;
    static constexpr int panelHeight = 390;
    static constexpr int maximumListedProjects = 6;

    TrayCompanion(AppStore *store, SessionController *session, QObject *parent = nullptr);
    ~TrayCompanion() override;

    QWidget *panel();
    void showPanel();
    bool trayAvailable() const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }

    // The rows currently listed, top to bottom.
    std::vector<CompanionProjectRow *> projectRows() const;
    QPushButton *captureClipboardButton() const { return m_capture; }
    // "I’ll be right back…" or "Return to {name}", and its Ctrl+Alt+B hint.
    QPushButton *breakButton() const { return m_break; }
    QLabel *breakHint() const { return m_breakHint; }
    // The break button's action; without one the button stays disabled.
    void setQuickPanel(QuickPanel *panel);
    QToolButton *quitButton() const { return m_quit; }
    // The tray icon's menu: "Open Corvane", then "Quit Corvane". Built with or without a tray.
    QMenu *trayMenu() const { return m_trayMenu; }
    QToolButton *settingsButton() const { return m_settings; }

signals:
    void quitRequested();
    // A main window is wanted in front (there may be none open).
    void windowRequested();
    // The gear was pressed. When nothing listens, the companion opens a settings window of its own.
    void settingsRequested();

private:
    void createTrayIcon();
    void buildPanel();
    void buildTrayMenu();
    QHBoxLayout *makeHeading(const QPalette &palette);
    QWidget *makeBreakRow(const QPalette &palette);
    void refreshBreak();
    QWidget *makeProjectList();
    QHBoxLayout *makeFooter(const QPalette &palette);
    // The panel's buttons act on the store; the store's changes update the list.
    void connectPanel();
    void refreshList();
    void openSettings();

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    QSystemTrayIcon *m_tray = nullptr;
    QWidget *m_panel = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPushButton *m_capture = nullptr;
    QPushButton *m_break = nullptr;
    QLabel *m_breakHint = nullptr;
    QPointer<QuickPanel> m_quickPanel;
    QToolButton *m_quit = nullptr;
    QToolButton *m_settings = nullptr;
    QMenu *m_trayMenu = nullptr;
    QPointer<SettingsWindow> m_ownSettings;
};
