#include "ui/main/ProjectDetailView.h"

#include "store/AppStore.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/main/RootView.h"
#include "ui/main/SidebarView.h"
#include "ui/widgets/SymbolCatalog.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString mainTitle(MainActionButton::Mode mode)
{
    switch (mode) {
    case MainActionButton::Mode::resume:
        return QStringLiteral("Resume Project");
    case MainActionButton::Mode::pause:
        return QStringLiteral("True Pause");
    case MainActionButton::Mode::switching:
        return QStringLiteral("Switching…");
    }
    return {};
}

void paintFocusRing(QPainter &painter, const QWidget *widget, const QRectF &bounds, qreal radius)
{
    if (!widget->hasFocus() || !widget->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QColor ring = widget->palette().color(QPalette::Highlight);
    ring.setAlphaF(0.6f);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 2));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds.adjusted(1, 1, -1, -1), radius));
}

// The accent's gradient, running along the bar.
class ProgressStripe final : public QWidget {
public:
    explicit ProgressStripe(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    void setAccent(const QColor &accent)
    {
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        gradient.setColorAt(0, m_accent.lighter(130));
        gradient.setColorAt(1, m_accent);
        painter.fillRect(rect(), gradient);
    }

private:
    QColor m_accent = Qt::blue;
};

// A faint strip behind the chips.
class ChipStrip final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor veil = DesignSystem::isDark(palette()) ? QColor(255, 255, 255) : QColor(255, 255, 255);
        veil.setAlphaF(DesignSystem::isDark(palette()) ? 0.04f : 0.45f);
        painter.fillRect(rect(), veil);
        QColor hairline = DesignSystem::secondaryColor(palette());
        hairline.setAlphaF(0.12f);
        painter.fillRect(QRect(0, 0, width(), 1), hairline);
        painter.fillRect(QRect(0, height() - 1, width(), 1), hairline);
    }
};

} // namespace

// ---------------------------------------------------------------- main button

MainActionButton::MainActionButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(DesignSystem::font(DesignSystem::TextStyle::body, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spin.setInterval(30);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_spinAngle = (m_spinAngle + 12) % 360;
        update();
    });
    setMode(Mode::resume);
}

void MainActionButton::setMode(Mode mode)
{
    m_mode = mode;
    setText(mainTitle(mode));
    setAccessibleName(text());
    updateSpinner();
    update();
}

void MainActionButton::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

QString MainActionButton::symbol() const
{
    switch (m_mode) {
    case Mode::resume:
        return QStringLiteral("play.fill");
    case Mode::pause:
        return QStringLiteral("pause.fill");
    case Mode::switching:
        return {};
    }
    return {};
}

QSize MainActionButton::sizeHint() const
{
    // As wide as the widest of its three texts, so the header does not shift when it changes.
    const QFontMetrics metrics(font());
    int text = 0;
    for (Mode mode : {Mode::resume, Mode::pause, Mode::switching})
        text = std::max(text, metrics.horizontalAdvance(mainTitle(mode)));
    const int glyph = metrics.height();
    return {std::max(minimumWidth, 2 * 16 + glyph + 7 + text), metrics.height() + 2 * 9};
}

void MainActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QColor fill = m_accent.isValid() ? m_accent : palette().color(QPalette::Highlight);
    if (isDown())
        fill = fill.darker(112);
    if (!isEnabled())
        painter.setOpacity(0.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignSystem::gradient(fill, bounds));
    painter.drawPath(DesignSystem::continuousRoundedRect(bounds, 9));
    painter.setOpacity(1);

    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    const int contentWidth = glyph + 7 + metrics.horizontalAdvance(text());
    const QRectF glyphRect((width() - contentWidth) / 2.0, (height() - glyph) / 2.0, glyph, glyph);
    if (m_mode == Mode::switching) {
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(glyphRect.adjusted(2, 2, -2, -2), -m_spinAngle * 16, 270 * 16);
    } else {
        SymbolCatalog::paint(painter, glyphRect, symbol(), Qt::white, glyph * 0.9);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRectF(glyphRect.right() + 7, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    paintFocusRing(painter, this, bounds, 8);
}

void MainActionButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEnabled()) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MainActionButton::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void MainActionButton::updateSpinner()
{
    if (m_mode == Mode::switching)
        m_spin.start();
    else
        m_spin.stop();
}

// ---------------------------------------------------------------- section chips

SectionChip::SectionChip(ProjectSection section, QWidget *parent) : QAbstractButton(parent), m_section(section)
{
    setCheckable(true);
    setAutoExclusive(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setText(Sections::title(section));
    setAccessibleName(text());
    setFont(DesignSystem::font(DesignSystem::TextStyle::callout, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SectionChip::sizeHint() const
{
    // Measured in the heavier weight, so a chip keeps its width when it becomes the selected one.
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    return {2 * 10 + glyph + 6 + metrics.horizontalAdvance(text()), metrics.height() + 2 * 7};
}

void SectionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont face = font();
    face.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    const QColor color = isChecked() ? palette().color(QPalette::WindowText) : DesignSystem::secondaryColor(palette());
    const QFontMetrics metrics(font());
    const int glyph = metrics.height();
    // Centred: the width leaves room for the heavier weight, and the slack splits evenly.
    const qreal content = glyph + 6 + QFontMetricsF(face).horizontalAdvance(text());
    const QRectF glyphRect((width() - content) / 2.0, (height() - glyph) / 2.0, glyph, glyph);
    SymbolCatalog::paint(painter, glyphRect, Sections::symbol(m_section), color, glyph * 0.85);
    painter.setFont(face);
    painter.setPen(color);
    painter.drawText(QRectF(glyphRect.right() + 6, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    paintFocusRing(painter, this, QRectF(rect()), height() / 2.0 - 1);
}

void SectionChip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    // Left and right walk along the row, as in a tab bar.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        focusNextPrevChild(event->key() == Qt::Key_Right);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

SectionChipBar::SectionChipBar(QWidget *parent)
    : QWidget(parent), m_slide(new QPropertyAnimation(this, "indicator", this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(22, 8, 22, 8);
    row->setSpacing(4);
    for (ProjectSection section : Sections::allCases()) {
        auto *chip = new SectionChip(section, this);
        m_chips.push_back(chip);
        row->addWidget(chip);
    }
    row->addStretch(1);
    m_slide->setDuration(Motion::springDurationMs());
    m_slide->setEasingCurve(Motion::spring(0.85));
}

void SectionChipBar::setIndicator(const QRectF &rect)
{
    m_indicator = rect;
    update();
}

void SectionChipBar::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

void SectionChipBar::select(ProjectSection section)
{
    const auto chip = std::find_if(m_chips.begin(), m_chips.end(),
                                   [&](const SectionChip *candidate) { return candidate->section() == section; });
    if (chip == m_chips.end())
        return;
    (*chip)->setChecked(true);
    const bool moved = m_selected && *m_selected != section;
    m_selected = section;
    const QRectF target = QRectF((*chip)->geometry());
    if (moved && isVisible()) {
        m_slide->stop();
        m_slide->setStartValue(m_indicator.isValid() ? m_indicator : target);
        m_slide->setEndValue(target);
        m_slide->start();
    } else {
        m_slide->stop();
        setIndicator(target);
    }
}

void SectionChipBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF capsule = m_indicator;
    // Outside the slide the capsule sits on the selected chip wherever the layout put it.
    if (m_slide->state() != QAbstractAnimation::Running && m_selected) {
        for (const SectionChip *chip : m_chips) {
            if (chip->section() == *m_selected)
                capsule = QRectF(chip->geometry());
        }
    }
    if (!capsule.isValid())
        return;
    QColor fill = m_accent.isValid() ? m_accent : palette().color(QPalette::Highlight);
    fill.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

void SectionChipBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    update();
}

// ---------------------------------------------------------------- detail view

ProjectDetailView::ProjectDetailView(AppStore *store, QWidget *parent)
    : QWidget(parent), m_store(store), m_header(new QWidget), m_tile(new SymbolTile(QString(), Qt::gray, tileSize)),
      m_name(new Eliding<QLabel>), m_star(new QLabel),
      m_subtitle(new Eliding<ToneLabel>(QString(), ToneLabel::Tone::secondary)),
      m_snapshot(new BorderedButton(QStringLiteral("Snapshot"), QStringLiteral("camera.fill"))),
      m_menuButton(new BorderedButton(QString(), QStringLiteral("ellipsis"))), m_menu(new QMenu(this)),
      m_edit(m_menu->addAction(QStringLiteral("Edit Project…"))),
      m_favorite(m_menu->addAction(QStringLiteral("Add to Favorites"))),
      m_duplicate(m_menu->addAction(QStringLiteral("Duplicate Project"))), m_delete(nullptr),
      m_main(new MainActionButton), m_progressBar(new ProgressStripe(m_header)),
      m_progressAnimation(new QPropertyAnimation(this, "progress", this)), m_chips(new SectionChipBar)
{
    m_menu->addSeparator();
    m_delete = m_menu->addAction(QStringLiteral("Delete Project…"));

    m_name->setFont(DesignSystem::font(DesignSystem::TextStyle::largeTitle, QFont::Bold));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_subtitle->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const int starSize = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::body)).height();
    m_star->setPixmap(
        SymbolCatalog::pixmap(QStringLiteral("star.fill"), QColor(255, 204, 0), starSize, devicePixelRatioF()));
    m_star->setAccessibleName(QStringLiteral("Favorite"));

    m_snapshot->setToolTip(QStringLiteral("Save the current project context"));
    m_menuButton->setToolTip(QStringLiteral("Project actions"));
    m_menuButton->setAccessibleName(QStringLiteral("Project actions"));

    auto *nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(7);
    nameRow->addWidget(m_name);
    nameRow->addWidget(m_star, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addLayout(nameRow);
    texts->addWidget(m_subtitle);

    auto *header = new QHBoxLayout(m_header);
    header->setContentsMargins(26, 20, 26, 18);
    header->setSpacing(12);
    header->addWidget(m_tile, 0, Qt::AlignVCenter);
    header->addSpacing(2);
    header->addLayout(texts, 1);
    header->addWidget(m_snapshot, 0, Qt::AlignVCenter);
    header->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    header->addWidget(m_main, 0, Qt::AlignVCenter);
    m_progressBar->hide();

    auto *chipScroll = new QScrollArea;
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    chipScroll->viewport()->setAutoFillBackground(false);
    chipScroll->setWidget(m_chips);
    m_chips->setAutoFillBackground(false);
    chipScroll->setFixedHeight(m_chips->sizeHint().height());
    auto *strip = new ChipStrip;
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->addWidget(chipScroll);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(strip);
    column->addStretch(1);

    m_progressAnimation->setDuration(Motion::springDurationMs());
    m_progressAnimation->setEasingCurve(Motion::spring(1.0));

    connect(m_snapshot, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->createSnapshot();
    });
    connect(m_menuButton, &QPushButton::clicked, this,
            [this] { m_menu->popup(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height() + 2))); });
    connect(m_edit, &QAction::triggered, this, &ProjectDetailView::editProjectRequested);
    connect(m_favorite, &QAction::triggered, this, [this] {
        if (m_store)
            m_store->toggleFavorite();
    });
    connect(m_duplicate, &QAction::triggered, this, [this] {
        if (m_store)
            m_store->duplicateSelectedProject();
    });
    connect(m_delete, &QAction::triggered, this, &ProjectDetailView::deleteRequested);
    connect(m_main, &MainActionButton::clicked, this, &ProjectDetailView::pressMain);
    for (SectionChip *chip : m_chips->chips()) {
        connect(chip, &SectionChip::clicked, this, [this, section = chip->section()] {
            if (m_store)
                m_store->setSelectedSection(section);
        });
    }

    connect(store, &AppStore::projectsChanged, this, &ProjectDetailView::refresh);
    connect(store, &AppStore::selectedProjectIDChanged, this, &ProjectDetailView::refresh);
    connect(store, &AppStore::selectedSectionChanged, this, &ProjectDetailView::refresh);
    connect(store, &AppStore::isRestoringChanged, this, &ProjectDetailView::refresh);
    connect(store, &AppStore::isRestoringChanged, this, &ProjectDetailView::refreshProgress);
    connect(store, &AppStore::restoreProgressChanged, this, &ProjectDetailView::refreshProgress);

    refresh();
    refreshProgress();
}

void ProjectDetailView::setProgress(qreal progress)
{
    m_progress = progress;
    placeProgressBar();
}

void ProjectDetailView::refresh()
{
    if (!m_store)
        return;
    const std::optional<Project> project = m_store->selectedProject();
    // Without a selection the main window shows its empty state instead of this view.
    if (!project)
        return;
    const QColor accent = accentColor(project->accent);
    const bool restoring = m_store->isRestoring();

    m_tile->setSymbol(project->symbol);
    m_tile->setColor(accent);
    m_name->setText(project->name);
    m_name->setToolTip(project->name);
    m_star->setVisible(project->isFavorite);
    m_subtitle->setText(project->subtitle);
    m_favorite->setText(project->isFavorite ? QStringLiteral("Remove from Favorites")
                                            : QStringLiteral("Add to Favorites"));
    // The store ignores these during a switch; say so instead of offering them.
    m_duplicate->setEnabled(!restoring);
    m_delete->setEnabled(!restoring);

    if (restoring)
        m_main->setMode(MainActionButton::Mode::switching);
    else if (m_store->activeID() == project->id)
        m_main->setMode(MainActionButton::Mode::pause);
    else
        m_main->setMode(MainActionButton::Mode::resume);
    m_main->setEnabled(!restoring);
    m_main->setAccent(accent);
    static_cast<ProgressStripe *>(m_progressBar)->setAccent(accent);

    m_chips->setAccent(accent);
    m_chips->select(m_store->selectedSection());
}

void ProjectDetailView::refreshProgress()
{
    if (!m_store)
        return;
    if (!m_store->isRestoring()) {
        m_progressAnimation->stop();
        m_progressBar->hide();
        setProgress(0);
        return;
    }
    const qreal target = std::clamp(m_store->restoreProgress(), 0.0, 1.0);
    if (m_progressBar->isHidden()) {
        m_progressAnimation->stop();
        setProgress(target);
        m_progressBar->show();
        m_progressBar->raise();
        return;
    }
    m_progressAnimation->stop();
    m_progressAnimation->setStartValue(m_progress);
    m_progressAnimation->setEndValue(target);
    m_progressAnimation->start();
}

void ProjectDetailView::pressMain()
{
    if (!m_store || m_store->isRestoring())
        return;
    const std::optional<Project> project = m_store->selectedProject();
    if (!project)
        return;
    // Decided at the moment of the press, not from what the button last showed.
    if (m_store->activeID() == project->id)
        m_store->pauseSelectedProject();
    else
        m_store->restoreSelectedProject(false);
}

void ProjectDetailView::placeProgressBar()
{
    m_progressBar->setGeometry(0, m_header->height() - progressHeight, qRound(m_header->width() * m_progress),
                               progressHeight);
}

void ProjectDetailView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeProgressBar();
}
