/*
 * Builds the quick panel's return screen for one project: a heading, the project name in its
 * accent colour, the note left at the break, restore feedback, and Done, Retry and Open buttons.
 * The constructor lays these out once; refresh then sets their text and visibility from the store,
 * and runs again whenever projects, session feedback, the restoring flag or a relevant part of
 * this project change. With no return marker everything is hidden. Open finds the marker's target
 * among the project's work items and opens it; Retry asks the session controller to return from
 * the break again.
 */
#include "ui/quickpanel/ReturnView.h"

#include "base/Graphemes.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/widgets/BorderedButton.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {
// A word-wrapped label lays its text out several times over on the main thread, and a note from
// the library may be any length; the panel shows the start of a long one, which is all it fits.
constexpr qsizetype shownNoteLength = 1000;

QString shownNote(const QString &note)
{
    // Length is counted in UTF-16 code units: a note of exactly 1000 is shown whole, one of 1001
    // is cut to the first 1000 by cutAtGrapheme and gets an ellipsis.
    if (note.size() <= shownNoteLength)
        return note;
    return cutAtGrapheme(note, shownNoteLength) + QStringLiteral("…");
}
} // namespace

ReturnView::ReturnView(AppStore *store, SessionController *session, QUuid projectID, QWidget *parent)
    : QuickPanelScreen(store, promptWidth, parent), m_session(session), m_projectID(projectID), m_heading(nullptr),
      m_name(nullptr), m_note(new QLabel), m_feedback(new QLabel), m_done(new BorderedButton(QStringLiteral("Done"))),
      m_retry(DesignSystem::prominentButton(QStringLiteral("Retry Return"))),
      m_open(DesignSystem::prominentButton(QString()))
{
    // The heading's text is left empty here and set by refresh, which chooses it from the marker.
    m_heading = addHeading(QStringLiteral("bookmark.fill"), QString());
    m_name = new QLabel;
    m_name->setFont(DesignSystem::font(TextStyle::headline));
    // Plain text keeps a project name from being read as rich text markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    stack()->addWidget(m_name);

    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stack()->addWidget(m_note);
    m_feedback->setTextFormat(Qt::PlainText);
    m_feedback->setWordWrap(true);
    m_feedback->setFont(DesignSystem::font(TextStyle::callout));
    stack()->addWidget(m_feedback);

    // Done only asks to close; the window holding the screen decides whether to dismiss it.
    connect(m_done, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);
    // The resume shows a fresh return view when it ends; this one stays until then.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->returnFromBreak(SessionController::ReturnPanel::shown);
    });
    connect(m_open, &QPushButton::clicked, this, &ReturnView::openTarget);
    // Only one of the two is ever shown; whichever is, Return presses it.
    auto *defaultButtons = new QWidget;
    // Retry and Open share one container so that together they occupy a single place in the button
    // row.
    auto *defaults = new QHBoxLayout(defaultButtons);
    defaults->setContentsMargins(0, 0, 0, 0);
    defaults->setSpacing(0);
    defaults->addWidget(m_retry);
    defaults->addWidget(m_open);
    addButtonRow({}, m_done, nullptr);
    // This relies on addButtonRow having appended a layout as the stack's last item.
    stack()->itemAt(stack()->count() - 1)->layout()->addWidget(defaultButtons);
    // Both the main Return key and the keypad Enter key are bound, with window scope so they work
    // from any widget in the panel.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut presses Open only; when Open is hidden or disabled a Return press does
            // nothing.
            if (m_open->isVisible() && m_open->isEnabled())
                m_open->click();
        });
    }

    if (m_store) {
        for (auto changed :
             {&AppStore::projectsReplaced, &AppStore::sessionFeedbackChanged, &AppStore::isRestoringChanged})
            connect(m_store, changed, this, &ReturnView::refresh);
        // Its project's name, marker and the items the marker may point at.
        const AppStore::Parts shown = AppStore::Part::identity | AppStore::Part::continuity | AppStore::Part::folders |
                                      AppStore::Part::links | AppStore::Part::commands | AppStore::Part::documents;
        connect(m_store, &AppStore::projectChanged, this, [this, shown](QUuid id, AppStore::Parts parts) {
            // Any overlap between the changed parts and the shown ones counts, but only for this
            // project; a change to another project or to unrelated parts is ignored.
            if (parts & shown && id == m_projectID)
                refresh();
        });
    }
    refresh();
}

QString ReturnView::panelTitle() const
{
    return QStringLiteral("Return to project");
}

QWidget *ReturnView::initialFocus() const
{
    // Open gets focus when it is on show, otherwise Done.
    return m_open->isVisible() ? m_open : m_done;
}

void ReturnView::refresh()
{
    // A deleted project or one without continuity leaves the marker empty, which hides the whole
    // view below.
    const Project *project = m_store ? m_store->project(m_projectID) : nullptr;
    const std::optional<ReturnMarker> marker =
        project && project->continuity ? project->continuity->returnMarker : std::nullopt;
    m_hasContent = marker.has_value();
    // Without a marker there is nothing to say; the heading and buttons go with it.
    for (int index = 0; index < stack()->count(); ++index) {
        QLayoutItem *item = stack()->itemAt(index);
        // The walk goes one level deep, so the button row's widgets, including the container for
        // Retry and Open, are toggled as a whole; the lines below then show or hide individual
        // parts again.
        if (item->widget())
            item->widget()->setVisible(m_hasContent);
        else if (QLayout *layout = item->layout()) {
            for (int inner = 0; inner < layout->count(); ++inner) {
                if (QWidget *widget = layout->itemAt(inner)->widget())
                    widget->setVisible(m_hasContent);
            }
        }
    }
    // Cleared on every pass so that a target from an earlier marker cannot be opened.
    m_openTarget.reset();
    if (!marker)
        return;

    m_heading->setText(marker->pending ? QStringLiteral("Return needs attention") : QStringLiteral("Welcome back"));
    m_name->setText(project->name);
    QPalette accent = m_name->palette();
    accent.setColor(QPalette::WindowText, DesignSystem::accentColor(project->accent));
    m_name->setPalette(accent);

    m_note->setText(shownNote(marker->note));
    // An empty note hides its label even though the loop above showed it.
    m_note->setVisible(!marker->note.isEmpty());

    const auto feedback = m_store->sessionFeedback().find(m_projectID);
    // The project's own feedback message is used when present and not empty; otherwise a generic
    // hint. Either way it is shown only while the marker is pending.
    const QString problem = feedback != m_store->sessionFeedback().end() && !feedback->second.isEmpty()
                                ? feedback->second
                                : QStringLiteral("Try restoring again.");
    m_feedback->setText(problem);
    m_feedback->setVisible(marker->pending);

    const bool restoring = m_store->isRestoring();
    m_retry->setVisible(marker->pending);
    // Retry stays visible but disabled while a restore is running.
    m_retry->setEnabled(!restoring);

    std::optional<RestoreAction> target;
    // A pending marker offers no target; otherwise the saved target id is looked up among the work
    // items, and if no item matches, Open stays hidden.
    if (!marker->pending && marker->target) {
        for (const RestoreAction &item : workItems(*project)) {
            if (item.id() == *marker->target) {
                target = item;
                break;
            }
        }
    }
    m_open->setVisible(target.has_value());
    if (target) {
        m_openTarget = target->id();
        // Ampersands are doubled so the title shows literally instead of marking a shortcut key: a
        // title "R&D" becomes "Open R&&D" and displays as "Open R&D".
        m_open->setText(QStringLiteral("Open %1").arg(target->title().replace(u'&', QStringLiteral("&&"))));
        m_open->setEnabled(!restoring);
    }
}

void ReturnView::openTarget()
{
    // Everything is checked again because the store may have changed since the last refresh.
    if (!m_store || !m_session || !m_openTarget || m_store->isRestoring())
        return;
    const Project *project = m_store->project(m_projectID);
    if (!project)
        return;
    // The item is found again by id; if it has gone, nothing opens and the panel stays.
    for (const RestoreAction &item : workItems(*project)) {
        if (item.id() == *m_openTarget) {
            // The project is selected before the resource is opened, and the panel asks to close
            // only after both.
            m_store->select(m_projectID);
            m_session->openResource(item, SessionController::SpotEditing::asSaved);
            emit closeRequested();
            return;
        }
    }
}
