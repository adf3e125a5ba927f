/*
 * A modal sheet that edits the selected project's name, subtitle, symbol and accent, each change
 * going straight into the store through editSelected. The constructor builds a fixed header and
 * footer around a scroll area. The editing column inside it is rebuilt by rebuildColumn whenever
 * the selected project's id differs from m_columnProject. refresh runs on projectsReplaced, on
 * identity changes of the selected project and on selection changes, and after every accent or
 * symbol press. It rebuilds the column when needed, then copies the store's values into the
 * fields, the tile and the check states.
 */
#include "ui/settings/ProjectEditorSheet.h"

#include "model/ProjectRecords.h"
#include "store/AppStore.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/Divider.h"
#include "ui/widgets/FlowLayout.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using DesignSystem::TextStyle;

namespace {

QString capitalised(const QString &text)
{
    // Upper-cases only the first character, so "abc" becomes "Abc"; an empty string comes back
    // unchanged.
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// A circle filled with an accent's gradient, with a soft shadow in the same colour and a check mark
// over the project's current accent.
class AccentCircle final : public QAbstractButton {
public:
    // The circle's size; the widget is 31 + 2 × 3 = 37 square, which leaves room for the shadow
    // outside the circle.
    static constexpr int diameter = 31;
    static constexpr int shadowRoom = 3;

    AccentCircle(AccentColor accent, QWidget *parent = nullptr) : QAbstractButton(parent), m_accent(accent)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(diameter + 2 * shadowRoom, diameter + 2 * shadowRoom);
        const QString name = capitalised(AccentColors::rawValue(accent));
        setToolTip(name);
        setAccessibleName(name);
    }

    AccentColor accent() const { return m_accent; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = DesignSystem::accentColor(m_accent);
        // The circle sits one point above centre (top at 2 rather than 3), which gives more room
        // below for the shadow that is drawn two points lower.
        const QRectF circle(shadowRoom, shadowRoom - 1, diameter, diameter);
        // The shadow: the accent at 20 % fading out just past the circle's edge, a little lower.
        QRadialGradient shadow(circle.center() + QPointF(0, 2), diameter / 2.0 + shadowRoom);
        // The gradient's radius is 15.5 + 3 = 18.5, so the 0.8 stop falls at 14.8, just inside the
        // circle's 15.5 edge. The visible fade therefore runs from 20 % alpha under the rim down
        // to nothing at 18.5.
        shadow.setColorAt(0.8, DesignSystem::withAlpha(color, 0.2));
        shadow.setColorAt(1, DesignSystem::withAlpha(color, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        // The ellipse uses the gradient's own centre and radius, so the shadow ends exactly where
        // its alpha reaches zero, with no hard edge.
        painter.drawEllipse(circle.center() + QPointF(0, 2), diameter / 2.0 + shadowRoom, diameter / 2.0 + shadowRoom);
        // Painted after the shadow, so the solid gradient circle covers the shadow's inner part.
        painter.setBrush(DesignSystem::gradient(color, circle));
        painter.drawEllipse(circle);
        // Only the circle whose accent matches the project is checked, because refresh sets every
        // circle's state from the store.
        if (isChecked())
            SymbolCatalog::paint(painter, circle, QStringLiteral("checkmark"), Qt::white, 16);
        // The ring shows only when focus arrived by keyboard, so clicking a circle does not leave
        // a ring behind.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(DesignSystem::withAlpha(palette().color(QPalette::Highlight), 0.6), 2));
            painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
        }
    }

private:
    AccentColor m_accent;
};

// One square of the symbol picker. The current symbol is drawn in the accent colour on a tint of it,
// the others in the secondary colour on a faint tint.
class SymbolChoice final : public QAbstractButton {
public:
    static constexpr int side = 42;

    SymbolChoice(const QString &symbol, QWidget *parent = nullptr) : QAbstractButton(parent), m_symbol(symbol)
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(side, side);
        setAccessibleName(symbol);
    }

    QString symbol() const { return m_symbol; }
    // refresh calls this on every square, checked or not, so an unchecked square already holds the
    // current accent when a later press checks it.
    void setAccent(const QColor &accent)
    {
        m_accent = accent;
        update();
    }
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A checked square uses the project's accent; the others use the palette's secondary
        // colour at 8 % under the symbol.
        const QColor tone = isChecked() ? m_accent : DesignSystem::secondaryColor(palette());
        const QRectF bounds(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignSystem::withAlpha(tone, isChecked() ? 0.2 : 0.08));
        painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 10));
        SymbolCatalog::paint(painter, bounds, m_symbol,
                             isChecked() ? m_accent : DesignSystem::secondaryColor(palette()), 19);
        DesignSystem::paintFocusRing(painter, this, bounds, 9);
    }

private:
    QString m_symbol;
    QColor m_accent;
};

} // namespace

// Fourteen names; their order here is the order of the picker squares and of symbolButtons().
QStringList ProjectEditorSheet::symbols()
{
    return {QStringLiteral("square.stack.3d.up.fill"),
            QStringLiteral("hammer.fill"),
            QStringLiteral("paintpalette.fill"),
            QStringLiteral("globe.americas.fill"),
            QStringLiteral("film.stack.fill"),
            QStringLiteral("music.note"),
            SymbolCatalog::birdSymbol(),
            QStringLiteral("shippingbox.fill"),
            QStringLiteral("lightbulb.fill"),
            QStringLiteral("chart.xyaxis.line"),
            QStringLiteral("book.closed.fill"),
            QStringLiteral("camera.fill"),
            QStringLiteral("sparkles"),
            QStringLiteral("leaf.fill")};
}

// Window-modal: while the sheet is open, it blocks input only to its parent window.
ProjectEditorSheet::ProjectEditorSheet(AppStore *store, QWidget *parent) : QDialog(parent), m_store(store)
{
    setWindowTitle(QStringLiteral("Project Identity"));
    setWindowModality(Qt::WindowModal);
    setSizeGripEnabled(false);
    resize(540, 520);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Layout from top to bottom: header, hairline, scroll area (the only part that stretches),
    // hairline, footer.
    outer->addLayout(makeHeader());
    outer->addWidget(new Divider);

    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll, 1);

    outer->addWidget(new Divider);
    outer->addLayout(makeFooter());

    // Close and Done both just dismiss the sheet, since every edit is already in the store.
    connect(m_close, &QToolButton::clicked, this, &QDialog::reject);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    // Without a store nothing is connected, and refresh leaves the sheet with no editing column.
    if (m_store) {
        connect(m_store, &AppStore::projectsReplaced, this, &ProjectEditorSheet::refresh);
        // The sheet edits the project's name, subtitle, symbol and accent, nothing else.
        connect(m_store, &AppStore::projectChanged, this, [this](QUuid id, AppStore::Parts parts) {
            // Reacts only to identity changes of the selected project; changes to other parts or
            // other projects leave the fields alone.
            if (parts & AppStore::Part::identity && id == m_store->selectedProjectID())
                refresh();
        });
        connect(m_store, &AppStore::selectedProjectIDChanged, this, &ProjectEditorSheet::refresh);
    }
    // The first refresh builds the column for the project selected right now.
    refresh();
}

QHBoxLayout *ProjectEditorSheet::makeHeader()
{
    auto *header = new QHBoxLayout;
    header->setContentsMargins(24, 20, 18, 14);
    auto *heading = new QLabel(QStringLiteral("Project Identity"));
    heading->setFont(DesignSystem::font(TextStyle::largeTitle, QFont::Bold));
    header->addWidget(heading, 1);
    m_close = DesignSystem::iconButton(QStringLiteral("xmark.circle.fill"), QStringLiteral("Close"), palette(), 22);
    header->addWidget(m_close, 0, Qt::AlignVCenter);
    return header;
}

QHBoxLayout *ProjectEditorSheet::makeFooter()
{
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(24, 12, 24, 14);
    footer->addStretch(1);
    m_done = DesignSystem::prominentButton(QStringLiteral("Done"));
    // Return presses Done, even while a text field has focus.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    footer->addWidget(m_done);
    return footer;
}

QLineEdit *ProjectEditorSheet::nameField() const
{
    // m_column is null while no project is selected; these accessors then return null or an empty
    // list.
    return m_column ? m_name : nullptr;
}

QLineEdit *ProjectEditorSheet::subtitleField() const
{
    return m_column ? m_subtitle : nullptr;
}

SymbolTile *ProjectEditorSheet::symbolTile() const
{
    return m_column ? m_tile : nullptr;
}

QList<QAbstractButton *> ProjectEditorSheet::accentButtons() const
{
    return m_column ? m_accentButtons : QList<QAbstractButton *>();
}

QList<QAbstractButton *> ProjectEditorSheet::symbolButtons() const
{
    return m_column ? m_symbolButtons : QList<QAbstractButton *>();
}

// Returns false with no store or no selection; otherwise it returns whatever updateProject
// reports. The callers ignore the result.
bool ProjectEditorSheet::editSelected(const std::function<void(Project &)> &change)
{
    if (!m_store)
        return false;
    const std::optional<QUuid> selected = m_store->selectedProjectID();
    return selected && m_store->updateProject(*selected, change);
}

void ProjectEditorSheet::rebuildColumn()
{
    // Cleared first, so none of these point at widgets of the column that is about to be deleted.
    m_name = nullptr;
    m_subtitle = nullptr;
    m_tile = nullptr;
    m_accentButtons.clear();
    m_symbolButtons.clear();
    // The old column may be the sender of the edit that got us here; let it finish first.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_column = nullptr;

    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    if (!project) {
        // A null id records that the column belongs to no project.
        m_columnProject = QUuid();
        return;
    }
    m_columnProject = project->id;

    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 22, 24, 22);
    column->setSpacing(22);

    // Sections in display order; the trailing stretch keeps them at the top when the sheet is
    // taller than they are.
    column->addLayout(makeIdentityRow(*project));
    column->addLayout(makeAccentSection());
    column->addLayout(makeSymbolSection());
    column->addStretch(1);

    // The scroll area takes ownership of the column and resizes it to the viewport's width.
    m_scroll->setWidget(m_column);
}

QHBoxLayout *ProjectEditorSheet::makeIdentityRow(const Project &project)
{
    auto *identity = new QHBoxLayout;
    identity->setSpacing(16);
    m_tile = new SymbolTile(project.symbol, DesignSystem::accentColor(project.accent), 72);
    identity->addWidget(m_tile, 0, Qt::AlignTop);
    auto *fields = new QVBoxLayout;
    fields->setSpacing(8);
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Project name"));
    m_name->setFrame(false);
    m_name->setFont(DesignSystem::font(TextStyle::title, QFont::DemiBold));
    // A transparent base lets the frameless name field show the sheet behind it, so it reads as a
    // heading.
    QPalette clear = m_name->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(clear);
    // Lines the name's first letter up with the description's, which sits inside a border.
    m_name->setTextMargins(6, 0, 0, 0);
    m_subtitle = new QLineEdit;
    m_subtitle->setPlaceholderText(QStringLiteral("Short description"));
    m_subtitle->setFont(DesignSystem::font(TextStyle::body));
    // The border colour is chosen once, from the palette at build time.
    m_subtitle->setStyleSheet(
        DesignSystem::isDark(palette())
            ? QStringLiteral("QLineEdit { border: 1px solid rgba(255,255,255,40); border-radius: 6px;"
                             " padding: 4px 7px; background: palette(base); }")
            : QStringLiteral("QLineEdit { border: 1px solid rgba(0,0,0,38); border-radius: 6px;"
                             " padding: 4px 7px; background: palette(base); }"));
    fields->addStretch(1);
    fields->addWidget(m_name);
    fields->addWidget(m_subtitle);
    fields->addStretch(1);
    identity->addLayout(fields, 1);

    // Written as typed, untrimmed: an empty name is a name too.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSelected([&](Project &edited) { edited.name = text; }); });
    // textEdited fires only on user edits and not on setText, so refresh writing store values into
    // the fields never sends them back to the store.
    connect(m_subtitle, &QLineEdit::textEdited, this,
            [this](const QString &text) { editSelected([&](Project &edited) { edited.subtitle = text; }); });
    return identity;
}

QVBoxLayout *ProjectEditorSheet::makeAccentSection()
{
    auto *accentSection = new QVBoxLayout;
    accentSection->setSpacing(10);
    auto *accentTitle = new QLabel(QStringLiteral("Accent"));
    accentTitle->setFont(DesignSystem::font(TextStyle::headline));
    accentSection->addWidget(accentTitle);
    auto *circles = new QHBoxLayout;
    // The circles' shadow room counts towards the 12-point gap between them.
    circles->setSpacing(12 - 2 * AccentCircle::shadowRoom);
    for (AccentColor accent : AccentColors::allCases()) {
        auto *circle = new AccentCircle(accent);
        m_accentButtons.append(circle);
        circles->addWidget(circle);
        // Clicking a checkable button toggles it. The refresh that follows resets every circle to
        // the stored accent, so if the store refused the edit, the clicked circle is unchecked
        // again.
        connect(circle, &QAbstractButton::clicked, this, [this, accent] {
            editSelected([&](Project &edited) { edited.accent = accent; });
            refresh();
        });
    }
    circles->addStretch(1);
    accentSection->addLayout(circles);
    return accentSection;
}

QVBoxLayout *ProjectEditorSheet::makeSymbolSection()
{
    auto *symbolSection = new QVBoxLayout;
    symbolSection->setSpacing(10);
    auto *symbolTitle = new QLabel(QStringLiteral("Symbol"));
    symbolTitle->setFont(DesignSystem::font(TextStyle::headline));
    symbolSection->addWidget(symbolTitle);
    auto *grid = new QWidget;
    auto *flow = new FlowLayout(9, grid);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString &symbol : symbols()) {
        auto *choice = new SymbolChoice(symbol);
        m_symbolButtons.append(choice);
        flow->addWidget(choice);
        // Same pattern as the accent circles: write the symbol, then re-sync all check states from
        // the store.
        connect(choice, &QAbstractButton::clicked, this, [this, symbol] {
            editSelected([&](Project &edited) { edited.symbol = symbol; });
            refresh();
        });
    }
    symbolSection->addWidget(grid);
    return symbolSection;
}

void ProjectEditorSheet::refresh()
{
    const Project *project = m_store ? m_store->selectedProject() : nullptr;
    const QUuid wanted = project ? project->id : QUuid();
    // Rebuilds when there is no column yet or the selection has moved to another project; an id of
    // the same project keeps the existing widgets and their focus.
    if (!m_column || wanted != m_columnProject)
        rebuildColumn();
    if (!project || !m_column)
        return;

    // Only touch a field when the store holds something else, so typing keeps its cursor and undo.
    if (m_name->text() != project->name)
        m_name->setText(project->name);
    if (m_subtitle->text() != project->subtitle)
        m_subtitle->setText(project->subtitle);
    const QColor accent = DesignSystem::accentColor(project->accent);
    m_tile->setSymbol(project->symbol);
    m_tile->setColor(accent);
    for (QAbstractButton *button : std::as_const(m_accentButtons)) {
        // The casts hold because these lists only ever receive AccentCircle and SymbolChoice
        // objects, which the section builders create.
        auto *circle = static_cast<AccentCircle *>(button);
        circle->setChecked(circle->accent() == project->accent);
    }
    for (QAbstractButton *button : std::as_const(m_symbolButtons)) {
        auto *choice = static_cast<SymbolChoice *>(button);
        choice->setChecked(choice->symbol() == project->symbol);
        choice->setAccent(accent);
    }
}
