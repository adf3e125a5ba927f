#pragma once
// The main window's content: the library notice bar across the top, the sidebar and the detail
// column side by side, the empty state when nothing is selected, and the toast over the detail.
// Everything shown is read from the store and follows its signals.
#include "model/ProjectRecords.h"
#include "store/AppStore.h"

#include <QColor>
#include <QEasingCurve>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

class ProjectDetailView;
class QLabel;
class QParallelAnimationGroup;
class QSplitter;
class QStackedWidget;
class SidebarView;

// The accent of a project as a colour.
QColor accentColor(AccentColor accent);

// A quiet secondary button: a light rounded fill with a hairline border, an optional symbol and
// an optional text. Used where a desktop style's own button would look heavier than its neighbours.
class BorderedButton : public QPushButton {
    Q_OBJECT
public:
    explicit BorderedButton(const QString &text, const QString &symbol = {}, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// Spring-like motion for property animations: a curve that follows a damped spring released from
// rest, and the time it needs to settle.
namespace Motion {
// response: the spring's period in seconds; dampingFraction 1 is critically damped. Only the
// springs the screens use are available: (0.5, 0.85) and (0.5, 1.0).
QEasingCurve spring(double dampingFraction);
int springDurationMs();
} // namespace Motion

// A capsule with a symbol and a short text. It paints its own shadow and fades as it moves, so
// the animation can drive both with plain properties.
class ToastView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal opacity READ opacity WRITE setOpacity)
public:
    static constexpr int horizontalPadding = 18;
    static constexpr int verticalPadding = 11;
    static constexpr int shadowRadius = 18;
    static constexpr int shadowOffset = 8;
    static constexpr int bottomSpace = 22;
    // Room around the capsule for its shadow, which sits lower than the capsule.
    static constexpr int topMargin = shadowRadius - shadowOffset;
    static constexpr int bottomMargin = shadowRadius + 2 * shadowOffset;

    explicit ToastView(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QString symbol() const { return m_symbol; }
    void setMessage(const QString &text, const QString &symbol);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF capsuleRect() const;

    QString m_text;
    QString m_symbol;
    qreal m_opacity = 1;
};

// Shown across the top while the library needs attention; its buttons depend on whether the
// library is unavailable or only failing to save.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int padding = 12;

    explicit NoticeBar(AppStore *store, QWidget *parent = nullptr);

    QLabel *messageLabel() const { return m_message; }
    QPushButton *retryOpeningButton() const { return m_retryOpening; }
    QPushButton *retrySaveButton() const { return m_retrySave; }
    QPushButton *saveCopyButton() const { return m_saveCopy; }
    QPushButton *showFolderButton() const { return m_showFolder; }

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<AppStore> m_store;
    QLabel *m_message;
    QPushButton *m_retryOpening;
    QPushButton *m_retrySave;
    QPushButton *m_saveCopy;
    QPushButton *m_showFolder;
};

class RootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int sidebarMinimumWidth = 240;
    static constexpr int sidebarIdealWidth = 256;
    static constexpr int sidebarMaximumWidth = 330;
    static constexpr int toastLifetimeMs = 2000;

    explicit RootView(AppStore *store, QWidget *parent = nullptr);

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

    // Asks "Delete this project?" about the selected project; deletes it only on "Delete", and only
    // while it is still the selected one.
    void confirmDeleteSelectedProject();
    void showProjectEditor();

signals:
    void settingsRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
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
    QWidget *m_empty;
    ToastView *m_toast;
    QParallelAnimationGroup *m_toastAnimation = nullptr;
    bool m_toastShown = false;

    // The toast the running timer was started for.
    std::optional<ToastMessage> m_timedToast;
    QTimer m_toastTimer;

    QPointer<QMessageBox> m_deleteConfirmation;
    QPointer<QWidget> m_editor;
};
