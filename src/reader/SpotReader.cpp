/*
 * Opens one document for a reader window and holds its reading state. open() branches on the
 * document's reader kind. A PDF is opened through PdfPages and given a PdfPageView with no parent;
 * a media file gets a QMediaPlayer with an audio output, and its loading is awaited with
 * waitFor(). Note, page, feedback and saved pin are plain fields whose setters emit change signals
 * for the view. restore() checks a pin against the opened file before moving there, and
 * currentSpot() builds the spot to pin.
 */
#include "reader/SpotReader.h"

#include "base/Errors.h"
#include "reader/PdfPageView.h"
#include "reader/PdfPages.h"
#include "reader/ReaderLogging.h"

#include <QAudioOutput>
#include <QCoroTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

// The same wording saveSpot() uses for a spot outside the file.
const QString outsideText =
    QStringLiteral("The saved spot is outside the current file. Choose a new position and pin it.");

// Resumes once ready() holds, checked again whenever the player reports a change, or after limit.
// Answers whether it holds.
QCoro::Task<bool> waitFor(QPointer<QMediaPlayer> player, std::function<bool()> ready, std::chrono::milliseconds limit)
{
    if (!player)
        co_return false;
    if (ready())
        co_return true;
    // The single-shot timer is the whole wait: it fires after limit, or at 0 once a change signal
    // finds ready() true. The co_await resumes on its timeout either way.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(limit);
    // Owns the connections, so they go before wake and ready leave scope.
    QObject context;
    const auto check = [&wake, &ready] {
        if (ready())
            wake.start(0);
    };
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &context, check);
    QObject::connect(player, &QMediaPlayer::errorOccurred, &context, check);
    QObject::connect(player, &QMediaPlayer::durationChanged, &context, check);
    QObject::connect(player, &QMediaPlayer::seekableChanged, &context, check);
    QObject::connect(player, &QMediaPlayer::positionChanged, &context, check);
    QObject::connect(player, &QMediaPlayer::playbackStateChanged, &context, check);
    co_await wake;
    // ready() is asked again because the timeout alone does not say which way the wait ended; a
    // deleted player answers false.
    co_return player &&ready();
}

} // namespace

QCoro::Task<std::unique_ptr<SpotReader>> SpotReader::open(DocumentItem document)
{
    // The constructor is private; fields come from the document before the kind-specific opening.
    std::unique_ptr<SpotReader> reader(new SpotReader);
    reader->m_path = document.path;
    reader->m_name = document.name;
    reader->m_saved = document.spot;
    // The note of the pin, or empty with no pin.
    reader->m_note = document.spot ? document.spot->note : QString();
    reader->m_kind = document.readerKind();
    switch (reader->m_kind) {
    case ReaderKind::none:
        throw UserFacingError(QStringLiteral("Choose a PDF or a playable audio or video file."));
    case ReaderKind::pdf:
        co_await reader->openPdf(document);
        break;
    case ReaderKind::media:
        co_await reader->loadMedia(document);
        break;
    }
    co_return reader;
}

// Playback stops before the child player is destroyed.
SpotReader::~SpotReader()
{
    if (m_player)
        m_player->stop();
    // A view no window took is the reader's own.
    if (m_pdfView && !m_pdfView->parent())
        delete m_pdfView.data();
}

QCoro::Task<> SpotReader::openPdf(DocumentItem document)
{
    const UserFacingError unreadable(QStringLiteral("Corvane couldn’t read the pages in %1.").arg(document.name));
    // Only regular files: a folder or a FIFO named .pdf must not be read (a FIFO would block).
    const QFileInfo file(document.path);
    if (!file.isFile() || !file.isReadable())
        throw unreadable;
    // Opened in a process of its own, within the limit: a hostile file must not hold the window.
    std::unique_ptr<PdfPages> pages;
    try {
        // PdfPages::open() throws its Failure value; it is mapped below to the text the user sees.
        pages = co_await PdfPages::open(file.absoluteFilePath(), loadLimit);
    } catch (PdfPages::Failure failure) {
        if (failure == PdfPages::Failure::noHelper)
            throw UserFacingError(QStringLiteral("Couldn’t open the reader window: its module is not installed."));
        throw unreadable;
    }
    // Ownership passes from the unique_ptr to the Qt parent, so the pages go with the reader.
    m_pdf = pages.release();
    m_pdf->setParent(this);
    // Made without a parent; the destructor deletes it if no window took it.
    m_pdfView = new PdfPageView(m_pdf, nullptr);
}

QCoro::Task<> SpotReader::loadMedia(DocumentItem document)
{
    const UserFacingError unreadable(QStringLiteral("The media player couldn’t read %1.").arg(document.name));
    const QFileInfo file(document.path);
    if (!file.isFile() || !file.isReadable())
        throw unreadable;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_player->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));

    const QPointer<QMediaPlayer> player(m_player);
    // An error, a deleted player or any loaded or final status ends the wait; loading states keep
    // waiting.
    const auto settled = [player] {
        if (!player)
            return true;
        if (player->error() != QMediaPlayer::NoError)
            return true;
        switch (player->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferingMedia:
        case QMediaPlayer::BufferedMedia:
        case QMediaPlayer::EndOfMedia:
        case QMediaPlayer::InvalidMedia:
            return true;
        default:
            return false;
        }
    };
    const bool done = co_await waitFor(player, settled, loadLimit);
    // The duration is in milliseconds and 0 while unknown; 95 500 ms gives 95.5 s.
    const double seconds = player ? double(player->duration()) / 1000.0 : 0;
    // Accepted only when it settled without error, has a positive finite duration and at least one
    // audio or video track, so a file with an unknown length counts as unreadable.
    if (!done || !player || player->error() != QMediaPlayer::NoError ||
        player->mediaStatus() == QMediaPlayer::InvalidMedia || !std::isfinite(seconds) || seconds <= 0 ||
        !(player->hasAudio() || player->hasVideo())) {
        if (player)
            qCDebug(lcReader) << "media not readable:" << document.path << player->errorString() << seconds;
        throw unreadable;
    }
    m_duration = seconds;
}

PdfPageView *SpotReader::pdfView() const
{
    return m_pdfView.data();
}

int SpotReader::pageCount() const
{
    // 0 for media.
    return m_pdf ? m_pdf->pageCount() : 0;
}

bool SpotReader::hasVideo() const
{
    return m_player && m_player->hasVideo();
}

void SpotReader::setNote(const QString &note)
{
    // An unchanged note emits nothing.
    if (note == m_note)
        return;
    m_note = note;
    emit noteChanged();
}

void SpotReader::setFeedback(std::optional<QString> feedback)
{
    // Emits even when the text is the same.
    m_feedback = std::move(feedback);
    emit feedbackChanged();
}

void SpotReader::setSaved(std::optional<DocumentSpot> spot)
{
    m_saved = std::move(spot);
    emit savedChanged();
}

void SpotReader::go(int page)
{
    if (!m_pdfView)
        return;
    // The count is taken as at least 1, so page 1 always passes.
    const int count = std::max(1, pageCount());
    if (page < 1 || page > count)
        return;
    // The view is told even when the page is the same; pageChanged fires only on a change.
    m_pdfView->setPage(page - 1);
    if (m_page != page) {
        m_page = page;
        emit pageChanged();
    }
}

std::optional<DocumentSpot> SpotReader::currentSpot()
{
    DocumentSpot spot;
    spot.note = m_note.trimmed();
    if (m_pdfView) {
        // A PDF spot is the 1-based page on screen.
        spot.position = DocumentSpot::Position::page(m_page);
        return spot;
    }
    if (m_player) {
        // 61 250 ms gives 61.25 s; a position past the loaded duration yields no spot.
        const double seconds = double(m_player->position()) / 1000.0;
        if (!std::isfinite(seconds) || seconds < 0 || seconds > m_duration)
            return std::nullopt;
        spot.position = DocumentSpot::Position::seconds(seconds);
        return spot;
    }
    return std::nullopt;
}

QCoro::Task<> SpotReader::restore(std::optional<DocumentSpot> spot)
{
    // The pin is recorded first, so it shows even when getting there fails.
    setSaved(spot);
    if (!spot)
        co_return;
    setNote(spot->note);
    if (const auto *seconds = std::get_if<DocumentSpot::Seconds>(&spot->position.value)) {
        const double s = seconds->value;
        // A time spot in a PDF, or a time beyond this file's duration, counts as outside.
        if (!m_player || !std::isfinite(s) || s < 0 || s > m_duration)
            throw UserFacingError(outsideText);
        co_await seek(s);
        co_return;
    }
    // Any spot that is not a time is read as a page.
    const int page = std::get<DocumentSpot::Page>(spot->position.value).number;
    if (!m_pdfView || page < 1 || pageCount() < page)
        throw UserFacingError(outsideText);
    // go() is used because the range was checked just above.
    go(page);
}

QCoro::Task<> SpotReader::seek(double seconds)
{
    const UserFacingError unfinished(QStringLiteral("The player couldn’t return to the pinned time."));
    const QPointer<QMediaPlayer> player(m_player);
    // The backend only seeks once the pipeline is running or paused.
    player->pause();
    if (!co_await waitFor(
            player, [player] { return !player || player->isSeekable(); }, seekLimit) ||
        !player)
        throw unfinished;
    // Rounded to the player's milliseconds; 61.2504 s gives 61 250.
    const qint64 target = std::llround(seconds * 1000.0);
    player->setPosition(target);
    // Milliseconds are the player's own unit; landing within a few of them is landing there.
    const auto arrived = [player, target] { return !player || std::llabs(player->position() - target) <= 20; };
    if (!co_await waitFor(player, arrived, seekLimit) || !player)
        throw unfinished;
}

void SpotReader::pause()
{
    // Only a playing player is paused, so a stopped one stays stopped.
    if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}
