/*
 * Shows a dialog that answers a typed question from the document history of every project, as rows
 * that each have an Open button, and holds the switches and the Clear command for that history.
 * The constructor builds the header, the hidden options frame, the search field and a scroll list
 * whose layout ends in a stretch. It then connects store signals to refresh and refreshOptions.
 * refresh parses the question into a HistoryQuery and searches a HistoryIndex that is built lazily
 * from the store's projects and dropped whenever a change touches what it holds; then it rebuilds
 * every row through makeRow. A row's button calls openResult, which closes the dialog, selects the
 * result's project and hands the document to the session.
 */
#include "ui/history/FindAgainView.h"

#include "history/DocumentHistory.h"
#include "repair/FolderRepair.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToggleSwitch.h"
#include "ui/widgets/ToneLabel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

// The empty view starts with blank texts, and only refresh fills in its title and message, so the
// constructor has to call refresh before the dialog is first shown.
FindAgainView::FindAgainView(AppStore *store, SessionController *session, DocumentHistory *history, QWidget *parent)
    : QDialog(parent), m_store(store), m_session(session), m_history(history), m_question(new QLineEdit),
      m_scroll(new QScrollArea), m_list(new QWidget), m_rows(new QVBoxLayout(m_list)),
      m_empty(new EmptyShelfView(QStringLiteral("doc.text.magnifyingglass"), QString(), QString(), QString(), {}))
{
    setObjectName(QStringLiteral("findAgain"));
    setWindowTitle(QStringLiteral("Find It Again"));
    setMinimumSize(610, 430);
    resize(690, 470);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    column->addWidget(buildOptions());

    auto *search = new QHBoxLayout;
    search->addWidget(new SymbolGlyph(QStringLiteral("magnifyingglass"), 16));
    m_question->setPlaceholderText(QStringLiteral("The PDF I had open with the pricing spreadsheet last Tuesday"));
    m_question->setClearButtonEnabled(true);
    search->addWidget(m_question, 1);
    column->addLayout(search);

    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item of m_rows, which keeps the rows at the top of the list;
    // refresh inserts above it and removes everything except it.
    m_rows->addStretch(1);
    m_scroll->setWidget(m_list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area and the empty view both take stretch 1, and refresh shows exactly one of
    // them, so they share the same space.
    column->addWidget(m_scroll, 1);
    column->addWidget(m_empty, 1);

    connect(m_question, &QLineEdit::textChanged, this, &FindAgainView::refresh);
    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, [this] {
            // The projects were replaced wholesale, so the index is dropped and the refresh that
            // follows rebuilds it from the new list.
            m_index.reset();
            refresh();
        });
        // The index holds each project's name and document history; nothing else it shows is
        // kept in a project.
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid, AppStore::Parts parts) {
            // A change that touches none of these three parts returns here and keeps both the
            // current index and the current rows.
            if (!(parts & (AppStore::Part::identity | AppStore::Part::documentHistory | AppStore::Part::documents)))
                return;
            m_index.reset();
            refresh();
        });
        connect(m_store, &AppStore::settingsChanged, this, &FindAgainView::refreshOptions);
        // Whether a row's Open button is enabled depends on isRestoring, so every row is rebuilt
        // when that changes.
        connect(m_store, &AppStore::isRestoringChanged, this, &FindAgainView::refresh);
    }
    // Both refreshes run before the first show: the switches need their settings, and the empty
    // view needs its texts.
    refreshOptions();
    refresh();
    m_question->setFocus();
}

QWidget *FindAgainView::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new SymbolTile(QStringLiteral("clock.arrow.circlepath"), DesignSystem::indigo(palette()), 38));
    auto *title = new QLabel(QStringLiteral("Find It Again"));
    title->setFont(DesignSystem::font(TextStyle::title2, QFont::Bold));
    row->addWidget(title);
    row->addStretch(1);
    m_optionsButton = DesignSystem::iconButton(QStringLiteral("slider.horizontal.3"),
                                               QStringLiteral("Document history settings"), palette());
    // m_options is read when the button is clicked, not here, so it can still be null while the
    // header is being built ahead of buildOptions.
    connect(m_optionsButton, &QToolButton::clicked, this, [this] { m_options->setVisible(!m_options->isVisible()); });
    row->addWidget(m_optionsButton);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::reject); // Escape does the same
    row->addWidget(done);
    return header;
}

QWidget *FindAgainView::buildOptions()
{
    m_options = new QFrame;
    m_options->setObjectName(QStringLiteral("historyOptions"));
    auto *column = new QVBoxLayout(m_options);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);
    // Each toggle gets its label's text as its accessible name, because the label beside it is a
    // separate widget that is not tied to it.
    const auto switchRow = [&](const QString &text, ToggleSwitch *toggle) {
        auto *row = new QHBoxLayout;
        auto *label = new QLabel(text);
        row->addWidget(label, 1);
        row->addWidget(toggle);
        toggle->setAccessibleName(text);
        column->addLayout(row);
    };
    m_remember = new ToggleSwitch;
    m_observe = new ToggleSwitch;
    switchRow(QStringLiteral("Remember documents opened through Corvane"), m_remember);
    switchRow(QStringLiteral("Include open documents from other apps"), m_observe);
    auto *caption = new ToneLabel(QStringLiteral(
        "While a shelf is active, Corvane remembers the open files of other programs that are in its saved folders "
        "and document list. History stays on this computer."));
    caption->setWordWrap(true);
    caption->setFont(DesignSystem::font(TextStyle::caption));
    column->addWidget(caption);
    m_clear = new QPushButton(QStringLiteral("Clear History…"));
    m_clear->setAutoDefault(false);
    auto *clearRow = new QHBoxLayout;
    clearRow->addWidget(m_clear);
    clearRow->addStretch(1);
    column->addLayout(clearRow);
    column->addWidget(new Divider);
    // The frame starts hidden; only the header's options button shows or hides it.
    m_options->hide();

    // A click only reaches m_history. With a null m_history the switch keeps its clicked state
    // until the next settingsChanged resets it from the settings.
    connect(m_remember, &ToggleSwitch::clicked, this, [this](bool on) {
        if (m_history)
            m_history->setHistoryEnabled(on);
    });
    connect(m_observe, &ToggleSwitch::clicked, this, [this](bool on) {
        if (m_history)
            m_history->setObserveOtherApps(on);
    });
    connect(m_clear, &QPushButton::clicked, this, &FindAgainView::confirmClear);
    return m_options;
}

void FindAgainView::refreshOptions()
{
    if (!m_store)
        return;
    const AppSettings &settings = m_store->settings();
    m_remember->setChecked(settings.recordsDocumentHistory());
    m_observe->setChecked(settings.observesDocumentWindows());
    // The observe switch is disabled while recording is off, but it keeps its stored value.
    m_observe->setEnabled(settings.recordsDocumentHistory());
}

void FindAgainView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_question->setFocus();
    // What other programs show right now joins the history before the user asks.
    if (m_history)
        QCoro::connect(m_history->observeDocuments(), this, [] {});
}

QPushButton *FindAgainView::openButton(size_t index) const
{
    // An index past the end returns null. The vector holds one button per row of the last refresh,
    // in row order.
    return index < m_openButtons.size() ? m_openButtons[index] : nullptr;
}

void FindAgainView::refresh()
{
    if (!m_store)
        return;
    // The index is built once from the store's projects and kept until a store signal resets it,
    // so typing only re-runs the search.
    if (!m_index)
        m_index.emplace(m_store->projects());
    // The current time and the system zone are passed along with the text, so each refresh parses
    // the question against the moment it runs.
    const HistoryQuery query = HistoryQuery::parse(m_question->text(), Time::now(), QTimeZone::systemTimeZone());
    // At most resultLimit (100) matches are kept, and each one becomes a row.
    m_results = m_index->search(query, resultLimit);

    // This loop removes every item above the trailing stretch. Deleting the widgets frees the
    // rows, the dividers and their buttons, which is why m_openButtons is cleared before any new
    // row is made.
    while (m_rows->count() > 1) {
        QLayoutItem *item = m_rows->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_openButtons.clear();
    for (size_t i = 0; i < m_results.size(); ++i) {
        // Dividers go only between rows: n results give n − 1 dividers, each inserted just above
        // the stretch.
        if (i > 0)
            m_rows->insertWidget(m_rows->count() - 1, new Divider);
        m_rows->insertWidget(m_rows->count() - 1, makeRow(m_results[i]));
    }

    const bool empty = m_results.empty();
    m_scroll->setVisible(!empty);
    m_empty->setVisible(empty);
    // A question made only of spaces counts as blank, so the empty view talks about having no
    // history rather than about having no match.
    if (m_question->text().trimmed().isEmpty()) {
        m_empty->setTitle(QStringLiteral("No document history yet"));
        m_empty->setMessage(QStringLiteral("Open documents through a shelf to remember them here."));
    } else {
        m_empty->setTitle(QStringLiteral("No matching documents"));
        m_empty->setMessage(QStringLiteral("Try a file type, a word from the name, or another day."));
    }
}

QWidget *FindAgainView::makeRow(const HistoryMatch &match)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 10, 4, 10);
    line->setSpacing(10);
    line->addWidget(new SymbolGlyph(QStringLiteral("doc.text"), 18), 0, Qt::AlignTop);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *name = new QLabel(match.document.name);
    name->setFont(DesignSystem::font(TextStyle::headline));
    name->setTextFormat(Qt::PlainText);
    text->addWidget(name);
    const QDateTime local = Time::toDateTime(match.visit.date).toLocalTime();
    const QLocale locale;
    auto *context = new ToneLabel(match.projectName + QStringLiteral(" · ") +
                                  locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(", ") +
                                  locale.toString(local.time(), QLocale::ShortFormat));
    context->setFont(DesignSystem::font(TextStyle::caption));
    context->setTextFormat(Qt::PlainText);
    text->addWidget(context);
    QStringList others;
    // The other documents of the same visit are listed by name; this document is skipped by exact
    // path equality.
    for (const DocumentReference &other : match.visit.documents) {
        if (other.path != match.document.path)
            others.append(other.name);
    }
    if (!others.isEmpty()) {
        // The prefix depends on the visit's source. A windows visit says the files were open
        // together; any other source says they were opened through the app.
        const QString prefix = match.visit.source == DocumentVisit::Source::windows
                                   ? QStringLiteral("Open alongside ")
                                   : QStringLiteral("Also opened through Corvane: ");
        auto *alongside = new QLabel(prefix + others.join(QStringLiteral(", ")));
        alongside->setFont(DesignSystem::font(TextStyle::callout));
        alongside->setTextFormat(Qt::PlainText);
        alongside->setWordWrap(true);
        text->addWidget(alongside);
    }
    line->addLayout(text, 1);

    // Existence is checked once, while the row is built, and it decides both the button's label
    // and whether the button can be pressed.
    const bool exists = FolderRepair::exists(match.document.path, FolderRepair::Kind::document);
    auto *button = new QPushButton(exists ? QStringLiteral("Open") : QStringLiteral("Unavailable"));
    button->setAutoDefault(false);
    // m_store is not null-checked here because makeRow is only reached from refresh, after refresh
    // has already returned on a null store.
    button->setEnabled(exists && !m_store->isRestoring());
    // The match is captured by value because the next refresh replaces m_results, which would
    // leave a reference pointing at freed data.
    connect(button, &QPushButton::clicked, this, [this, match] { openResult(match); });
    line->addWidget(button, 0, Qt::AlignVCenter);
    m_openButtons.push_back(button);
    return row;
}

void FindAgainView::confirmClear()
{
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("clearHistoryConfirmation"));
    box.setIcon(QMessageBox::Warning);
    box.setText(QStringLiteral("Clear document history for all shelves?"));
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *clear = box.addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
    PromptWindows::attach(&box);
    // exec blocks until the box closes. Cancel, Escape or closing the window leaves clickedButton
    // different from clear, so nothing is cleared.
    box.exec();
    if (box.clickedButton() == clear && m_history)
        m_history->clearDocumentHistory();
}

void FindAgainView::openResult(const HistoryMatch &match)
{
    // openResult is public and can be called directly, so it repeats the restoring check that also
    // disables the Open buttons.
    if (!m_store || m_store->isRestoring())
        return;
    const Project *project = m_store->project(match.project);
    if (!project)
        return;
    // Both sides of the comparison go through standardized, so the shelf entry is found even when
    // the history stored the path in another form.
    const QString path = FolderRepair::standardized(match.document.path);
    DocumentItem document;
    const auto saved = std::find_if(project->documents.begin(), project->documents.end(),
                                    [&](const DocumentItem &d) { return FolderRepair::standardized(d.path) == path; });
    if (saved != project->documents.end()) {
        // Taking the shelf's own item keeps all its saved fields, instead of only the name and
        // path that the history holds.
        document = *saved;
    } else {
        // Not (or no longer) on the shelf: opened all the same, without being added to it.
        document.name = match.document.name;
        document.path = match.document.path;
        document.lastOpened = Time::now();
    }
    // The id is copied out before accept closes the dialog and select changes the store.
    const QUuid projectID = match.project;
    accept();
    m_store->select(projectID);
    if (m_session)
        m_session->openResource(RestoreAction::document(document), SessionController::SpotEditing::asSaved);
}
