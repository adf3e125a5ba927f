/*
 * Builds the main window's content and keeps it in step with the store. The constructor creates
 * each child, stacks the notice bar above the splitter, and connects the child views and the
 * store's signals to this view's handlers. It then runs each refresh once, so the first frame
 * already matches the store. The toast floats over the detail column, moves in and out through one
 * reusable animation group, and a single-shot timer clears it from the store. The delete
 * confirmation, project editor and find-again sheet are window-modal, and a QPointer to each keeps
 * it to one copy at a time.
 */
#include "ui/main/RootView.h"
#include "history/DocumentHistory.h"
#include "jobs/JobNotices.h"
#include "session/QuickPanel.h"
#include "session/SessionController.h"
#include "ui/history/FindAgainView.h"

#include "ui/main/NoticeBar.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/SidebarView.h"
#include "ui/main/ToastView.h"
#include "ui/settings/ProjectEditorSheet.h"
#include "ui/widgets/AppBackground.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Motion.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/ToneLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The main window's own empty state: wider and more spaced than the shelf's empty panel.
class WorkspaceEmptyState final : public QWidget {
public:
    static constexpr int spacing = 16;
    static constexpr int messageWidth = 420;
    static constexpr int symbolSize = 46;

    explicit WorkspaceEmptyState(QWidget *parent) : QWidget(parent)
    {
        // Kept as a member so connectViews can reach the button through actionButton().
        m_makeShelf = DesignSystem::prominentButton(QStringLiteral("Make a shelf from what’s open"));
        m_makeShelf->setObjectName(QStringLiteral("emptyAction"));
        auto *symbol = new QLabel;
        symbol->setObjectName(QStringLiteral("emptySymbol"));
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(SymbolCatalog::pixmap(QStringLiteral("square.stack.3d.up.slash"),
                                                DesignSystem::secondaryColor(palette()), symbolSize,
                                                devicePixelRatioF()));
        auto *title = new QLabel(QStringLiteral("Your projects, ready when you are"));
        title->setObjectName(QStringLiteral("emptyTitle"));
        title->setFont(DesignSystem::font(DesignSystem::TextStyle::title2, QFont::DemiBold));
        title->setAlignment(Qt::AlignCenter);
        auto *message = new ToneLabel(
            QStringLiteral("Create a shelf to collect the files, tabs, commands, and thoughts that belong together."));
        message->setObjectName(QStringLiteral("emptyMessage"));
        message->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setMaximumWidth(messageWidth);
        message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

        // The stretches on both sides keep the wrapped message centred while its width stays at
        // messageWidth or less.
        auto *messageRow = new QHBoxLayout;
        messageRow->setContentsMargins(0, 0, 0, 0);
        messageRow->addStretch();
        messageRow->addWidget(message, 1);
        messageRow->addStretch();

        auto *column = new QVBoxLayout(this);
        column->setSpacing(spacing);
        // Equal stretches above and below centre the whole column vertically.
        column->addStretch(1);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addWidget(title, 0, Qt::AlignHCenter);
        column->addLayout(messageRow);
        column->addWidget(m_makeShelf, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

    QPushButton *actionButton() const { return m_makeShelf; }

private:
    QPushButton *m_makeShelf;
};

} // namespace

// m_empty starts without a parent and is reparented when the detail stack takes it. m_toast is a
// child of the detail column but in no layout, so it overlays the detail instead of taking space.
RootView::RootView(AppStore *store, SessionController *session, QWidget *parent)
    : QWidget(parent), m_store(store), m_notice(new NoticeBar(store)), m_split(new QSplitter(Qt::Horizontal)),
      m_sidebar(new SidebarView(store, session)), m_detailColumn(new AppBackground), m_detailStack(new QStackedWidget),
      m_detail(new ProjectDetailView(store, session)), m_empty(new WorkspaceEmptyState(nullptr)),
      m_toast(new ToastView(m_detailColumn)), m_session(session)
{
    buildDetailColumn();
    buildSplitView();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_notice);
    column->addWidget(m_split, 1);

    setUpToast();
    connectViews();
    connectStore();

    // Each refresh runs once here, so the view matches the store before any signal arrives.
    refreshLibraryState();
    refreshDetail();
    toastChanged();
}

void RootView::buildDetailColumn()
{
    m_detailStack->addWidget(m_detail);
    m_detailStack->addWidget(m_empty);
    auto *detailLayout = new QVBoxLayout(m_detailColumn);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->addWidget(m_detailStack);
    // The filter lets the toast follow the detail column when only that column resizes, such as
    // when the splitter handle is dragged.
    m_detailColumn->installEventFilter(this);
}

void RootView::buildSplitView()
{
    m_sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_sidebar->setMaximumWidth(sidebarMaximumWidth);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_detailColumn);
    // Neither pane can be dragged shut, and only the detail column takes extra width when the
    // window grows.
    m_split->setCollapsible(0, false);
    m_split->setCollapsible(1, false);
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    m_split->setHandleWidth(1);
    // The sidebar's minimum and maximum widths bound whatever share it gets from these sizes.
    m_split->setSizes({sidebarIdealWidth, 100000});
}

void RootView::setUpToast()
{
    m_toast->hide();
    // Single-shot, so each start() clears at most one toast; starting it again restarts the full
    // toastLifetimeMs.
    m_toastTimer.setSingleShot(true);
    m_toastTimer.setInterval(toastLifetimeMs);
    connect(&m_toastTimer, &QTimer::timeout, this, &RootView::expireToast);
}

void RootView::connectViews()
{
    connect(m_sidebar, &SidebarView::settingsRequested, this, &RootView::settingsRequested);
    connect(m_sidebar, &SidebarView::findAgainRequested, this, &RootView::showFindAgain);
    connect(m_sidebar, &SidebarView::deleteRequested, this, &RootView::confirmDeleteSelectedProject);
    connect(m_detail, &ProjectDetailView::deleteRequested, this, &RootView::confirmDeleteSelectedProject);
    connect(m_detail, &ProjectDetailView::editProjectRequested, this, &RootView::showProjectEditor);
    // m_empty is held as a QWidget, so the cast recovers the type built in the constructor. The
    // panel is checked when the button is clicked, because it may be set late or already
    // destroyed.
    connect(static_cast<WorkspaceEmptyState *>(m_empty)->actionButton(), &QPushButton::clicked, this, [this] {
        if (m_quickPanel)
            m_quickPanel->capture();
    });
}

void RootView::connectStore()
{
    connect(m_store, &AppStore::libraryMessageChanged, this, &RootView::refreshLibraryState);
    connect(m_store, &AppStore::libraryUnavailableChanged, this, &RootView::refreshLibraryState);
    // Whether the selection names a project; an edit in place never changes that.
    connect(m_store, &AppStore::projectsReplaced, this, &RootView::refreshDetail);
    connect(m_store, &AppStore::selectedProjectIDChanged, this, &RootView::refreshDetail);
    connect(m_store, &AppStore::toastChanged, this, &RootView::toastChanged);
}

void RootView::refreshLibraryState()
{
    if (!m_store)
        return;
    m_notice->refresh();
    // refresh() runs first so the bar's content is current, and the bar shows only while the store
    // has a library message.
    m_notice->setVisible(m_store->libraryMessage().has_value());
    // The notice bar stays usable: it is how the library gets opened again.
    m_split->setEnabled(!m_store->libraryUnavailable());
}

void RootView::refreshDetail()
{
    if (!m_store)
        return;
    // The cast gives both branches the same type, QWidget *.
    m_detailStack->setCurrentWidget(m_store->selectedProject() ? static_cast<QWidget *>(m_detail) : m_empty);
}

void RootView::toastChanged()
{
    if (!m_store)
        return;
    const std::optional<ToastMessage> toast = m_store->toast();
    // With no toast, the timer stops and the timed toast is forgotten, so a later expiry clears
    // nothing. The exit animation runs only if the toast was on screen.
    if (!toast) {
        m_toastTimer.stop();
        m_timedToast.reset();
        if (m_toastShown)
            animateToast(false);
        return;
    }
    m_toast->setMessage(toast->text, toast->symbol);
    // A toast that replaces a visible one is only placed again, because the new text can change
    // its size.
    if (!m_toastShown)
        animateToast(true);
    else
        placeToast();
    // The same toast posted again keeps the timer it already has.
    if (m_timedToast == toast && m_toastTimer.isActive())
        return;
    // A different toast, or the same one after its timer has run out, gets a fresh toastLifetimeMs
    // (2000 ms).
    m_timedToast = toast;
    m_toastTimer.start();
}

void RootView::expireToast()
{
    // The timed toast is taken out first, so the member is empty whatever the store does next.
    const std::optional<ToastMessage> timed = std::exchange(m_timedToast, std::nullopt);
    // Never clears a different toast that arrived meanwhile.
    if (m_store && timed && m_store->toast() == timed)
        m_store->setToast(std::nullopt);
}

void RootView::placeToast()
{
    // While an animation runs it owns the position; moving the toast now would make it jump.
    if (m_toastAnimation && m_toastAnimation->state() == QAbstractAnimation::Running)
        return;
    const QSize size = m_toast->sizeHint();
    // E.g. an 800×600 column and a 200×40 hint put the toast at x 300, y 560 minus bottomGap.
    const int bottomGap = ToastView::bottomSpace - ToastView::bottomMargin;
    m_toast->setGeometry((m_detailColumn->width() - size.width()) / 2,
                         m_detailColumn->height() - size.height() - bottomGap, size.width(), size.height());
}

void RootView::animateToast(bool in)
{
    // One group is reused. clear() deletes the animations of the last run, so they never pile up.
    if (m_toastAnimation)
        m_toastAnimation->stop();
    else
        m_toastAnimation = new QParallelAnimationGroup(this);
    m_toastAnimation->clear();
    m_toastShown = in;

    const QSize size = m_toast->sizeHint();
    const int bottomGap = ToastView::bottomSpace - ToastView::bottomMargin;
    const QPoint rest((m_detailColumn->width() - size.width()) / 2,
                      m_detailColumn->height() - size.height() - bottomGap);
    // Below is the column's bottom edge, just out of sight.
    const QPoint below(rest.x(), m_detailColumn->height());
    // An entrance starts below the column, fully transparent, and raised above the detail stack.
    if (in) {
        m_toast->resize(size);
        m_toast->move(below);
        m_toast->setOpacity(0);
        m_toast->show();
        m_toast->raise();
    }

    auto *move = new QPropertyAnimation(m_toast, "pos");
    // Both start values are read from the toast as it is, so a reversal halfway through carries on
    // from where it stands.
    move->setStartValue(m_toast->pos());
    move->setEndValue(in ? rest : below);
    auto *fade = new QPropertyAnimation(m_toast, "opacity");
    fade->setStartValue(m_toast->opacity());
    fade->setEndValue(in ? 1.0 : 0.0);
    for (QPropertyAnimation *animation : {move, fade}) {
        animation->setDuration(Motion::springDurationMs());
        animation->setEasingCurve(Motion::spring(0.85));
        m_toastAnimation->addAnimation(animation);
    }
    // This drops the hide connection of an earlier exit, so the end of an entrance never hides the
    // toast.
    m_toastAnimation->disconnect(this);
    if (!in)
        connect(m_toastAnimation, &QAbstractAnimation::finished, this, [this] { m_toast->hide(); });
    m_toastAnimation->start();
}

void RootView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_toastShown)
        placeToast();
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_detailColumn && event->type() == QEvent::Resize && m_toastShown)
        placeToast();
    return QWidget::eventFilter(watched, event);
}

void RootView::confirmDeleteSelectedProject()
{
    if (!m_store)
        return;
    const Project *project = m_store->selectedProject();
    // No question is asked while nothing is selected or while the store is restoring.
    if (!project || m_store->isRestoring())
        return;
    // Only one confirmation at a time: asking again just raises the open one.
    if (m_deleteConfirmation) {
        m_deleteConfirmation->raise();
        return;
    }

    auto *box = new QMessageBox(this);
    // With WA_DeleteOnClose the QPointer becomes null once the box closes, so the next request
    // builds a new box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    const QString keeps =
        QStringLiteral("This removes the shelf and its saved context. Your original files are not changed.");
    // Jobs of the project are stopped with it; the question names them so nothing stops unasked.
    const QStringList jobs = JobNotices::runningJobTitles(*project, m_store->jobs());
    const QString question =
        jobs.isEmpty() ? QStringLiteral("Delete this project?") : JobNotices::deleteQuestion(project->name);
    box->setWindowTitle(question);
    box->setText(question);
    box->setInformativeText(jobs.isEmpty() ? keeps : JobNotices::deleteNotice(jobs) + u' ' + keeps);
    QPushButton *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // A stray Return must not delete anything.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    // Window-modal blocks only this window. Because open() returns at once, the answer arrives
    // through buttonClicked.
    box->setWindowModality(Qt::WindowModal);
    PromptWindows::attach(box);

    // The id is copied because the project pointer may not outlive the box.
    const QUuid id = project->id;
    connect(box, &QMessageBox::buttonClicked, this, [this, remove, id](QAbstractButton *clicked) {
        // The selection cannot move while the box is up, but a resume finishing meanwhile could
        // have moved it; never delete a project other than the one that was asked about.
        if (clicked == remove && m_store && m_store->selectedProjectID() == id)
            m_store->deleteSelectedProject();
    });
    m_deleteConfirmation = box;
    // open() rather than exec(): no nested event loop runs while the question is up.
    box->open();
}

void RootView::showProjectEditor()
{
    if (!m_store)
        return;
    // An editor that is already open is brought forward instead of a second one being built.
    if (m_editor) {
        m_editor->raise();
        m_editor->activateWindow();
        return;
    }
    // Parented to this view and deleted on close, so m_editor empties once the sheet is gone.
    auto *sheet = new ProjectEditorSheet(m_store, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    PromptWindows::attach(sheet);
    m_editor = sheet;
    sheet->open();
}

void RootView::showFindAgain()
{
    if (!m_store)
        return;
    // As with the editor, a second request only brings the open sheet forward.
    if (m_findAgain) {
        m_findAgain->raise();
        m_findAgain->activateWindow();
        return;
    }
    // The history belongs to the store (the application makes it its child); without one the
    // sheet still searches what is saved.
    auto *sheet = new FindAgainView(m_store, m_session, m_store->findChild<DocumentHistory *>(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    PromptWindows::attach(sheet);
    m_findAgain = sheet;
    sheet->open();
}

void RootView::setLearning(ShelfLearning *learning)
{
    // The learning object is only passed on; this view keeps no reference to it.
    m_detail->setLearning(learning);
}

void RootView::setQuickPanel(QuickPanel *panel)
{
    // Stored in a QPointer, so the empty state's button does nothing once the panel is gone; the
    // sidebar and detail get the same panel.
    m_quickPanel = panel;
    m_sidebar->setQuickPanel(panel);
    m_detail->setQuickPanel(panel);
}
