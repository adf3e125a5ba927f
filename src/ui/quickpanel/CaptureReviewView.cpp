/*
 * Makes a shelf from what is open, using two pages of a stacked widget: a reading page with a busy
 * bar and Cancel while the reader runs, and a review page with the shelf name, one checkable row
 * per found folder or web page, error and note lines, and Scan again / Cancel / Create Shelf.
 * startReading drops the draft and shows the reading page. showDraft builds a CaptureDraft from
 * the result, rebuilds the rows and switches to the review page. The draft is the shared state:
 * name edits and box toggles write into it, refreshTicks copies its selection back to the boxes,
 * and refreshEnabled gates Create on it.
 */
#include "ui/quickpanel/CaptureReviewView.h"

#include "store/AppStore.h"
#include "ui/overview/OverviewBlocks.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/Divider.h"

#include <QCheckBox>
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

using DesignSystem::TextStyle;

namespace {
constexpr int reviewWidth = 480;
constexpr int reviewHeight = 375;

// A value cut in the middle, so both the start and the end of a long path or address show.
class MiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A zero minimum width lets layouts squeeze the label as narrow as they like; paintEvent then
    // elides the text to whatever width it is given.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        // The label draws itself instead of using QLabel's painting, cutting the text in the
        // middle to fit the contents width, so a long path keeps both its start and its end around
        // an ellipsis.
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};
} // namespace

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
    // A fixed height keeps the panel from resizing as the row count changes; the scroll area
    // absorbs long lists.
    setFixedHeight(reviewHeight);
    addHeading(QStringLiteral("square.stack.3d.up.badge.plus"), panelTitle());

    // While reading: the progress text, then Cancel.
    auto *reading = new QWidget;
    auto *readingLayout = new QVBoxLayout(reading);
    readingLayout->setContentsMargins(0, 0, 0, 0);
    readingLayout->setSpacing(10);
    readingLayout->addStretch(1);
    auto *progress = new QProgressBar;
    // A 0–0 range turns the bar into an indeterminate busy indicator.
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
    // Notes stay hidden until showDraft receives some.
    m_notes->setVisible(false);
    reviewLayout->addWidget(m_notes);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    auto *listed = new QWidget;
    auto *listedLayout = new QVBoxLayout(listed);
    listedLayout->setContentsMargins(0, 0, 0, 0);
    listedLayout->setSpacing(6);
    listedLayout->addWidget(m_rows);
    listedLayout->addWidget(m_empty);
    listedLayout->addWidget(m_errors);
    listedLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(listed);
    scroll->setWidgetResizable(true);
    // With horizontal scrolling off, rows must fit the width, and MiddleElidedLabel shortens them
    // to fit.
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

    m_pages->addWidget(reading);
    m_pages->addWidget(review);
    stack()->addWidget(m_pages, 1);

    connect(m_scanAgain, &QPushButton::clicked, this, &CaptureReviewView::scanAgain);
    connect(m_cancel, &QPushButton::clicked, this, &QuickPanelScreen::closeRequested);
    connect(m_create, &QPushButton::clicked, this, &CaptureReviewView::create);
    // Renaming can change which items are ticked, so the boxes are re-synced; Create is then
    // re-gated, since an empty name disables it.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_draft) {
            m_draft->rename(text);
            refreshTicks();
        }
        refreshEnabled();
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // A window-wide context lets Escape close the panel whichever child has focus.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QuickPanelScreen::closeRequested);
    // Both the main Return key and keypad Enter create the shelf, but only once a draft exists and
    // Create is enabled, so neither acts while reading.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_draft && m_create->isEnabled())
                create();
        });
    }
    if (m_store)
        connect(m_store, &AppStore::isRestoringChanged, this, &CaptureReviewView::refreshEnabled);
    startReading();
}

QString CaptureReviewView::panelTitle() const
{
    return QStringLiteral("Make a shelf from what’s open");
}

QWidget *CaptureReviewView::initialFocus() const
{
    // The review page focuses the name, and the reading page focuses its Cancel button.
    return m_draft ? static_cast<QWidget *>(m_name) : static_cast<QWidget *>(m_readingCancel);
}

void CaptureReviewView::scanAgain()
{
    startReading();
}

void CaptureReviewView::startReading()
{
    // Dropping the draft also makes the Enter shortcut and create() do nothing until the new
    // result arrives.
    m_draft.reset();
    m_pages->setCurrentIndex(0);
    // A reading still under way belongs to the earlier scan; what it finds is dropped.
    const int generation = ++m_scanGeneration;
    // Without a reader, an empty result is shown at once, so the review page opens with only the
    // empty-state hint.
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

void CaptureReviewView::showDraft(const CaptureContext::Result &result)
{
    m_draft = CaptureDraft::fromCandidates(result.first);
    m_name->setText(m_draft->name);

    // The box list is cleared first so it never points at rows about to go; the loop takes every
    // layout item, rows and dividers alike, and leaves widget deletion to the event loop.
    m_boxes.clear();
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }

    const QColor indigo = DesignSystem::indigo(palette());
    for (const Suggestion &item : m_draft->items) {
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 6, 0, 6);
        rowLayout->setSpacing(9);
        auto *box = new QCheckBox;
        // An item without a title is labelled, and named for accessibility, by its value.
        const QString title = item.title.isEmpty() ? item.value : item.title;
        box->setAccessibleName(title);
        box->setChecked(m_draft->selected.contains(item.id()));
        const QString id = item.id();
        // The id is copied into the toggle handler so each box writes to its own item in the
        // current draft.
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
        // A divider follows each row, so the layout holds two items per suggestion, while m_boxes
        // holds one box per item in the draft's order, which refreshTicks relies on.
        m_rowsLayout->addWidget(new Divider);
        m_boxes.push_back(box);
    }
    m_empty->setVisible(m_draft->items.empty());
    // Errors and notes are each shown one per line, and each line is hidden when its list is
    // empty.
    m_errors->setText(result.second.join(QLatin1Char('\n')));
    m_errors->setVisible(!result.second.isEmpty());
    m_notes->setText(result.notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!result.notes.isEmpty());

    m_pages->setCurrentIndex(1);
    refreshEnabled();
    // Focus moves to the name only if the panel is visible in the active window, so a scan
    // finishing in the background does not pull focus.
    if (isVisible() && window()->isActiveWindow())
        m_name->setFocus();
}

void CaptureReviewView::refreshTicks()
{
    if (!m_draft)
        return;
    // The loop is bounded by both sizes, so a mismatch between boxes and items cannot index past
    // either list.
    for (size_t index = 0; index < m_boxes.size() && index < m_draft->items.size(); ++index) {
        // Set quietly: a tick the name gave is not one the user gave.
        const QSignalBlocker quiet(m_boxes[index]);
        m_boxes[index]->setChecked(m_draft->selected.contains(m_draft->items[index].id()));
    }
}

void CaptureReviewView::refreshEnabled()
{
    // Create needs a draft, a name that is not only spaces, at least one ticked item and a store
    // that is not restoring; for example, a name of "  " trims to empty and disables it.
    const bool ready = m_draft && !m_draft->name.trimmed().isEmpty() && !m_draft->selected.empty() && m_store &&
                       !m_store->isRestoring();
    m_create->setEnabled(ready);
}

void CaptureReviewView::create()
{
    // The checks are repeated because create() is also reached through the Return shortcut; if
    // saveCapture fails, the panel stays open.
    if (!m_draft || !m_store || !m_create->isEnabled())
        return;
    if (m_store->saveCapture(*m_draft))
        emit closeRequested();
}
