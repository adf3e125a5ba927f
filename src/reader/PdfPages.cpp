/*
 * Runs the PDF helper as a child process and talks to it over its standard input and output.
 * start() launches it and writes the file path. The first reply lists the page sizes and moves the
 * state from starting to idle; each later reply answers the one drawing in flight. State moves
 * stopped → starting → idle ⇄ drawing: m_wanted holds the newest request and m_inFlight the one
 * being drawn, so at most one drawing is outstanding. One single-shot timer guards the step under
 * way. Its timeout, the process ending or a bad reply all go through giveUp(), which kills the
 * helper and reports the lost page.
 */
#include "reader/PdfPages.h"

#include "reader/ReaderLogging.h"
#include "reader/helper/PdfPagesProtocol.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <cstring>
#include <utility>

#include <dlfcn.h>

namespace {

// The executable looked for in each folder of helperPaths(); it also names the helper in log
// lines.
constexpr char helperName[] = "corvane-pdf-pages";
// A drawing this old is stopped rather than waited for when another page is wanted.
constexpr std::chrono::milliseconds replaceAfter{300};

} // namespace

// Candidates in priority order; open() takes the first that is an executable regular file.
QStringList PdfPages::helperPaths()
{
    QStringList paths;
    // Installed beside the reader module, which may not be beside the program.
    Dl_info info{};
    // dladdr on a function of this class names the shared object holding it, so the first
    // candidate lies beside the loaded module; when the lookup fails the entry is skipped.
    if (::dladdr(reinterpret_cast<void *>(&PdfPages::helperPaths), &info) && info.dli_fname)
        paths.append(QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QLatin1Char('/') +
                     QLatin1String(helperName));
    const QString programFolder = QCoreApplication::applicationDirPath();
    paths.append(programFolder + QLatin1Char('/') + QLatin1String(helperName));
    // A library folder next to the program's own folder, built from a path given at build time.
    paths.append(programFolder + QStringLiteral("/../" CORVANE_INSTALL_LIBDIR "/corvane/") + QLatin1String(helperName));
    paths.append(QStringLiteral(CORVANE_PDF_PAGES_BUILD_PATH));
    // When the module lies beside the program, the first two entries are equal; the first
    // occurrence is kept, so the order holds.
    paths.removeDuplicates();
    return paths;
}

// The limit timer is a child, so it goes with this object; one timer serves both the opening and
// each drawing.
PdfPages::PdfPages(QString path) : m_path(std::move(path)), m_limitTimer(new QTimer(this))
{
    m_limitTimer->setSingleShot(true);
    connect(m_limitTimer, &QTimer::timeout, this, &PdfPages::giveUp);
}

PdfPages::~PdfPages()
{
    // Kills the helper so it never outlives the object.
    stop();
}

QCoro::Task<std::unique_ptr<PdfPages>> PdfPages::open(QString path, std::chrono::milliseconds limit)
{
    std::unique_ptr<PdfPages> pages(new PdfPages(std::move(path)));
    // The first executable candidate wins; later ones are not checked.
    for (const QString &candidate : helperPaths()) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) {
            pages->m_helper = file.absoluteFilePath();
            break;
        }
    }
    if (pages->m_helper.isEmpty()) {
        qCWarning(lcReader) << "no" << helperName << "in" << helperPaths();
        throw Failure::noHelper;
    }
    // Set before start(), which arms the limit timer with it; restarts made by request() reuse it.
    pages->m_openLimit = limit;
    // start() answers false only when the launch failed and its error signal already ran giveUp(),
    // which cleared m_process.
    if (!pages->start())
        throw Failure::unreadable;

    const QPointer<PdfPages> guard(pages.get());
    QTimer wake;
    QObject context;
    // Any stateChanged (pages listed, or helper gone) wakes the coroutine at once through a zero
    // timer. The context object drops this connection when the frame ends, since the lambda holds
    // the local timer by reference.
    connect(pages.get(), &PdfPages::stateChanged, &context, [&wake] { wake.start(0); });
    wake.setSingleShot(true);
    // The limit timer itself ends a start that takes too long; this is only the guard.
    wake.start(limit + std::chrono::seconds(1));
    co_await wake;
    // Waking means one of three things: idle with sizes (success), stopped after giveUp(), or the
    // backup timeout while still starting. Only the first passes.
    if (!guard || pages->m_state != State::idle || pages->m_sizes.isEmpty()) {
        qCDebug(lcReader) << "PDF not readable within" << limit.count() << "ms:" << (guard ? pages->m_path : QString());
        throw Failure::unreadable;
    }
    co_return pages;
}

bool PdfPages::start()
{
    // Bytes left by a killed helper must not be read as the start of the new helper's replies, and
    // a fresh process has nothing in flight.
    m_buffer.clear();
    m_inFlight.reset();
    m_process = new QProcess(this);
    // Its warnings go where ours go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this, &PdfPages::readReplies);
    const QPointer<QProcess> process(m_process);
    // Acts only for the current process, so a late signal from a replaced one cannot end its
    // successor.
    const auto ended = [this, process] {
        if (process && process == m_process)
            giveUp();
    };
    connect(m_process, &QProcess::finished, this, ended);
    connect(m_process, &QProcess::errorOccurred, this, ended);
    m_state = State::starting;
    // Armed before the launch, so a helper that never answers is killed after m_openLimit.
    m_limitTimer->start(m_openLimit);
    m_process->start(m_helper, {});
    if (!process || process != m_process)
        return false;
    // The opening message is the byte length of the path as a native-endian 32-bit integer, then
    // the path in the platform's file-name encoding; a 12-byte path sends 16 bytes.
    const QByteArray path = QFile::encodeName(m_path);
    const quint32 length = quint32(path.size());
    m_process->write(reinterpret_cast<const char *>(&length), sizeof length);
    m_process->write(path);
    return true;
}

void PdfPages::stop()
{
    m_limitTimer->stop();
    m_inFlight.reset();
    // m_wanted is kept, so a restarted helper sends it once its pages are listed.
    m_state = State::stopped;
    if (QProcess *process = std::exchange(m_process, nullptr)) {
        // Disconnected first, so the finished signal caused by kill() reaches neither ended() nor
        // readReplies().
        process->disconnect(this);
        // SIGKILL ends it even inside PDFium; reaping it is then immediate.
        process->kill();
        process->waitForFinished(1000);
        // Later: this may run inside one of its signals.
        process->deleteLater();
    }
}

void PdfPages::giveUp()
{
    // Read before stop(), which clears both.
    const State was = m_state;
    const std::optional<Request> drawing = m_inFlight;
    stop();
    if (was == State::starting)
        qCDebug(lcReader) << helperName << "gave no pages for" << m_path;
    if (was == State::drawing && drawing) {
        qCDebug(lcReader) << helperName << "did not draw page" << drawing->page << "of" << m_path;
        // A wanted request equal to the lost drawing is dropped so it is not sent again.
        if (m_wanted == drawing)
            m_wanted.reset();
        emit failed(drawing->page);
    } else if (was == State::starting && m_wanted && !m_sizes.isEmpty()) {
        // Restarted for a drawing that can no longer start.
        const int page = m_wanted->page;
        m_wanted.reset();
        emit failed(page);
    }
    // Emitted in every case, after stop(), so a waiting open() sees the stopped state.
    emit stateChanged();
}

QSizeF PdfPages::pageSize(int page) const
{
    // An out-of-range page gives a default, invalid QSizeF.
    return page >= 0 && page < m_sizes.size() ? m_sizes.at(page) : QSizeF();
}

void PdfPages::setDrawLimit(std::chrono::milliseconds limit)
{
    m_drawLimit = limit;
    if (m_state == State::drawing)
        m_limitTimer->start(std::max<qint64>(0, limit.count() - m_drawingSince.elapsed()));
}

qint64 PdfPages::helperId() const
{
    // Also 0 while the process object exists but is not running.
    return m_process ? m_process->processId() : 0;
}

void PdfPages::request(int page, QSize size)
{
    // Before the first page list pageCount() is 0, so every request is dropped until open()
    // succeeds.
    if (page < 0 || page >= pageCount() || size.isEmpty())
        return;
    // Each side is clamped on its own, so an oversized request loses its aspect ratio.
    const Request wanted{page, size.boundedTo(QSize(PdfPagesProtocol::maxSide, PdfPagesProtocol::maxSide))};
    // The newest request overwrites any older one not yet sent.
    m_wanted = wanted;
    switch (m_state) {
    case State::stopped:
        // After a failure or a replacement the helper starts again; the request goes out once the
        // sizes arrive.
        start();
        break;
    case State::starting:
        break;
    case State::idle:
        sendWanted();
        break;
    case State::drawing:
        // The same page at the same size is already being drawn, so nothing new is sent.
        if (m_inFlight == wanted) {
            m_wanted.reset();
            break;
        }
        // A long drawing of something no longer wanted is stopped; the document opens again.
        if (m_drawingSince.elapsed() >= replaceAfter.count()) {
            stop();
            start();
        }
        break;
    }
}

void PdfPages::sendWanted()
{
    if (!m_wanted || !m_process || m_state != State::idle)
        return;
    const Request next = *std::exchange(m_wanted, std::nullopt);
    // Twelve bytes, three native-endian 32-bit integers (page, width, height), with no length
    // prefix.
    const qint32 message[3] = {next.page, next.size.width(), next.size.height()};
    m_process->write(reinterpret_cast<const char *>(message), sizeof message);
    m_inFlight = next;
    m_state = State::drawing;
    m_drawingSince.start();
    // The draw limit takes over from the open limit.
    m_limitTimer->start(m_drawLimit);
}

// Each reply is a native 32-bit length followed by that many bytes of QDataStream data. Output may
// arrive split or bundled, so it collects in m_buffer and complete frames are taken in a loop.
void PdfPages::readReplies()
{
    if (!m_process)
        return;
    m_buffer += m_process->readAllStandardOutput();
    // m_process is checked again because giveUp() inside the loop clears it.
    while (m_process && m_buffer.size() >= qsizetype(sizeof(quint32))) {
        quint32 length = 0;
        memcpy(&length, m_buffer.constData(), sizeof length);
        // A length over the cap is refused before waiting for its bytes, so the buffer cannot grow
        // without bound.
        if (length > PdfPagesProtocol::maxMessageBytes) {
            qCWarning(lcReader) << helperName << "sent a message of" << length << "bytes";
            giveUp();
            return;
        }
        // The frame is incomplete; the rest comes with a later readyRead.
        if (m_buffer.size() < qsizetype(sizeof length + length))
            return;
        const QByteArray payload = m_buffer.mid(sizeof length, length);
        m_buffer.remove(0, qsizetype(sizeof length + length));
        QDataStream in(payload);

        // While starting, the only reply expected is the page list: a count, then that many
        // QSizeF.
        if (m_state == State::starting) {
            qint32 count = 0;
            in >> count;
            QList<QSizeF> sizes;
            for (qint32 page = 0; page < count && in.status() == QDataStream::Ok; ++page) {
                QSizeF size;
                in >> size;
                sizes.append(size);
            }
            // The file changed under a reopened document: it is not the one on screen any more.
            if (count < 1 || in.status() != QDataStream::Ok || (!m_sizes.isEmpty() && sizes != m_sizes)) {
                giveUp();
                return;
            }
            // open() wakes on stateChanged; sendWanted() then sends a request held over a restart.
            m_sizes = sizes;
            m_limitTimer->stop();
            m_state = State::idle;
            emit stateChanged();
            sendWanted();
            continue;
        }
        // A drawing reply with nothing asked for breaks the protocol.
        if (m_state != State::drawing || !m_inFlight) {
            giveUp();
            return;
        }
        qint32 page = -1, width = 0, height = 0;
        QByteArray pixels;
        in >> page >> width >> height >> pixels;
        const Request done = *std::exchange(m_inFlight, std::nullopt);
        m_limitTimer->stop();
        m_state = State::idle;
        QImage image;
        // The page must match and the bytes must be exactly width × height × 4; 600 × 800 needs 1
        // 920 000.
        if (in.status() == QDataStream::Ok && page == done.page && width > 0 && height > 0 &&
            pixels.size() == qsizetype(width) * height * 4) {
            image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            // Copied row by row into the image's own scanlines.
            for (int y = 0; y < height; ++y)
                memcpy(image.scanLine(y), pixels.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
        }
        // Only what is still wanted is shown; a newer request goes out first.
        if (!m_wanted) {
            // An unusable reply becomes failed() rather than an empty image.
            if (image.isNull())
                emit failed(done.page);
            else
                emit rendered(done.page, image);
        }
        // Outside the check, so a waiting request goes out right after any reply, shown or
        // dropped.
        sendWanted();
    }
}
