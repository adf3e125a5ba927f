/*
 * Implements the clip and snapshot rows and the eliding label they use. Each row lays out its
 * parts inside a Card once, at construction, and reports clicks as signals. setClip and
 * setSnapshot rebind the same widget to another item and skip the work when nothing has changed.
 * standardHeight works out the fixed row height from the fonts on its first call, so the grid can
 * reserve slots before any row exists. ElidedLabel keeps the full text and elides it again on
 * every resize.
 */
#include "ui/collections/ShelfRows.h"

#include "ui/collections/SectionPage.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowPadding = 12;

// The colour comes from the label's own palette, tertiary or secondary.
void useTone(QLabel *label, bool tertiary)
{
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText,
                    tertiary ? DesignSystem::tertiaryColor(colors) : DesignSystem::secondaryColor(colors));
    label->setPalette(colors);
}

} // namespace

ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // The width is ignored, so a long text never widens the row; the layout gives the width and
    // elide fits the text into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text)
{
    // A new label's text is still null, so the first call goes through even when the new text
    // equals m_full.
    if (text == m_full && !QLabel::text().isNull())
        return;
    m_full = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // One line: line breaks of a clip read as spaces.
    QString line = m_full;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Line breaks become spaces, so "a\nb" shows as "a b". The width is clamped at zero for a
    // label that has no size yet.
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, qMax(0, contentsRect().width()));
    // An empty result becomes an empty literal, so the label's text is never null after the first
    // elide and setFullText's guard can tell it has been set.
    QLabel::setText(shown.isNull() ? QStringLiteral("") : shown);
}

// ---------------------------------------------------------------- clips

ClipRow::ClipRow(QWidget *parent)
    : Card(kRowPadding, nullptr, parent), m_symbol(new QLabel), m_text(new ElidedLabel),
      m_date(new ToneLabel(QString(), ToneLabel::Tone::tertiary)),
      m_copy(DesignSystem::iconButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy"), palette())),
      m_remove(DesignSystem::iconButton(QStringLiteral("xmark"), QStringLiteral("Remove"), palette()))
{
    // The grid decides the width; the height stays fixed at the slot height.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_symbol->setFixedSize(28, 28);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text->setFont(DesignSystem::font(DesignSystem::TextStyle::body));
    // Selection works on the text as shown, that is on the elided line.
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_date->setFont(DesignSystem::font(DesignSystem::TextStyle::caption));
    m_date->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *content = new QWidget;
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_text);
    texts->addWidget(m_date);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_copy, 0, Qt::AlignVCenter);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    setContent(content);

    connect(m_copy, &QToolButton::clicked, this, &ClipRow::copyRequested);
    connect(m_remove, &QToolButton::clicked, this, &ClipRow::removeRequested);
}

void ClipRow::setClip(const ClipboardClip &clip, const QColor &accent)
{
    // The pixmap is rebuilt only when the accent changes or on the first bind, at the widget's
    // device pixel ratio.
    if (accent != m_accent || m_symbol->pixmap().isNull()) {
        m_accent = accent;
        m_symbol->setPixmap(SymbolCatalog::pixmap(QStringLiteral("quote.opening"), accent, 20, devicePixelRatioF()));
    }
    // An empty date means the row has not shown a clip yet, so an equal clip is skipped only after
    // a first bind.
    if (clip == m_clip && !m_date->text().isEmpty())
        return;
    m_clip = clip;
    m_text->setFullText(clip.text);
    // Uses the default locale.
    m_date->setText(shortDateTime(clip.capturedAt));
}

int ClipRow::standardHeight()
{
    // Worked out once on the first call, so later font changes do not change the height.
    static const int height = [] {
        const int texts = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::body)).height() + 2 +
                          QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::caption)).height();
        // For example, a body height of 17, plus 2, plus a caption height of 13 gives 32. That is
        // more than the 28 of the symbol, so the height is 32 + 24 + 4 = 60.
        return qMax(28, texts) + 2 * kRowPadding + 4;
    }();
    return height;
}

// ---------------------------------------------------------------- snapshots

SnapshotRow::SnapshotRow(QWidget *parent)
    : Card(14, nullptr, parent), m_tile(new SymbolTile(QStringLiteral("camera.fill"), Qt::gray, 42)),
      m_name(new ElidedLabel), m_note(new ElidedLabel), m_date(new ElidedLabel), m_contents(new ToneLabel),
      m_restore(new BorderedButton(QStringLiteral("Restore"))),
      m_remove(DesignSystem::iconButton(QStringLiteral("trash"), QStringLiteral("Remove Snapshot"), palette()))
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_name->setFont(DesignSystem::font(DesignSystem::TextStyle::headline));
    m_note->setFont(DesignSystem::font(DesignSystem::TextStyle::callout));
    useTone(m_note, false);
    m_date->setFont(DesignSystem::font(DesignSystem::TextStyle::caption));
    useTone(m_date, true);
    m_contents->setFont(DesignSystem::font(DesignSystem::TextStyle::callout));
    m_restore->setToolTip(QStringLiteral("Resume this project"));

    auto *content = new QWidget;
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_name);
    texts->addWidget(m_note);
    texts->addWidget(m_date);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->addWidget(m_contents, 0, Qt::AlignVCenter);
    row->addWidget(m_restore, 0, Qt::AlignVCenter);
    row->addWidget(m_remove, 0, Qt::AlignVCenter);
    setContent(content);

    connect(m_restore, &QPushButton::clicked, this, &SnapshotRow::restoreRequested);
    connect(m_remove, &QToolButton::clicked, this, &SnapshotRow::removeRequested);
}

void SnapshotRow::setSnapshot(const ProjectSnapshot &snapshot, const QColor &accent)
{
    // The tile colour is set on every bind, before the early return, so a new accent shows even
    // when the snapshot is unchanged.
    m_tile->setColor(accent);
    // The date label may be empty while the row has no width yet. Then the row binds again, and no
    // data is lost.
    if (snapshot == m_snapshot && !m_date->text().isEmpty())
        return;
    m_snapshot = snapshot;
    m_name->setFullText(snapshot.name);
    m_note->setFullText(snapshot.note);
    m_date->setFullText(shortDateTime(snapshot.createdAt));
    // For example, 3 folders and 5 tabs read "3 folders · 5 tabs". There is no singular form.
    m_contents->setText(
        QStringLiteral("%1 folders · %2 tabs").arg(snapshot.folderIDs.size()).arg(snapshot.linkIDs.size()));
}

int SnapshotRow::standardHeight()
{
    static const int height = [] {
        const int texts = QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::headline)).height() +
                          QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::callout)).height() +
                          QFontMetrics(DesignSystem::font(DesignSystem::TextStyle::caption)).height() + 2 * 2;
        // For example, heights of 17, 16 and 13 plus 4 give 50, which is more than the tile's 42,
        // so the height is 50 + 28 + 4 = 82.
        return qMax(42, texts) + 2 * 14 + 4;
    }();
    return height;
}
