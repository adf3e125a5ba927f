/*
 * Builds the overview's resume card as one column: a heading with tile, title, summary and
 * trailing action slot, then a feedback line, an empty repair slot, the restore details, a
 * divider, the focus note field and the return row. The owner pushes state in through the setters,
 * and several of them compare before writing so a repeated value leaves the widget untouched. User
 * input leaves only as signals: focusNoteEdited for typing and openReturnTargetRequested for the
 * open button. setReturnMarker keeps the target it was given, so returnTarget() always matches the
 * button currently shown.
 */
#include "ui/overview/ResumeCard.h"

#include "ui/overview/OverviewBlocks.h"
#include "ui/overview/RestoreDetails.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

ResumeCard::ResumeCard(QWidget *parent)
    : Card(18, nullptr, parent), m_tile(new SymbolTile(QStringLiteral("rectangle.on.rectangle"), Qt::gray, tileSize)),
      m_title(new QLabel(QStringLiteral("Restore preview"))), m_summary(new Eliding<ToneLabel>),
      m_headingActions(new QHBoxLayout), m_feedback(new ToneLabel), m_repairSlot(new QWidget),
      m_details(new RestoreDetails), m_focusSymbol(new SymbolGlyph(QStringLiteral("scope"), 16)),
      m_focusField(new QLineEdit), m_returnRow(new QWidget),
      m_returnSymbol(new SymbolGlyph(QStringLiteral("bookmark.fill"), 15)), m_returnLabel(new Eliding<QLabel>),
      m_open(new BorderedButton(QString()))
{
    // The slot gets an empty, margin-free layout so whatever is later added through repairSlot()
    // sits flush; it stays hidden until the owner shows it.
    auto *repairLayout = new QVBoxLayout(m_repairSlot);
    repairLayout->setContentsMargins(0, 0, 0, 0);
    m_repairSlot->hide();

    // Feedback stays hidden until setFeedback receives non-empty text, and the details until
    // setPlan finds they have content.
    m_feedback->setFont(DesignSystem::font(TextStyle::caption));
    m_feedback->setWordWrap(true);
    m_feedback->setTextFormat(Qt::PlainText);
    m_feedback->hide();
    m_details->hide();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildHeading());
    column->addWidget(m_feedback);
    column->addWidget(m_repairSlot);
    column->addWidget(m_details);
    column->addWidget(new Divider);
    column->addWidget(buildFocusRow());
    column->addWidget(buildReturnRow());
    setContent(content);
}

QWidget *ResumeCard::buildHeading()
{
    m_title->setFont(DesignSystem::font(TextStyle::headline));
    m_summary->setFont(DesignSystem::font(TextStyle::subheadline));
    m_summary->setTextFormat(Qt::PlainText);
    // An ignored horizontal policy lets the layout give the summary less width than its text
    // needs, so a long summary cannot widen the card.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_summary);

    m_headingActions->setContentsMargins(0, 0, 0, 0);
    m_headingActions->setSpacing(8);

    auto *heading = new QWidget;
    auto *row = new QHBoxLayout(heading);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    // Only the text column stretches, which keeps the tile at the left and the heading actions at
    // the right edge.
    row->addLayout(texts, 1);
    row->addLayout(m_headingActions);
    return heading;
}

QWidget *ResumeCard::buildFocusRow()
{
    m_focusField->setPlaceholderText(QStringLiteral("What are you focused on?"));
    m_focusField->setFrame(false);
    m_focusField->setFont(DesignSystem::font(TextStyle::body));
    m_focusField->setAccessibleName(QStringLiteral("Focus note"));
    // A plain field: the card shows through instead of the style's text box.
    QPalette plain = m_focusField->palette();
    // A transparent base colour lets the card show through the field instead of the style's text
    // box.
    plain.setColor(QPalette::Base, Qt::transparent);
    m_focusField->setPalette(plain);
    // textEdited, not textChanged: only the user's edits are written back.
    connect(m_focusField, &QLineEdit::textEdited, this, &ResumeCard::focusNoteEdited);

    auto *focus = new QWidget;
    auto *row = new QHBoxLayout(focus);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_focusSymbol, 0, Qt::AlignVCenter);
    row->addWidget(m_focusField, 1);
    return focus;
}

QWidget *ResumeCard::buildReturnRow()
{
    m_returnLabel->setFont(DesignSystem::font(TextStyle::body, QFont::Medium));
    m_returnLabel->setTextFormat(Qt::PlainText);
    m_returnLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The button starts hidden; setReturnMarker shows it only when the marker names a target.
    m_open->hide();
    connect(m_open, &QPushButton::clicked, this, &ResumeCard::openReturnTargetRequested);

    auto *row = new QHBoxLayout(m_returnRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_returnSymbol, 0, Qt::AlignVCenter);
    row->addWidget(m_returnLabel, 1);
    row->addWidget(m_open, 0, Qt::AlignVCenter);
    // The row stays hidden until a marker that is not pending arrives.
    m_returnRow->hide();
    return m_returnRow;
}

void ResumeCard::setAccent(const QColor &accent)
{
    m_tile->setColor(accent);
    m_focusSymbol->setColor(accent);
    m_returnSymbol->setColor(accent);
}

void ResumeCard::setPlan(const RestorePlan &plan)
{
    const QString summary = plan.summary();
    // Comparing first avoids resetting text and tooltip when the plan is pushed again unchanged.
    if (m_summary->text() != summary) {
        m_summary->setText(summary);
        m_summary->setToolTip(summary);
    }
    m_details->setPlan(plan);
    m_details->setVisible(RestoreDetails::hasContent(plan));
}

void ResumeCard::setFeedback(const std::optional<QString> &feedback)
{
    // A missing message and an empty one both end up as an empty string, and both hide the line.
    const QString text = feedback.value_or(QString());
    if (m_feedback->text() != text)
        m_feedback->setText(text);
    m_feedback->setVisible(!text.isEmpty());
}

void ResumeCard::setFocusNote(const QString &note)
{
    // QLineEdit::setText moves the cursor to the end, so an echo of the user's own typing must not
    // be written back; setText also never emits textEdited, so this cannot loop.
    if (m_focusField->text() != note)
        m_focusField->setText(note);
}

void ResumeCard::setReturnMarker(const std::optional<ReturnMarker> &marker, const std::optional<RestoreAction> &target)
{
    // A pending marker counts as no marker, and the target is cleared so returnTarget() reports
    // nothing while the row is hidden.
    if (!marker || marker->pending) {
        m_target.reset();
        m_returnRow->hide();
        return;
    }
    // An empty note falls back to a generic line, so the row never shows blank.
    const QString text = marker->note.isEmpty() ? QStringLiteral("Pick up where you left off") : marker->note;
    m_returnLabel->setText(text);
    m_returnLabel->setToolTip(text);
    m_target = target;
    if (target) {
        // A long title ends in "…" rather than pushing the note aside.
        const QString title = m_open->fontMetrics().elidedText(target->title(), Qt::ElideRight, openTitleWidth);
        m_open->setText(QStringLiteral("Open %1").arg(title));
        m_open->setToolTip(QStringLiteral("Open %1").arg(target->title()));
        m_open->updateGeometry();
    }
    // Without a target, the row still shows the note but offers no button.
    m_open->setVisible(target.has_value());
    m_returnRow->show();
}

void ResumeCard::setRestoring(bool restoring)
{
    // The open button is disabled while a restore runs.
    m_open->setEnabled(!restoring);
}
