/*
 * A modal sheet that adds an item to the selected project or edits an existing one. Both
 * constructors call `build`, which lays out the header, form and footer and connects the signals,
 * then call `fill`, which loads a draft into the fields. Every text change or run-in switch calls
 * `refresh`, which reads the fields back through `draft` and updates captions, visible options,
 * the refusal message and whether confirming is allowed. `confirm` hands a draft with no problem
 * to addItem or editItem and closes. File picking goes through a chooser that can be replaced
 * after construction.
 */
#include "ui/collections/AddItemView.h"

#include "store/AppStore.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/FormGroup.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/ToggleSwitch.h"
#include "ui/widgets/ToneLabel.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

// One segment of the kind picker: the kind's symbol and title; the chosen one sits raised on the track.
class KindSegment final : public QAbstractButton {
public:
    // The view supplies `move`; arrow keys call it with -1 or +1 and leave it to decide whether
    // the selection moves.
    KindSegment(AddItemKind kind, std::function<void(int step)> move, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_kind(kind), m_move(std::move(move))
    {
        setCheckable(true);
        setText(AddItemKinds::title(kind));
        setAccessibleName(AddItemKinds::title(kind));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFont(DesignSystem::font(TextStyle::callout));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    AddItemKind kind() const { return m_kind; }

    // Width is icon, gap, text and padding on both sides, so a title 50 px wide needs 14+5+50+20 =
    // 89. Height is at least 26.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {iconSize + gap + metrics.horizontalAdvance(text()) + 2 * padding, qMax(26, metrics.height() + 10)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Arrow keys are consumed here so they step through kinds. Every other key, such as Space, is
    // left to the button's usual handling.
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            m_move(-1);
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            m_move(+1);
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

    // Only the checked segment draws the raised shape. The icon and title are centred together as
    // one block.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by a pixel so the 1 px outline of the raised shape is not clipped at the edge.
        const QRectF bounds = QRectF(rect()).adjusted(1, 1, -1, -1);
        const bool dark = DesignSystem::isDark(palette());
        if (isChecked()) {
            painter.setPen(QPen(dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 24), 1));
            painter.setBrush(dark ? QColor(255, 255, 255, 46) : QColor(255, 255, 255));
            painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 6));
        }
        QColor tone = isChecked() ? palette().color(QPalette::WindowText) : DesignSystem::secondaryColor(palette());
        // A disabled segment is drawn at half opacity, except the checked one, which stays
        // readable while editing locks the kind.
        if (!isEnabled() && !isChecked())
            tone.setAlphaF(tone.alphaF() * 0.5f);
        const QFontMetrics metrics(font());
        const int contentWidth = iconSize + gap + metrics.horizontalAdvance(text());
        const qreal left = bounds.center().x() - contentWidth / 2.0;
        SymbolCatalog::paint(painter, QRectF(left, bounds.top(), iconSize, bounds.height()),
                             AddItemKinds::symbol(m_kind), tone, iconSize);
        painter.setPen(tone);
        painter.drawText(QRectF(left + iconSize + gap, bounds.top(), contentWidth, bounds.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
        DesignSystem::paintFocusRing(painter, this, bounds, 6);
    }

private:
    static constexpr int iconSize = 14;
    static constexpr int gap = 5;
    static constexpr int padding = 10;
    AddItemKind m_kind;
    std::function<void(int)> m_move;
};

// The track the segments sit on.
class SegmentTrack final : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignSystem::isDark(palette()) ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 14));
        painter.drawPath(DesignSystem::continuousRoundedRect(QRectF(rect()), 8));
    }
};

// Documents pick one existing file; every other kind, including a command's working directory,
// picks a folder. Cancelling or choosing nothing gives none; otherwise the first selected path is
// returned.
std::optional<QString> chooseWithFileDialog(AddItemKind kind, QWidget *parent)
{
    const bool document = kind == AddItemKind::document;
    QFileDialog dialog(parent, document ? QStringLiteral("Choose a Document") : QStringLiteral("Choose a Folder"),
                       QDir::homePath());
    dialog.setFileMode(document ? QFileDialog::ExistingFile : QFileDialog::Directory);
    if (!document)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    PromptWindows::attach(&dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// A form row: caption, a field that takes the room left, and an optional button after it.
QWidget *fieldRow(QLabel *caption, QWidget *field, QWidget *trailing = nullptr)
{
    // The minimum height keeps rows level whether or not they have a trailing button.
    auto *row = new QWidget;
    row->setMinimumHeight(36);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 4, 12, 4);
    layout->setSpacing(10);
    layout->addWidget(caption);
    // Stretch 1 gives the field all the width the caption and button leave.
    layout->addWidget(field, 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

QLineEdit *textField()
{
    auto *field = new QLineEdit;
    field->setFont(DesignSystem::font(TextStyle::body));
    return field;
}

} // namespace

// Adding: the fields start blank for the given kind.
AddItemView::AddItemView(AppStore *store, AddItemKind initialKind, QWidget *parent)
    : QDialog(parent), m_store(store), m_kind(initialKind)
{
    build();
    fill(ItemDraft{.kind = initialKind});
}

// Editing: the selected project's id is remembered so that `confirm` can tell whether the
// selection changed while the sheet was open.
AddItemView::AddItemView(AppStore *store, AddItemKind kind, QUuid item, QWidget *parent)
    : QDialog(parent), m_store(store), m_kind(kind), m_item(item)
{
    const Project *project = store ? store->selectedProject() : nullptr;
    if (project)
        m_project = project->id;
    build();
    // Without a store, a selected project or a matching item, the fields start blank for the kind,
    // and m_project stays unset.
    const std::optional<ItemDraft> existing = project ? ItemDraft::of(*project, kind, item) : std::nullopt;
    fill(existing.value_or(ItemDraft{.kind = kind}));
}

// Takes effect because `build` sets the default picker before this can be called. An empty chooser
// turns both Choose buttons into no-ops.
void AddItemView::setChooser(Chooser chooser)
{
    m_chooser = std::move(chooser);
}

// The default picker is set first. The form must be built before the footer, because `makeFooter`
// changes the form's Choose buttons.
void AddItemView::build()
{
    m_chooser = chooseWithFileDialog;
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(makeHeader());
    outer->addWidget(new Divider);
    outer->addWidget(makeForm());
    outer->addWidget(new Divider);
    outer->addWidget(makeFooter());

    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &AddItemView::confirm);
    connect(m_choose, &QPushButton::clicked, this, &AddItemView::chooseValue);
    connect(m_chooseWorkingDirectory, &QPushButton::clicked, this, &AddItemView::chooseWorkingDirectory);
    // Every edit re-checks the draft, so the refusal message and the confirm button follow the
    // typing.
    for (QLineEdit *field : {m_title, m_value, m_workingDirectory})
        connect(field, &QLineEdit::textChanged, this, &AddItemView::refresh);
    // The two run-in buttons are exclusive, so choosing Terminal also toggles the background
    // button, and this one connection catches both.
    connect(m_background, &QAbstractButton::toggled, this, &AddItemView::refresh);
}

QWidget *AddItemView::makeHeader()
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(24, 20, 18, 14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_heading = new QLabel;
    m_heading->setFont(DesignSystem::font(TextStyle::largeTitle, QFont::Bold));
    m_subheading = new ToneLabel;
    m_subheading->setFont(DesignSystem::font(TextStyle::body));
    texts->addWidget(m_heading);
    texts->addWidget(m_subheading);
    layout->addLayout(texts, 1);
    m_close = DesignSystem::iconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Close"), palette(), 22);
    layout->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

QWidget *AddItemView::makeForm()
{
    auto *form = new QWidget;
    form->setMinimumWidth(600);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(24, 18, 24, 18);
    column->setSpacing(14);

    auto *item = new FormGroup;
    auto *typeCaption = new QLabel(QStringLiteral("Type"));
    auto *track = new SegmentTrack;
    auto *segments = new QHBoxLayout(track);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    const QList<AddItemKind> kinds = AddItemKinds::allCases();
    for (AddItemKind kind : kinds) {
        // Steps from the current kind's position in allCases. Nothing happens past either end (no
        // wrap) or onto a disabled segment, so while editing the arrows do nothing.
        auto *segment = new KindSegment(kind, [this](int step) {
            const QList<AddItemKind> all = AddItemKinds::allCases();
            const qsizetype next = all.indexOf(m_kind) + step;
            if (next < 0 || next >= all.size() || !m_kindButtons.value(next)->isEnabled())
                return;
            setKind(all[next]);
            // Focus follows the selection, so repeated presses keep stepping from the new segment.
            m_kindButtons[next]->setFocus(Qt::TabFocusReason);
        });
        group->addButton(segment);
        segments->addWidget(segment, 1);
        m_kindButtons.append(segment);
        connect(segment, &QAbstractButton::clicked, this, [this, kind] { setKind(kind); });
    }
    item->addWidget(fieldRow(typeCaption, track));

    m_titleCaption = new QLabel;
    m_title = textField();
    // One past the limits, so an overlong paste is refused with a reason rather than cut silently.
    m_title->setMaxLength(int(ItemDraft::maxTitleLength + 1));
    item->addWidget(fieldRow(m_titleCaption, m_title));

    m_valueCaption = new QLabel;
    m_value = textField();
    // Same one-over limit, so `refusal` can report an overlong value.
    m_value->setMaxLength(int(ItemDraft::maxValueLength + 1));
    m_choose = new BorderedButton(QStringLiteral("Choose…"));
    item->addWidget(fieldRow(m_valueCaption, m_value, m_choose));
    column->addWidget(item);

    m_commandOptions = new QWidget;
    auto *commandColumn = new QVBoxLayout(m_commandOptions);
    commandColumn->setContentsMargins(0, 0, 0, 0);
    commandColumn->setSpacing(6);
    auto *command = new FormGroup;
    auto *workingCaption = new QLabel(QStringLiteral("Working directory (optional)"));
    m_workingDirectory = textField();
    m_workingDirectory->setMaxLength(int(ItemDraft::maxValueLength + 1));
    m_chooseWorkingDirectory = new BorderedButton(QStringLiteral("Choose…"));
    m_chooseWorkingDirectory->setAccessibleName(QStringLiteral("Choose Working Directory"));
    command->addWidget(fieldRow(workingCaption, m_workingDirectory, m_chooseWorkingDirectory));
    // Where it runs is one choice of two; arrow keys move between them.
    auto *runInCaption = new QLabel(QStringLiteral("Run in:"));
    auto *choices = new QWidget;
    auto *choiceRow = new QHBoxLayout(choices);
    choiceRow->setContentsMargins(0, 0, 0, 0);
    choiceRow->setSpacing(16);
    m_terminal = new QRadioButton(QStringLiteral("Terminal window"));
    m_background = new QRadioButton(QStringLiteral("In the background (Corvane manages it)"));
    auto *runIn = new QButtonGroup(this);
    for (QRadioButton *choice : {m_terminal, m_background}) {
        choice->setFont(DesignSystem::font(TextStyle::body));
        runIn->addButton(choice);
        choiceRow->addWidget(choice);
    }
    choiceRow->addStretch(1);
    // The starting choice; `fill` then sets the draft's own choice.
    m_terminal->setChecked(true);
    command->addWidget(fieldRow(runInCaption, choices));
    const QString runText = QStringLiteral("Start on resume");
    m_runOnRestore = new ToggleSwitch;
    m_runOnRestore->setAccessibleName(runText);
    command->addRow(runText, m_runOnRestore);
    commandColumn->addWidget(command);
    // Only a background job can be suspended; its switch comes and goes with the choice.
    m_backgroundOptions = new FormGroup;
    const QString suspendText = QStringLiteral("Suspend with True Pause");
    m_suspendOnPause = new ToggleSwitch;
    m_suspendOnPause->setAccessibleName(suspendText);
    m_backgroundOptions->addRow(suspendText, m_suspendOnPause);
    commandColumn->addWidget(m_backgroundOptions);
    m_note = new ToneLabel(QStringLiteral("For foreground server commands. Output goes to a local log. "
                                          "Corvane stops these jobs when it quits."));
    m_note->setFont(DesignSystem::font(TextStyle::caption));
    m_note->setWordWrap(true);
    m_note->setContentsMargins(12, 0, 12, 0);
    commandColumn->addWidget(m_note);
    column->addWidget(m_commandOptions);

    m_problem = new QLabel;
    m_problem->setFont(DesignSystem::font(TextStyle::footnote));
    m_problem->setWordWrap(true);
    m_problem->setContentsMargins(12, 0, 12, 0);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, DesignSystem::systemColor(DesignSystem::SystemColor::red, palette()));
    m_problem->setPalette(warning);
    column->addWidget(m_problem);

    // The item's captions share a column wide enough for any kind's, so switching kinds moves nothing.
    const QList<QLabel *> captions{typeCaption, m_titleCaption, m_valueCaption};
    for (QLabel *caption : {typeCaption, m_titleCaption, m_valueCaption, workingCaption, runInCaption})
        caption->setFont(DesignSystem::font(TextStyle::body));
    // Measured over every caption any kind can show, using the type caption's font, which all
    // captions share. Eight extra pixels give slack.
    int captionWidth = 0;
    for (const QString &text : {typeCaption->text(), QStringLiteral("Command name"), QStringLiteral("Display name"),
                                QStringLiteral("Path"), QStringLiteral("URL"), QStringLiteral("Command")})
        captionWidth = qMax(captionWidth, QFontMetrics(typeCaption->font()).horizontalAdvance(text));
    for (QLabel *caption : captions)
        caption->setFixedWidth(captionWidth + 8);
    return form;
}

QWidget *AddItemView::makeFooter()
{
    auto *footer = new QWidget;
    auto *layout = new QHBoxLayout(footer);
    layout->setContentsMargins(24, 12, 24, 14);
    layout->setSpacing(12);
    layout->addStretch(1);
    m_cancel = new TextButton(QStringLiteral("Cancel"), TextButton::Kind::plain);
    m_confirm = DesignSystem::prominentButton(QString());
    // Return always means the confirm button, whichever other button has focus.
    for (QPushButton *button : {m_cancel, m_choose, m_chooseWorkingDirectory})
        button->setAutoDefault(false);
    // Return triggers the confirm button; `confirm` still checks the draft itself.
    m_confirm->setAutoDefault(true);
    m_confirm->setDefault(true);
    layout->addWidget(m_cancel);
    layout->addWidget(m_confirm);
    return footer;
}

void AddItemView::fill(const ItemDraft &draft)
{
    // Set before the texts, so the refreshes their change signals cause already use the draft's
    // kind.
    m_kind = draft.kind;
    m_title->setText(draft.title);
    m_value->setText(draft.value);
    m_workingDirectory->setText(draft.workingDirectory);
    m_runOnRestore->setChecked(draft.runOnRestore);
    (draft.managedJob ? m_background : m_terminal)->setChecked(true);
    m_suspendOnPause->setChecked(draft.suspendOnPause);
    // An item keeps its kind; only a new one may become another kind.
    for (QAbstractButton *button : std::as_const(m_kindButtons))
        button->setEnabled(!isEditing());
    m_title->setFocus(Qt::OtherFocusReason);
    // Called explicitly because setText sends no change signal when a field already holds the same
    // text.
    refresh();
}

// While editing, the request is ignored, but `refresh` still runs, so the checked segment snaps
// back to the item's kind.
void AddItemView::setKind(AddItemKind kind)
{
    if (isEditing())
        kind = m_kind;
    m_kind = kind;
    refresh();
}

// The fields as typed, untrimmed. The command options are copied whatever the kind.
ItemDraft AddItemView::draft() const
{
    return ItemDraft{.kind = m_kind,
                     .title = m_title->text(),
                     .value = m_value->text(),
                     .workingDirectory = m_workingDirectory->text(),
                     .runOnRestore = m_runOnRestore->isChecked(),
                     .managedJob = m_background->isChecked(),
                     .suspendOnPause = m_suspendOnPause->isChecked()};
}

void AddItemView::refresh()
{
    const QString kindTitle = AddItemKinds::title(m_kind);
    const QList<AddItemKind> kinds = AddItemKinds::allCases();
    for (qsizetype index = 0; index < m_kindButtons.size(); ++index)
        m_kindButtons[index]->setChecked(kinds.value(index) == m_kind);

    if (isEditing()) {
        setWindowTitle(QStringLiteral("Edit ") + kindTitle);
        m_heading->setText(QStringLiteral("Edit ") + kindTitle);
        m_subheading->setText(QStringLiteral("Changes are saved to this project."));
        m_confirm->setText(QStringLiteral("Save Changes"));
    } else {
        setWindowTitle(QStringLiteral("Add to Project"));
        m_heading->setText(QStringLiteral("Add to Project"));
        m_subheading->setText(QStringLiteral("Make this part of the workspace you can resume."));
        m_confirm->setText(QStringLiteral("Add ") + kindTitle);
    }

    const bool command = m_kind == AddItemKind::command;
    const bool path = m_kind == AddItemKind::folder || m_kind == AddItemKind::document;
    m_titleCaption->setText(command ? QStringLiteral("Command name") : QStringLiteral("Display name"));
    m_valueCaption->setText(AddItemKinds::valueLabel(m_kind));
    m_value->setPlaceholderText(m_kind == AddItemKind::link ? QStringLiteral("example.com")
                                : path                      ? QStringLiteral("~/Projects/…")
                                                            : QString());
    m_value->setAccessibleName(AddItemKinds::valueLabel(m_kind));
    m_title->setAccessibleName(m_titleCaption->text());

    const ItemDraft current = draft();
    // A blank field only keeps the button off; a refusal says why.
    const std::optional<QString> refusal = current.refusal();
    const bool background = m_background->isChecked();
    // Read before visibility changes: each test is true when a widget is about to flip. For
    // example, a hidden Choose button (hidden is true) with a path kind (path is true) means it is
    // about to appear.
    const bool reshaped = m_choose->isHidden() == path || m_commandOptions->isHidden() == command ||
                          m_note->isHidden() == background || m_backgroundOptions->isHidden() == background ||
                          m_problem->isHidden() == refusal.has_value();
    m_choose->setVisible(path);
    m_commandOptions->setVisible(command);
    m_backgroundOptions->setVisible(background);
    m_note->setVisible(background);

    m_problem->setText(refusal.value_or(QString()));
    m_problem->setVisible(refusal.has_value());
    // A blank title or value keeps the button off without showing any message.
    m_confirm->setEnabled(!current.problem());
    // The sheet fits its contents, growing and shrinking as the command options come and go.
    if (reshaped)
        adjustSize();
}

void AddItemView::chooseValue()
{
    // Only folders and documents take a picked location as their value.
    if (!m_chooser || (m_kind != AddItemKind::folder && m_kind != AddItemKind::document))
        return;
    const std::optional<QString> chosen = m_chooser(m_kind, this);
    if (!chosen)
        return;
    ItemDraft current = draft();
    current.takeLocation(*chosen);
    // Both the value and the title come from `takeLocation`; the title is set only when it
    // changed, so an untouched field gets no extra change signal.
    m_value->setText(current.value);
    if (m_title->text() != current.title)
        m_title->setText(current.title);
}

void AddItemView::chooseWorkingDirectory()
{
    // A working directory exists only for commands and is always chosen as a folder.
    if (!m_chooser || m_kind != AddItemKind::command)
        return;
    if (const std::optional<QString> chosen = m_chooser(AddItemKind::folder, this))
        m_workingDirectory->setText(*chosen);
}

void AddItemView::confirm()
{
    const ItemDraft current = draft();
    // Checked again here, so a draft with a problem never reaches the store.
    if (current.problem())
        return;
    if (m_store) {
        // A new item goes to whichever project is selected now.
        if (!isEditing())
            addItem(*m_store, current);
        // Only the project the item was opened from: a duplicated project shares its items' ids.
        else if (m_store->selectedProjectID() == m_project)
            editItem(*m_store, current, m_item);
    }
    // The sheet closes even when no store is set or the selection changed, in which case nothing
    // is saved.
    accept();
}
