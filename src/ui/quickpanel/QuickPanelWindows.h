#pragma once
// The quick panel's window: a small tool window above the others, centred on the screen the
// pointer is on, that takes the keyboard when it appears and stays when Corvane loses focus. One
// at a time; a new screen replaces the old window.
#include "ports/QuickPanelPresenter.h"
#include "ui/quickpanel/BreakPromptView.h"
#include "ui/quickpanel/CaptureReviewView.h"
#include "ui/quickpanel/ReturnView.h"

#include <QObject>
#include <QPointer>

#include <functional>

class AppStore;
class SessionController;

class QuickPanelWindows final : public QObject, public QuickPanelPresenter {
    Q_OBJECT
public:
    // Brings a shown window to the front with keyboard focus; the default asks Qt to.
    using Activator = std::function<void(QWidget *window)>;

    QuickPanelWindows(AppStore *store, SessionController *session, CaptureReviewView::ContextReader reader,
                      Activator activate = {}, QObject *parent = nullptr);
    ~QuickPanelWindows() override;

    void showReturn(QUuid projectID) override;
    void showBreakPrompt(const Project &project) override;
    void showCaptureReview() override;
    std::optional<Screen> visibleScreen() const override;
    void bringForward() override;
    void dismiss() override;

    // The window and its screen, while there is one.
    QWidget *window() const { return m_window; }
    QuickPanelScreen *screen() const { return m_screen; }

private:
    void present(QuickPanelScreen *screen, Screen kind);

    QPointer<AppStore> m_store;
    QPointer<SessionController> m_session;
    CaptureReviewView::ContextReader m_reader;
    Activator m_activate;
    QPointer<QWidget> m_window;
    QPointer<QuickPanelScreen> m_screen;
    Screen m_kind = Screen::breakPrompt;
};
