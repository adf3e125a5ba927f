/*
 * Builds the quick panel's break prompt from QuickPanelScreen helpers: a heading, the project
 * name, a note field, a "Pick up at" choice, a hidden error line and Cancel / Pause Project
 * buttons. Pause is enabled only while the store exists and is not restoring, and this is
 * re-checked whenever isRestoringChanged fires. pauseProject passes the note and chosen target to
 * SessionController::takeBreak. When the result arrives, it either asks the panel to close or
 * shows the store's refusal text.
 */
#include "ui/quickpanel/BreakPromptView.h"

#include "session/QuickPanel.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/widgets/BorderedButton.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

BreakPromptView::BreakPromptView(AppStore *store, SessionController *session, Project project, QWidget *parent)
    : QuickPanelScreen(store, promptWidth, parent), m_session(session), m_project(std::move(project)),
      m_note(new QLineEdit), m_target(new QComboBox), m_error(secondaryLabel(QString(), TextStyle::caption)),
      m_cancel(new BorderedButton(QStringLiteral("Cancel"))),
      m_pause(DesignSystem::prominentButton(QStringLiteral("Pause Project")))
{
    addHeading(QStringLiteral("bookmark.fill"), panelTitle());
    addProjectName(m_project);

    m_note->setPlaceholderText(QStringLiteral("Where did you leave off? (optional)"));
    m_note->setAccessibleName(QStringLiteral("Where did you leave off?"));
    m_note->setClearButtonEnabled(true);
    // The field itself caps the note at QuickPanel::maxNoteLength characters.
    m_note->setMaxLength(int(QuickPanel::maxNoteLength));
    stack()->addWidget(m_note);

    // This first entry has no item data, so choosing it yields an invalid QVariant and thus no
    // target in pauseProject.
    m_target->addItem(QStringLiteral("Project overview"));
    const std::optional<QUuid> initial = QuickPanel::initialTarget(m_project);
    for (const RestoreAction &item : workItems(m_project)) {
        m_target->addItem(item.title(), item.id());
        // An initial target that is absent or matches no work item leaves "Project overview"
        // selected.
        if (initial == item.id())
            m_target->setCurrentIndex(m_target->count() - 1);
    }
    m_target->setAccessibleName(QStringLiteral("Pick up at"));
    auto *targetRow = new QHBoxLayout;
    targetRow->setContentsMargins(0, 0, 0, 0);
    targetRow->setSpacing(10);
    auto *targetLabel = new QLabel(QStringLiteral("Pick up at"));
    targetLabel->setBuddy(m_target);
    targetRow->addWidget(targetLabel);
    targetRow->addWidget(m_target, 1);
    stack()->addLayout(targetRow);

    m_error->hide();
    stack()->addWidget(m_error);

    connect(m_cancel, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);
    connect(m_pause, &QPushButton::clicked, this, &BreakPromptView::pauseProject);
    addButtonRow({}, m_cancel, m_pause);

    if (m_store)
        connect(m_store, &AppStore::isRestoringChanged, this, &BreakPromptView::refreshEnabled);
    refreshEnabled();
}

QString BreakPromptView::panelTitle() const
{
    return QStringLiteral("I’ll be right back");
}

QWidget *BreakPromptView::initialFocus() const
{
    return m_note;
}

void BreakPromptView::refreshEnabled()
{
    m_pause->setEnabled(m_store && !m_store->isRestoring());
}

void BreakPromptView::pauseProject()
{
    // The guard repeats the button's enabled check because pauseProject is public and can be
    // called directly.
    if (!m_store || !m_session || m_store->isRestoring())
        return;
    const QVariant chosen = m_target->currentData();
    const std::optional<QUuid> target = chosen.isValid() ? std::optional<QUuid>(chosen.toUuid()) : std::nullopt;
    const QUuid projectID = m_project.id;
    // The project id is copied into the callback so the refusal text is looked up for this
    // prompt's project.
    QCoro::connect(m_session->takeBreak(projectID, m_note->text(), target), this, [this, projectID](bool paused) {
        if (paused) {
            emit closeRequested();
            return;
        }
        // The store is checked again because it can be gone by the time takeBreak finishes.
        if (m_store)
            m_error->setText(QuickPanel::breakRefusal(*m_store, projectID));
        m_error->show();
    });
}
