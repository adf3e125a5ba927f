/*
 * Implements the quick panel's three screens on the shared frame of heading, content and button
 * row. The break prompt takes a note and a work item to pick up at, and asks the session
 * controller for a break; it closes on success or shows the store's refusal. The return view
 * re-reads the project's return marker from the store on each relevant change, offering Retry
 * while a return is pending and Open for the marker's target otherwise. The capture review runs an
 * asynchronous context reader, turns its result into a draft of tickable suggestions, and saves
 * that draft through the store as a shelf. A generation counter drops results from superseded
 * scans, and every screen asks its host to close through closeRequested().
 */
#include "ui/quickpanel/QuickPanelScreens.h"

#include "base/Graphemes.h"
#include "session/QuickPanel.h"
#include "session/RestorePlan.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using DesignSystem::TextStyle;

namespace {

// Pixel sizes: the break prompt and return view use promptWidth, and the capture review uses
// reviewWidth with a fixed reviewHeight.
constexpr int promptWidth = 420;
constexpr int reviewWidth = 480;
constexpr int reviewHeight = 375;
// A word-wrapped label lays its text out several times over on the main thread, and a note from
// the library may be any length; the panel shows the start of a long one, which is all it fits.
constexpr qsizetype shownNoteLength = 1000;

// A note of at most shownNoteLength UTF-16 code units comes back unchanged. A longer one is cut by
// cutAtGrapheme at that limit and gets an ellipsis, so a 1500-unit note shows its start up to the
// limit followed by "…".
QString shownNote(const QString &note)
{
    if (note.size() <= shownNoteLength)
        return note;
    return cutAtGrapheme(note, shownNoteLength) + QStringLiteral("…");
}

// Builds a plain-text, word-wrapped label in the secondary colour without placing it. It is
// free-standing, so the capture review can use it in member initializers before its layout exists.
QLabel *secondaryLabel(const QString &text, TextStyle style)
{
    auto *label = new QLabel(text);
    label->setFont(DesignSystem::font(style));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::secondaryColor(palette));
    label->setPalette(palette);
    return label;
}

// A value cut in the middle, so both the start and the end of a long path or address show.
class MiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // Reporting a minimum width of zero lets the layout narrow the label below its text width.
    // paintEvent then elides the text, so the row does not force the fixed-width panel wider.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        // Elision is recomputed from the current contents width on every paint, so a resize
        // re-elides the text. text() still returns the whole value.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

} // namespace

// ---------------------------------------------------------------- frame

QuickPanelScreen::QuickPanelScreen(AppStore *store, int width, QWidget *parent)
    : QWidget(parent), m_store(store), m_stack(new QVBoxLayout(this))
{
    m_stack->setContentsMargins(24, 36, 24, 24);
    m_stack->setSpacing(14);
    setFixedWidth(width);
}

QLabel *QuickPanelScreen::addHeading(const QString &symbol, const QString &text)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *glyph = new SymbolGlyph(symbol, 20);
    glyph->setColor(palette().color(QPalette::WindowText));
    auto *label = new QLabel(text);
    label->setFont(DesignSystem::font(TextStyle::title2, QFont::Bold));
    label->setTextFormat(Qt::PlainText);
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addWidget(label, 1);
    m_stack->addLayout(row);
    return label;
}

QLabel *QuickPanelScreen::addProjectName(const Project &project)
{
    auto *name = new QLabel(project.name);
    name->setFont(DesignSystem::font(TextStyle::headline));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, DesignSystem::accentColor(project.accent));
    name->setPalette(palette);
    m_stack->addWidget(name);
    return name;
}

void QuickPanelScreen::addButtonRow(const QList<QPushButton *> &leading, QPushButton *cancel,
                                    QPushButton *defaultButton)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (QPushButton *button : leading)
        row->addWidget(button);
    row->addStretch(1);
    if (cancel) {
        row->addWidget(cancel);
        // Escape clicks Cancel only while Cancel is visible and enabled.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, cancel, [cancel] {
            if (cancel->isVisible() && cancel->isEnabled())
                cancel->click();
        });
    }
    if (defaultButton) {
        row->addWidget(defaultButton);
        // Return and keypad Enter each press the default button only while it is visible and
        // enabled.
        for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            auto *shortcut = new QShortcut(QKeySequence(key), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, defaultButton, [defaultButton] {
                if (defaultButton->isVisible() && defaultButton->isEnabled())
                    defaultButton->click();
            });
        }
    }
    m_stack->addLayout(row);
}

// ---------------------------------------------------------------- break prompt

BreakPromptView::BreakPromptView(AppStore *store, SessionController *session, Project project, QWidget *parent)
    : QuickPanelScreen(store, promptWidth, parent), m_session(session), m_project(std::move(project)),
      m_note(new QLineEdit), m_target(new QComboBox), m_error(secondaryLabel(QString(), TextStyle::caption)),
      m_cancel(new BorderedButton(QStringLiteral("Cancel"))),
      m_pause(DesignSystem::prominentButton(QStringLiteral("Pause Project")))
{
    // The heading reuses panelTitle, so the panel's title and the heading always match.
    addHeading(QStringLiteral("bookmark.fill"), panelTitle());
    addProjectName(m_project);

    m_note->setPlaceholderText(QStringLiteral("Where did you leave off? (optional)"));
    m_note->setAccessibleName(QStringLiteral("Where did you leave off?"));
    m_note->setClearButtonEnabled(true);
    // The note is capped at QuickPanel's limit; the cast is there because setMaxLength takes an
    // int.
    m_note->setMaxLength(int(QuickPanel::maxNoteLength));
    stack()->addWidget(m_note);

    // This first entry carries no data. Choosing it makes currentData() invalid, and pauseProject
    // then passes no target.
    m_target->addItem(QStringLiteral("Project overview"));
    const std::optional<QUuid> initial = QuickPanel::initialTarget(m_project);
    for (const RestoreAction &item : workItems(m_project)) {
        m_target->addItem(item.title(), item.id());
        // The entry just added is selected when its id matches the project's initial target. If
        // nothing matches, the overview entry stays current.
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

    // Stays hidden until a pause is refused.
    m_error->hide();
    stack()->addWidget(m_error);

    connect(m_cancel, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);
    connect(m_pause, &QPushButton::clicked, this, &BreakPromptView::pauseProject);
    // Escape clicks Cancel and Return clicks Pause, each only while visible and enabled.
    addButtonRow({}, m_cancel, m_pause);

    // Pause follows the store's restoring state. If the store is gone, refreshEnabled leaves Pause
    // disabled.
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
    // Checked again here because Return or a direct call can reach this method without the button.
    if (!m_store || !m_session || m_store->isRestoring())
        return;
    const QVariant chosen = m_target->currentData();
    // An invalid QVariant (the overview entry) becomes nullopt. Any other value becomes that
    // item's id.
    const std::optional<QUuid> target = chosen.isValid() ? std::optional<QUuid>(chosen.toUuid()) : std::nullopt;
    const QUuid projectID = m_project.id;
    // takeBreak finishes asynchronously with this view as context. On true the panel closes; on
    // false the store's explanation for this project fills the error label, which is then shown.
    QCoro::connect(m_session->takeBreak(projectID, m_note->text(), target), this, [this, projectID](bool paused) {
        if (paused) {
            emit closeRequested();
            return;
        }
        if (m_store)
            m_error->setText(QuickPanel::breakRefusal(*m_store, projectID));
        m_error->show();
    });
}

// ---------------------------------------------------------------- return view

ReturnView::ReturnView(AppStore *store, SessionController *session, QUuid projectID, QWidget *parent)
    : QuickPanelScreen(store, promptWidth, parent), m_session(session), m_projectID(projectID), m_heading(nullptr),
      m_name(nullptr), m_note(new QLabel), m_feedback(new QLabel), m_done(new BorderedButton(QStringLiteral("Done"))),
      m_retry(DesignSystem::prominentButton(QStringLiteral("Retry Return"))),
      m_open(DesignSystem::prominentButton(QString()))
{
    // The heading starts empty; refresh sets its text depending on whether the return is pending.
    m_heading = addHeading(QStringLiteral("bookmark.fill"), QString());
    // A bare label stands in for addProjectName because the project is looked up live: refresh
    // sets its text and accent colour each time.
    m_name = new QLabel;
    m_name->setFont(DesignSystem::font(TextStyle::headline));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setWordWrap(true);
    stack()->addWidget(m_name);

    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    // The note can be selected with mouse or keyboard so it can be copied.
    m_note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stack()->addWidget(m_note);
    m_feedback->setTextFormat(Qt::PlainText);
    m_feedback->setWordWrap(true);
    m_feedback->setFont(DesignSystem::font(TextStyle::callout));
    stack()->addWidget(m_feedback);

    connect(m_done, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);
    // The resume shows a fresh return view when it ends; this one stays until then.
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->returnFromBreak(SessionController::ReturnPanel::shown);
    });
    connect(m_open, &QPushButton::clicked, this, &ReturnView::openTarget);
    // Only one of the two is ever shown; whichever is, Return presses it.
    auto *defaultButtons = new QWidget;
    auto *defaults = new QHBoxLayout(defaultButtons);
    defaults->setContentsMargins(0, 0, 0, 0);
    defaults->setSpacing(0);
    defaults->addWidget(m_retry);
    defaults->addWidget(m_open);
    // No default button is passed, so the row has no Return shortcut of its own. The wrapper
    // holding Retry and Open is then appended to that row, which is the stack's last item.
    addButtonRow({}, m_done, nullptr);
    stack()->itemAt(stack()->count() - 1)->layout()->addWidget(defaultButtons);
    // These Return and Enter shortcuts click Open only while it is visible and enabled.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_open->isVisible() && m_open->isEnabled())
                m_open->click();
        });
    }

    if (m_store) {
        // A full project replacement, a feedback change or a restoring change refreshes the whole
        // view.
        for (auto changed :
             {&AppStore::projectsReplaced, &AppStore::sessionFeedbackChanged, &AppStore::isRestoringChanged})
            connect(m_store, changed, this, &ReturnView::refresh);
        // Its project's name, marker and the items the marker may point at.
        const AppStore::Parts shown = AppStore::Part::identity | AppStore::Part::continuity | AppStore::Part::folders |
                                      AppStore::Part::links | AppStore::Part::commands | AppStore::Part::documents;
        // The & binds before &&, so this refreshes only when the change touches one of the shown
        // parts and concerns this project.
        connect(m_store, &AppStore::projectChanged, this, [this, shown](QUuid id, AppStore::Parts parts) {
            if (parts & shown && id == m_projectID)
                refresh();
        });
    }
    // Fills the view once before any store signal arrives.
    refresh();
}

QString ReturnView::panelTitle() const
{
    return QStringLiteral("Return to project");
}

QWidget *ReturnView::initialFocus() const
{
    // Focus goes to Open when a target is shown, else to Done.
    return m_open->isVisible() ? m_open : m_done;
}

void ReturnView::refresh()
{
    // The store pointer or the project may be gone; either case counts as having no marker.
    const Project *project = m_store ? m_store->project(m_projectID) : nullptr;
    const std::optional<ReturnMarker> marker =
        project && project->continuity ? project->continuity->returnMarker : std::nullopt;
    m_hasContent = marker.has_value();
    // Without a marker there is nothing to say; the heading and buttons go with it.
    for (int index = 0; index < stack()->count(); ++index) {
        QLayoutItem *item = stack()->itemAt(index);
        if (item->widget())
            item->widget()->setVisible(m_hasContent);
        else if (QLayout *layout = item->layout()) {
            for (int inner = 0; inner < layout->count(); ++inner) {
                if (QWidget *widget = layout->itemAt(inner)->widget())
                    widget->setVisible(m_hasContent);
            }
        }
    }
    // Cleared before any early return, so openTarget never acts on a target from an earlier
    // refresh.
    m_openTarget.reset();
    if (!marker)
        return;

    m_heading->setText(marker->pending ? QStringLiteral("Return needs attention") : QStringLiteral("Welcome back"));
    m_name->setText(project->name);
    QPalette accent = m_name->palette();
    accent.setColor(QPalette::WindowText, DesignSystem::accentColor(project->accent));
    m_name->setPalette(accent);

    // Long notes are shortened by shownNote; an empty note hides the label.
    m_note->setText(shownNote(marker->note));
    m_note->setVisible(!marker->note.isEmpty());

    // The store's feedback for this project is used when present and non-empty. Otherwise the
    // fallback text asks the user to try again.
    const auto feedback = m_store->sessionFeedback().find(m_projectID);
    const QString problem = feedback != m_store->sessionFeedback().end() && !feedback->second.isEmpty()
                                ? feedback->second
                                : QStringLiteral("Try restoring again.");
    m_feedback->setText(problem);
    // Feedback shows only while the return is pending.
    m_feedback->setVisible(marker->pending);

    const bool restoring = m_store->isRestoring();
    m_retry->setVisible(marker->pending);
    // Retry is disabled while a restore runs, so a second one is not started.
    m_retry->setEnabled(!restoring);

    std::optional<RestoreAction> target;
    // A target is offered only for a settled return whose marker names an item still among the
    // project's work items. A target item that was removed leaves Open hidden.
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
        // Each & in the title is doubled because a button reads a single & as a mnemonic marker;
        // "Docs & Notes" shows literally that way.
        m_open->setText(QStringLiteral("Open %1").arg(target->title().replace(u'&', QStringLiteral("&&"))));
        m_open->setEnabled(!restoring);
    }
}

void ReturnView::openTarget()
{
    // Repeats the enablement rules, since the store may have changed since the last refresh.
    if (!m_store || !m_session || !m_openTarget || m_store->isRestoring())
        return;
    const Project *project = m_store->project(m_projectID);
    if (!project)
        return;
    // The item is looked up by id in the current project. If it is gone, nothing happens and the
    // panel stays open.
    for (const RestoreAction &item : workItems(*project)) {
        if (item.id() == *m_openTarget) {
            // Selects the project, opens the item as saved, then closes the panel.
            m_store->select(m_projectID);
            m_session->openResource(item, SessionController::SpotEditing::asSaved);
            emit closeRequested();
            return;
        }
    }
}

// ---------------------------------------------------------------- capture review

CaptureReviewView::CaptureReviewView(AppStore *store, ContextReader reader, QWidget *parent)
    : QuickPanelScreen(store, reviewWidth, parent), m_reader(std::move(reader)), m_pages(new QStackedWidget),
      m_readingCancel(new BorderedButton(QStringLiteral("Cancel"))), m_name(new QLineEdit), m_rows(new QWidget),
      m_rowsLayout(new QVBoxLayout(m_rows)),
      m_empty(secondaryLabel(QStringLiteral("Open a folder in the file manager or a terminal, or a web page in the "
                                            "browser, then scan again."),
                             TextStyle::body)),
      m_errors(secondaryLabel(QString(), TextStyle::caption)), m_notes(secondaryLabel(QString(), TextStyle::caption)),
      m_scanAgain(new BorderedButton(QStringLiteral("Scan again"))),
      m_cancel(new BorderedButton(QStringLiteral("Cancel"))),
      m_create(DesignSystem::prominentButton(QStringLiteral("Create Shelf")))
{
    // The fixed height keeps the panel the same size on the reading and review pages. Overflow in
    // the list scrolls instead.
    setFixedHeight(reviewHeight);
    addHeading(QStringLiteral("square.stack.3d.up.badge.plus"), panelTitle());

    // While reading: the progress text, then Cancel.
    auto *reading = new QWidget;
    auto *readingLayout = new QVBoxLayout(reading);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->setSpacing(10);
    readingLayout->addStretch(1);
    auto *progress = new QProgressBar;
    // A range of 0 to 0 makes the progress bar an indeterminate busy indicator.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(200);
    readingLayout->addWidget(progress, 0, Qt::AlignHCenter);
    auto *readingText = secondaryLabel(QStringLiteral("Reading open folders and browser tabs…"), TextStyle::callout);
    readingText->setAlignment(Qt::AlignHCenter);
    readingLayout->addWidget(readingText);
    readingLayout->addStretch(1);
    auto *readingButtons = new QHBoxLayout;
    readingButtons->addStretch(1);
    readingButtons->addWidget(m_readingCancel);
    readingLayout->addLayout(readingButtons);
    // Cancel on the reading page closes the panel without waiting for the scan.
    connect(m_readingCancel, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);

    // With a draft: the name, the hint, the rows and the buttons.
    auto *review = new QWidget;
    auto *reviewLayout = new QVBoxLayout(review);
    reviewLayout->setContentsMargins(0, 0, 0, 0);
    reviewLayout->setSpacing(10);
    m_name->setPlaceholderText(QStringLiteral("Shelf name"));
    m_name->setAccessibleName(QStringLiteral("Shelf name"));
    reviewLayout->addWidget(m_name);
    reviewLayout->addWidget(secondaryLabel(
        QStringLiteral("Choose what to save. Resume the shelf to open its project windows."), TextStyle::body));
    // Hidden until a scan reports notes.
    m_notes->setVisible(false);
    reviewLayout->addWidget(m_notes);
    // Rows sit with no spacing; showDraft puts a Divider after each one.
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    auto *listed = new QWidget;
    auto *listedLayout = new QVBoxLayout(listed);
    listedLayout->setContentsMargins(0, 0, 0, 0);
    listedLayout->setSpacing(6);
    listedLayout->addWidget(m_rows);
    // Inside the scroll area, in order: the rows, the empty hint, the errors, and a stretch that
    // pushes them to the top.
    listedLayout->addWidget(m_empty);
    listedLayout->addWidget(m_errors);
    listedLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(listed);
    scroll->setWidgetResizable(true);
    // Horizontal scrolling is off; MiddleElidedLabel shortens long titles and values instead.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    reviewLayout->addWidget(scroll, 1);
    auto *reviewButtons = new QHBoxLayout;
    reviewButtons->setContentsMargins(0, 0, 0, 0);
    reviewButtons->setSpacing(8);
    reviewButtons->addWidget(m_scanAgain);
    reviewButtons->addStretch(1);
    reviewButtons->addWidget(m_cancel);
    reviewButtons->addWidget(m_create);
    reviewLayout->addLayout(reviewButtons);

    // Page 0 is reading and page 1 is review. startReading and showDraft switch between them by
    // these indices, so this order matters.
    m_pages->addWidget(reading);
    m_pages->addWidget(review);
    stack()->addWidget(m_pages, 1);

    connect(m_scanAgain, &QPushButton::clicked, this, &CaptureReviewView::scanAgain);
    connect(m_cancel, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);
    connect(m_create, &QPushButton::clicked, this, &CaptureReviewView::create);
    // textEdited fires only on user edits, not on setText, so loading a draft in showDraft does
    // not rename it. A rename can change the draft's ticks, which refreshTicks copies to the
    // boxes.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_draft) {
            m_draft->rename(text);
            refreshTicks();
        }
        refreshEnabled();
    });
    // Escape closes from either page, with no check on which one is showing.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QuickPanelScreen::closeRequested);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        // Return creates a shelf only when a draft exists and Create is enabled.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_draft && m_create->isEnabled())
                create();
        });
    }
    if (m_store)
        connect(m_store, &AppStore::isRestoringChanged, this, &CaptureReviewView::refreshEnabled);
    // The first scan starts as soon as the view is built.
    startReading();
}

QString CaptureReviewView::panelTitle() const
{
    return QStringLiteral("Make a shelf from what’s open");
}

QWidget *CaptureReviewView::initialFocus() const
{
    // Focus goes to the name field when a draft is shown, else to the reading page's Cancel.
    return m_draft ? static_cast<QWidget *>(m_name) : static_cast<QWidget *>(m_readingCancel);
}

void CaptureReviewView::scanAgain()
{
    startReading();
}

void CaptureReviewView::startReading()
{
    // With no draft, isReading() is true, and a row toggle arriving now returns early.
    m_draft.reset();
    m_pages->setCurrentIndex(0);
    // A reading still under way belongs to the earlier scan; what it finds is dropped.
    const int generation = ++m_scanGeneration;
    // With no reader, an empty result is shown at once: an empty draft with the empty hint.
    if (!m_reader) {
        showDraft({});
        return;
    }
    QCoro::Task<CaptureContext::Result> reading = m_reader();
    QCoro::connect(std::move(reading), this, [this, generation](const CaptureContext::Result &result) {
        if (generation == m_scanGeneration)
            showDraft(result);
    });
}

// result.first holds the candidates that build the draft, result.second the errors, and notes what
// the scan could not see.
void CaptureReviewView::showDraft(const CaptureContext::Result &result)
{
    m_draft = CaptureDraft::fromCandidates(result.first);
    // setText does not emit textEdited, so the draft keeps the name it was built with.
    m_name->setText(m_draft->name);

    // The old boxes are forgotten before their rows go. takeAt(0) repeats until the layout is
    // empty, removing rows and dividers alike; the widgets are deleted later.
    m_boxes.clear();
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }

    const QColor indigo = DesignSystem::indigo(palette());
    // One row and one divider per item. m_boxes[i] belongs to items[i], which refreshTicks relies
    // on.
    for (const Suggestion &item : m_draft->items) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 6, 0, 6);
        rowLayout->setSpacing(9);
        auto *box = new QCheckBox;
        // An untitled item is shown by its value.
        const QString title = item.title.isEmpty() ? item.value : item.title;
        box->setAccessibleName(title);
        // The initial tick is set before toggled is connected, so loading does not call setTicked.
        box->setChecked(m_draft->selected.contains(item.id()));
        // The id is captured by value, so a toggle addresses its item by id, not by position.
        const QString id = item.id();
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
            if (!m_draft)
                return;
            m_draft->setTicked(id, on);
            refreshEnabled();
        });
        auto *glyph = new SymbolGlyph(
            item.kind == Suggestion::Kind::folder ? QStringLiteral("folder.fill") : QStringLiteral("globe"), 16);
        glyph->setColor(indigo);
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(3);
        auto *titleLabel = new MiddleElidedLabel(title);
        titleLabel->setTextFormat(Qt::PlainText);
        auto *valueLabel = new MiddleElidedLabel(item.value);
        valueLabel->setTextFormat(Qt::PlainText);
        valueLabel->setFont(DesignSystem::font(TextStyle::caption));
        QPalette secondary = valueLabel->palette();
        secondary.setColor(QPalette::WindowText, DesignSystem::secondaryColor(secondary));
        valueLabel->setPalette(secondary);
        texts->addWidget(titleLabel);
        texts->addWidget(valueLabel);
        rowLayout->addWidget(box, 0, Qt::AlignVCenter);
        rowLayout->addWidget(glyph, 0, Qt::AlignVCenter);
        rowLayout->addLayout(texts, 1);
        m_rowsLayout->addWidget(row);
        m_rowsLayout->addWidget(new Divider);
        m_boxes.push_back(box);
    }
    // The empty hint shows only when the scan found no items.
    m_empty->setVisible(m_draft->items.empty());
    // Errors and notes are each joined one per line and hidden when there are none.
    m_errors->setText(result.second.join(QLatin1Char('\n')));
    m_errors->setVisible(!result.second.isEmpty());
    m_notes->setText(result.notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!result.notes.isEmpty());

    m_pages->setCurrentIndex(1);
    refreshEnabled();
    // Focus moves to the name field only if the view is showing in the active window.
    if (isVisible() && window()->isActiveWindow())
        m_name->setFocus();
}

void CaptureReviewView::refreshTicks()
{
    if (!m_draft)
        return;
    // Stops at the shorter of the two lists.
    for (size_t index = 0; index < m_boxes.size() && index < m_draft->items.size(); ++index) {
        // Set quietly: a tick the name gave is not one the user gave.
        const QSignalBlocker quiet(m_boxes[index]);
        m_boxes[index]->setChecked(m_draft->selected.contains(m_draft->items[index].id()));
    }
}

void CaptureReviewView::refreshEnabled()
{
    // For example, a name of "  " trims to empty and keeps Create disabled, as does a draft with
    // nothing ticked or a restore in progress.
    const bool ready = m_draft && !m_draft->name.trimmed().isEmpty() && !m_draft->selected.empty() && m_store &&
                       !m_store->isRestoring();
    m_create->setEnabled(ready);
}

void CaptureReviewView::create()
{
    // Checks the same state again, because Return and direct calls reach here as well as the
    // button.
    if (!m_draft || !m_store || !m_create->isEnabled())
        return;
    // If saveCapture returns false, the panel stays open with the draft as it was.
    if (m_store->saveCapture(*m_draft))
        emit closeRequested();
}
