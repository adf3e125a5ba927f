/*
 * Shows a restore plan as a disclosure: a toggle button above a body grid, with one row per plan
 * entry, a window note and one row per job. setPlan stores the plan and marks the lines out of
 * date. They are built only once the group is open, through setExpanded, or when read through an
 * accessor that goes through built(). m_built and m_expanded together decide when rebuild runs.
 * Each rebuild swaps in a new body widget instead of emptying the old grid.
 */
#include "ui/overview/RestoreDetails.h"

#include "BundleInfo.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Eliding.h"
#include "ui/widgets/ToneLabel.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using DesignSystem::TextStyle;
using Operation = RestorePlan::Operation;

namespace {

// A plain-text caption. The ignored horizontal size policy lets long text elide to the column
// instead of widening the grid, and the tooltip keeps the full text. Secondary captions use the
// toned label.
QLabel *captionLabel(const QString &text, bool secondary, Qt::Alignment alignment = Qt::AlignLeft)
{
    QLabel *label = secondary ? static_cast<QLabel *>(new Eliding<ToneLabel>(text)) : new Eliding<QLabel>(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DesignSystem::font(TextStyle::caption));
    label->setAlignment(alignment | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(text);
    return label;
}

// Missing folders and documents are the entries drawn as warnings.
bool isMissing(Operation operation)
{
    return operation == Operation::missingFolder || operation == Operation::missingDocument;
}

} // namespace

RestoreDetails::RestoreDetails(QWidget *parent)
    : QWidget(parent), m_toggle(new QToolButton), m_body(new QWidget), m_grid(new QGridLayout(m_body))
{
    m_toggle->setText(QStringLiteral("View restore details"));
    // Not checkable: a checked tool button draws sunken, and a disclosure only turns its arrow.
    m_toggle->setAutoRaise(true);
    m_toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toggle->setArrowType(Qt::RightArrow);
    m_toggle->setFont(DesignSystem::font(TextStyle::caption, QFont::Medium));
    m_toggle->setCursor(Qt::PointingHandCursor);

    m_grid->setContentsMargins(18, 2, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(3);
    // Spare width is shared 3:2 between the title column and the label column.
    m_grid->setColumnStretch(0, 3);
    m_grid->setColumnStretch(1, 2);
    m_body->hide();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_toggle, 0, Qt::AlignLeft);
    column->addWidget(m_body);

    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void RestoreDetails::setExpanded(bool expanded)
{
    // Builds before showing, so the body appears already filled.
    m_expanded = expanded;
    m_toggle->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    if (expanded)
        built();
    m_body->setVisible(expanded);
}

// Returns *this so that each accessor can build and read in one expression.
RestoreDetails &RestoreDetails::built()
{
    if (!m_built)
        rebuild();
    return *this;
}

void RestoreDetails::setPlan(const RestorePlan &plan)
{
    // An equal plan keeps the lines already made. Otherwise they are marked out of date and
    // rebuilt only if the group is open.
    if (m_plan == plan)
        return;
    m_plan = plan;
    m_built = false;
    if (m_expanded)
        rebuild();
}

void RestoreDetails::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The warning colour is the theme's orange: a theme switch redraws the lines in the new one.
    if (event->type() == QEvent::PaletteChange && m_plan) {
        m_built = false;
        if (m_expanded)
            rebuild();
    }
}

void RestoreDetails::rebuild()
{
    m_built = true;
    // A fresh body: taking thousands of lines out of a grid one by one costs quadratic time.
    auto *body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(m_grid->contentsMargins());
    grid->setHorizontalSpacing(m_grid->horizontalSpacing());
    grid->setVerticalSpacing(m_grid->verticalSpacing());
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    body->setVisible(m_expanded);
    // replaceWidget returns the old layout item, which is deleted; deleting the old body then
    // frees all its labels. Margins and spacing are copied from the old grid first.
    delete layout()->replaceWidget(m_body, body);
    delete m_body;
    m_body = body;
    m_grid = grid;
    m_entryTitles.clear();
    // These pointed into the old body, so they are cleared along with it.
    m_entryLabels.clear();
    m_windowNote = nullptr;
    m_jobNames.clear();
    m_jobStates.clear();
    if (!m_plan)
        return;

    int row = 0;
    for (const RestorePlan::Entry &entry : m_plan->entries) {
        QLabel *title = captionLabel(entry.action.title(), false);
        // A missing entry's label is a plain label recoloured orange from this widget's palette;
        // the others use the toned style. The property records which are warnings.
        QLabel *label = captionLabel(entry.label(), !isMissing(entry.operation), Qt::AlignRight);
        label->setProperty(missingProperty, isMissing(entry.operation));
        if (isMissing(entry.operation)) {
            QPalette warning = label->palette();
            warning.setColor(QPalette::WindowText,
                             DesignSystem::systemColor(DesignSystem::SystemColor::orange, palette()));
            label->setPalette(warning);
        }
        m_grid->addWidget(title, row, 0);
        m_grid->addWidget(label, row, 1);
        m_entryTitles.append(title);
        m_entryLabels.append(label);
        ++row;
    }

    // The note spans both columns and comes after all entries.
    const bool windows = std::any_of(m_plan->entries.begin(), m_plan->entries.end(), [](const auto &entry) {
        return entry.operation == Operation::restoreWindow || entry.operation == Operation::reuseWindow;
    });
    if (windows) {
        m_windowNote = new ToneLabel(
            QStringLiteral("If a saved window has closed, %1 opens a replacement.").arg(BundleInfo::productName()));
        m_windowNote->setFont(DesignSystem::font(TextStyle::caption));
        m_windowNote->setWordWrap(true);
        m_grid->addWidget(m_windowNote, row++, 0, 1, 2);
    }

    // Jobs come last; a paused job reads "Continue paused job", any other "Keep job running".
    for (const RestorePlan::Job &job : m_plan->jobs) {
        QLabel *name = captionLabel(job.name, false);
        QLabel *state =
            captionLabel(job.paused ? QStringLiteral("Continue paused job") : QStringLiteral("Keep job running"), true,
                         Qt::AlignRight);
        m_grid->addWidget(name, row, 0);
        m_grid->addWidget(state, row, 1);
        m_jobNames.append(name);
        m_jobStates.append(state);
        ++row;
    }
}
