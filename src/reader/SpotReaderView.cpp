/*
 * Builds a reader window's widgets around a SpotReader. A PDF gets a page bar above its
 * PdfPageView; media gets a video surface or a placeholder, with a play button, slider and time. A
 * note field, pin button and status row follow in both cases. Controls call into the reader, and
 * the reader's change signals drive the show* methods that refresh the widgets. Pinning and
 * removing go through persist(), which calls the caller's save action and records the pin on the
 * reader only when that succeeds.
 */
#include "reader/SpotReaderView.h"

#include "base/Errors.h"
#include "reader/PdfPageView.h"
#include "reader/SpotReader.h"
#include "ui/widgets/BorderedButton.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <climits>

namespace {

QString timeText(qint64 milliseconds)
{
    // Uses the spot label, so the playback time reads like a pinned time.
    return DocumentSpot::Position::seconds(double(milliseconds) / 1000.0).label();
}

// A whole decimal number exactly as typed: no spaces around it, an optional sign.
std::optional<int> wholeNumber(const QString &text)
{
    // Anchored to the whole string: "12" and "+3" match, while " 12", "1.0" and "1e2" do not.
    static const QRegularExpression pattern(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    // toInt() fails on overflow, so "99999999999" gives none.
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

QToolButton *arrowButton(Qt::ArrowType arrow, const QString &name)
{
    // The caller adds it to a layout, which gives it a parent.
    auto *button = new QToolButton;
    button->setArrowType(arrow);
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    return button;
}

} // namespace

SpotReaderView::SpotReaderView(SpotReader *reader, SaveAction save, QWidget *parent)
    : QWidget(parent), m_reader(reader), m_save(std::move(save))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    // The area is chosen by the reader's kind; stretch 1 gives it the spare height.
    column->addWidget(reader->kind() == ReaderKind::pdf ? makePdfArea() : makeMediaArea(), 1);

    auto *noteRow = new QHBoxLayout;
    m_note = new QLineEdit;
    m_note->setPlaceholderText(QStringLiteral("Note for this spot"));
    m_note->setText(reader->note());
    m_pin = new BorderedButton(QStringLiteral("Pin This Spot"), QStringLiteral("pin"));
    noteRow->addWidget(m_note, 1);
    noteRow->addWidget(m_pin);
    column->addLayout(noteRow);

    auto *statusRow = new QHBoxLayout;
    m_status = new ToneLabel;
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_remove = new BorderedButton(QStringLiteral("Remove Pin"));
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_remove);
    column->addLayout(statusRow);

    // The field is the user's while they type; it only follows the reader when the note is set
    // from elsewhere (a pin restored).
    connect(m_note, &QLineEdit::textEdited, reader, &SpotReader::setNote);
    // setText() in showNote() does not emit textEdited, so these two connections never feed each
    // other.
    connect(reader, &SpotReader::noteChanged, this, &SpotReaderView::showNote);
    connect(m_pin, &QPushButton::clicked, this, &SpotReaderView::pinCurrentSpot);
    // An empty spot removes the pin.
    connect(m_remove, &QPushButton::clicked, this, [this] { persist(std::nullopt); });
    connect(reader, &SpotReader::feedbackChanged, this, &SpotReaderView::showStatus);
    connect(reader, &SpotReader::savedChanged, this, &SpotReaderView::showStatus);
    showStatus();
}

QWidget *SpotReaderView::makePdfArea()
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *row = new QHBoxLayout;
    m_previous = arrowButton(Qt::LeftArrow, QStringLiteral("Previous page"));
    m_next = arrowButton(Qt::RightArrow, QStringLiteral("Next page"));
    m_pageField = new QLineEdit;
    m_pageField->setFixedWidth(52);
    m_pageField->setAlignment(Qt::AlignCenter);
    m_pageField->setAccessibleName(QStringLiteral("Page"));
    // The count is fixed here; a document's page count does not change once open.
    m_pageCount = new ToneLabel(QStringLiteral("of %1").arg(m_reader->pageCount()));
    row->addStretch(1);
    row->addWidget(m_previous);
    row->addWidget(new QLabel(QStringLiteral("Page")));
    row->addWidget(m_pageField);
    row->addWidget(m_pageCount);
    row->addWidget(m_next);
    row->addStretch(1);
    column->addLayout(row);
    // Adding the view to this area parents it, so SpotReader's destructor leaves it to the window.
    if (PdfPageView *view = m_reader->pdfView())
        column->addWidget(view, 1);

    // go() ignores pages out of range, so these need no checks of their own.
    connect(m_previous, &QToolButton::clicked, this, [this] { m_reader->go(m_reader->page() - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_reader->go(m_reader->page() + 1); });
    connect(m_pageField, &QLineEdit::returnPressed, this, &SpotReaderView::submitPage);
    connect(m_reader, &SpotReader::pageChanged, this, &SpotReaderView::showPage);
    showPage();
    return area;
}

QWidget *SpotReaderView::makeMediaArea()
{
    auto *area = new QWidget;
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QMediaPlayer *player = m_reader->player();

    // Known at this point, because loadMedia() waited for the file to load.
    if (m_reader->hasVideo()) {
        auto *video = new QVideoWidget;
        player->setVideoOutput(video);
        column->addWidget(video, 1);
    } else {
        // Sound only: the file's name where a picture would be.
        auto *placeholder = new QWidget;
        auto *centre = new QVBoxLayout(placeholder);
        auto *tile = new SymbolTile(QStringLiteral("music.note"),
                                    DesignSystem::systemColor(DesignSystem::SystemColor::orange, palette()), 72);
        auto *title = new QLabel(m_reader->name());
        title->setFont(DesignSystem::font(DesignSystem::TextStyle::title3));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        centre->addStretch(1);
        centre->addWidget(tile, 0, Qt::AlignHCenter);
        centre->addWidget(title);
        centre->addStretch(1);
        column->addWidget(placeholder, 1);
    }

    auto *controls = new QHBoxLayout;
    m_play = new QPushButton;
    m_play->setAccessibleName(QStringLiteral("Play"));
    m_slider = new QSlider(Qt::Horizontal);
    // The slider counts milliseconds, clamped to the int range it takes; three hours is 10 800
    // 000.
    m_slider->setRange(0, int(std::min<double>(m_reader->duration() * 1000.0, double(INT_MAX))));
    m_slider->setAccessibleName(QStringLiteral("Position"));
    m_time = new ToneLabel;
    m_time->setFont(DesignSystem::font(DesignSystem::TextStyle::footnote));
    controls->addWidget(m_play);
    controls->addWidget(m_slider, 1);
    controls->addWidget(m_time);
    column->addLayout(controls);

    // The raw player is a child of the reader, which the view relies on outliving it.
    connect(m_play, &QPushButton::clicked, this, [player] {
        if (player->playbackState() == QMediaPlayer::PlayingState)
            player->pause();
        else
            player->play();
    });
    // sliderMoved fires only on the user's drag, so setValue() in showPlayback() never seeks.
    connect(m_slider, &QSlider::sliderMoved, this, [player](int position) {
        // The backend seeks only in a running or paused pipeline.
        if (player->playbackState() == QMediaPlayer::StoppedState)
            player->pause();
        player->setPosition(position);
    });
    connect(player, &QMediaPlayer::positionChanged, this, &SpotReaderView::showPlayback);
    connect(player, &QMediaPlayer::playbackStateChanged, this, &SpotReaderView::showPlayback);
    showPlayback();
    return area;
}

void SpotReaderView::showPage()
{
    const int page = m_reader->page();
    m_pageField->setText(QString::number(page));
    // Previous is enabled from page 2; next is enabled while below the count.
    m_previous->setEnabled(page >= 2);
    m_next->setEnabled(page < m_reader->pageCount());
}

void SpotReaderView::showNote()
{
    // Compared first, so the text and cursor are left alone when they already match.
    if (m_note->text() != m_reader->note())
        m_note->setText(m_reader->note());
}

void SpotReaderView::showStatus()
{
    const std::optional<DocumentSpot> saved = m_reader->saved();
    if (const std::optional<QString> feedback = m_reader->feedback())
        m_status->setText(*feedback);
    else if (saved)
        m_status->setText(QStringLiteral("Pinned · ") + saved->position.label());
    else
        m_status->clear();
    m_remove->setVisible(saved.has_value());
}

void SpotReaderView::showPlayback()
{
    QMediaPlayer *player = m_reader->player();
    if (!player)
        return;
    const bool playing = player->playbackState() == QMediaPlayer::PlayingState;
    m_play->setIcon(SymbolCatalog::icon(playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                        palette().color(QPalette::ButtonText), 16));
    m_play->setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // While dragging, the slider keeps the user's value instead of the player's.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(std::min<qint64>(player->position(), INT_MAX)));
    m_time->setText(timeText(player->position()) + QStringLiteral(" / ") +
                    DocumentSpot::Position::seconds(m_reader->duration()).label());
}

void SpotReaderView::submitPage()
{
    if (const std::optional<int> page = wholeNumber(m_pageField->text()))
        m_reader->go(*page);
    // Whatever was typed, the field shows where the reader is.
    m_pageField->setText(QString::number(m_reader->page()));
}

void SpotReaderView::pinCurrentSpot()
{
    const std::optional<DocumentSpot> spot = m_reader->currentSpot();
    // currentSpot() gives none, for example when the media position lies past the loaded duration.
    if (!spot) {
        m_reader->setFeedback(QStringLiteral("Wait for the file to finish loading."));
        return;
    }
    persist(spot);
}

void SpotReaderView::persist(std::optional<DocumentSpot> spot)
{
    // The save action may throw; any std::exception becomes the status text through userMessage(),
    // and the reader's saved pin stays as it was.
    try {
        m_save(spot);
    } catch (const std::exception &error) {
        m_reader->setFeedback(userMessage(error));
        return;
    }
    // Recorded only after a successful save, followed by feedback naming the new state.
    m_reader->setSaved(spot);
    m_reader->setFeedback(spot ? QStringLiteral("Pinned · ") + spot->position.label() : QStringLiteral("Pin removed"));
}
