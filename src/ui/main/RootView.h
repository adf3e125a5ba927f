#pragma once
// The main window's content: the library notice bar across the top, the sidebar and the detail
// column side by side, the empty state when nothing is selected, and the toast over the detail.
// Everything shown is read from the store and follows its signals.
#include "store/AppStore.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class NoticeBar;
class ProjectDetailView;
class QParallelAnimationGroup;
class QSplitter;
class QStackedWidget;
class SidebarView;
class ToastView;

class SessionController;
class ShelfLearning;
class QuickPanel;

class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimumWidth = 240;
    static constexpr int sidebarIdealWidth = 256;
    static constexpr int sidebarMaximumWidth = 330;
    static constexpr int toastLifetimeMs = 2000;

    RootView(AppStore *store, SessionController *session, QWidget *parent = nullptr);

    AppStore *store() const { return m_store; }
    NoticeBar *noticeBar() const { return m_notice; }
    QSplitter *splitView() const { return m_split; }
    SidebarView *sidebar() const { return m_sidebar; }
    ProjectDetailView *detail() const { return m_detail; }
    QWidget *emptyState() const { return m_empty; }
    ToastView *toastView() const { return m_toast; }
    // The delete confirmation while it is open.
    QMessageBox *deleteConfirmation() const { return m_deleteConfirmation; }
    // The project editor while it is open.
    QWidget *projectEditor() const { return m_editor; }
    // The find-again sheet while it is open.
    QWidget *findAgainSheet() const { return m_findAgain; }

    // Asks "Delete this project?" about the selected project; deletes it only on "Delete", and only
    // while it is still the selected one.
    void confirmDeleteSelectedProject();
    void showProjectEditor();
    void showFindAgain();
    // Where the overview's suggestion card switches learning, scans and takes suggestions.
    void setLearning(ShelfLearning *learning);
    // Where the capture review and the break-or-return action are opened.
    void setQuickPanel(QuickPanel *panel);

signals:
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The detail and the empty state share one column, which also carries the toast.
    void buildDetailColumn();
    void buildSplitView();
    void setUpToast();
    void connectViews();
    void connectStore();
    void refreshLibraryState();
    void refreshDetail();
    void toastChanged();
    void expireToast();
    void placeToast();
    void animateToast(bool in);

    QPointer<AppStore> m_store;
    NoticeBar *m_notice;
    QSplitter *m_split;
    SidebarView *m_sidebar;
    QWidget *m_detailColumn;
    QStackedWidget *m_detailStack;
    ProjectDetailView *m_detail;
    QPointer<QuickPanel> m_quickPanel;
    QWidget *m_empty;
    ToastView *m_toast;
    QParallelAnimationGroup *m_toastAnimation = nullptr;
    bool m_toastShown = false;

    // The toast the running timer was started for.
    std::optional<ToastMessage> m_timedToast;
    QTimer m_toastTimer;

    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QWidget> m_editor;
    QPointer<QWidget> m_findAgain;
    QPointer<SessionController> m_session;
};
