/*
 * Speaks sway's IPC over a non-blocking UNIX stream socket. The constructor connects; request()
 * frames a message with encode(), sends it, and reads until a reply frame of the same type comes,
 * skipping events. Bytes read gather in m_buffer, and takeFrame() cuts whole frames from it,
 * leaving any rest for the next receive. One deadline per request in m_deadline bounds every wait
 * in await(), so the timeout covers a request as a whole rather than each read.
 */
#include "platform/linux/SwayIpc.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// sizeof counts the terminating NUL, so magicLength is 6 and a header is 14 bytes: the magic, then
// the payload length and the type at 4 bytes each.
constexpr char magic[] = "i3-ipc";
constexpr qsizetype magicLength = sizeof magic - 1;
constexpr qsizetype headerLength = magicLength + 8;

QString messageName(SwayIpc::Message type)
{
    switch (type) {
    case SwayIpc::Message::runCommand:
        return QStringLiteral("a command");
    case SwayIpc::Message::subscribe:
        return QStringLiteral("a subscription");
    case SwayIpc::Message::getTree:
        return QStringLiteral("the window tree");
    case SwayIpc::Message::getVersion:
        return QStringLiteral("its version");
    case SwayIpc::Message::getBindingModes:
        return QStringLiteral("its binding modes");
    case SwayIpc::Message::getConfig:
        return QStringLiteral("its configuration");
    }
    return QStringLiteral("a request");
}

} // namespace

// Every failure after socket() closes the descriptor before throwing, since a constructor that
// throws runs no destructor.
SwayIpc::SwayIpc(const QString &socketPath, std::chrono::milliseconds timeout) : m_timeout(timeout)
{
    const QString path = socketPath.isEmpty() ? sessionSocket() : socketPath;
    if (path.isEmpty())
        throw SwayIpcError(QStringLiteral("sway's IPC socket is not named (SWAYSOCK is not set)."));
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as sun_path would leave no room for the terminating NUL; address{} has zeroed
    // the rest, so the copy needs no terminator of its own.
    if (std::size_t(encoded.size()) >= sizeof address.sun_path)
        throw SwayIpcError(QStringLiteral("sway's IPC socket path is too long: %1").arg(path));
    std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));

    // Non-blocking, so connect, send and recv return at once and all waiting goes through await()
    // and its deadline; close-on-exec keeps the socket out of programs this process starts.
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        throw SwayIpcError(PosixError(errno, QStringLiteral("No socket for sway's IPC")).description());
    // A local connect either completes or fails at once; only a full backlog makes it wait.
    m_deadline = std::chrono::steady_clock::now() + m_timeout;
    if (::connect(m_fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        if (error != EAGAIN && error != EINPROGRESS) {
            ::close(m_fd);
            m_fd = -1;
            throw SwayIpcError(PosixError(error, QStringLiteral("sway's IPC socket %1").arg(path)).description());
        }
        try {
            await(POLLOUT);
        } catch (...) {
            ::close(m_fd);
            m_fd = -1;
            throw;
        }
        // Once the socket is writable, SO_ERROR holds the pending connect's outcome: 0 means
        // connected, anything else is its errno.
        int pending = 0;
        socklen_t length = sizeof pending;
        ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &pending, &length);
        if (pending != 0) {
            ::close(m_fd);
            m_fd = -1;
            throw SwayIpcError(PosixError(pending, QStringLiteral("sway's IPC socket %1").arg(path)).description());
        }
    }
}

SwayIpc::~SwayIpc()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString SwayIpc::sessionSocket()
{
    return QFile::decodeName(qgetenv("SWAYSOCK"));
}

// For the payload "{}" and type 0 the frame is 16 bytes: "i3-ipc", 02 00 00 00, 00 00 00 00, then
// "{}".
QByteArray SwayIpc::encode(std::uint32_t type, const QByteArray &payload)
{
    QByteArray frame;
    frame.reserve(headerLength + payload.size());
    frame.append(magic, magicLength);
    char numbers[8];
    qToLittleEndian<std::uint32_t>(std::uint32_t(payload.size()), numbers);
    qToLittleEndian<std::uint32_t>(type, numbers + 4);
    frame.append(numbers, sizeof numbers);
    frame.append(payload);
    return frame;
}

// Leaves buffer untouched while a frame is incomplete and removes exactly one when whole: with a
// length of 5 and 22 bytes in, it answers 5 bytes and keeps the last 3.
std::optional<SwayIpc::Frame> SwayIpc::takeFrame(QByteArray &buffer)
{
    // A wrong magic shows as soon as its bytes are in, before the rest of the header.
    const qsizetype known = std::min(buffer.size(), magicLength);
    if (std::memcmp(buffer.constData(), magic, std::size_t(known)) != 0)
        throw SwayIpcError(QStringLiteral("sway's IPC answered something that is not an IPC message."));
    if (buffer.size() < headerLength)
        return std::nullopt;
    const auto length = qFromLittleEndian<std::uint32_t>(buffer.constData() + magicLength);
    const auto type = qFromLittleEndian<std::uint32_t>(buffer.constData() + magicLength + 4);
    // Checked before waiting for the payload, so an absurd length throws at once instead of
    // gathering bytes toward it.
    if (length > maxPayload)
        throw SwayIpcError(QStringLiteral("sway's IPC announced an answer of %1 bytes; refused.").arg(length));
    if (buffer.size() < headerLength + qsizetype(length))
        return std::nullopt;
    Frame frame{type, buffer.mid(headerLength, length)};
    buffer.remove(0, headerLength + qsizetype(length));
    return frame;
}

// With a 2000 ms timeout and 1500 ms spent in earlier waits of the same request, poll gets 500 ms;
// an interrupted poll recomputes what is left.
void SwayIpc::await(short events)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            throw SwayIpcError(QStringLiteral("sway did not answer within %1 ms.").arg(m_timeout.count()));
        pollfd entry{m_fd, events, 0};
        const int ready = ::poll(&entry, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            throw SwayIpcError(PosixError(errno, QStringLiteral("Waiting for sway")).description());
        if (ready > 0)
            return; // errors and hang-ups show in the read or write that follows
    }
}

// Loops because send may write only part of the bytes; MSG_NOSIGNAL makes a closed peer an EPIPE
// error instead of a SIGPIPE that would end the process.
void SwayIpc::send(const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t written =
            ::send(m_fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written >= 0) {
            sent += written;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            await(POLLOUT);
            continue;
        }
        throw SwayIpcError(PosixError(errno, QStringLiteral("Writing to sway")).description());
    }
}

// Drains everything the socket holds, 64 KiB at a time, until it would block; bytes appended
// before the peer's close stay in m_buffer even when the answer is false.
bool SwayIpc::readAvailable()
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            m_buffer.append(chunk, got);
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return true;
        throw SwayIpcError(PosixError(errno, QStringLiteral("Reading from sway")).description());
    }
}

// The buffer is tried first, because an earlier read may already have brought a whole frame, such
// as a reply that came along with an event.
SwayIpc::Frame SwayIpc::receive()
{
    for (;;) {
        if (std::optional<Frame> frame = takeFrame(m_buffer))
            return std::move(*frame);
        await(POLLIN);
        if (!readAvailable()) {
            // What arrived before the close may still end a frame.
            if (std::optional<Frame> frame = takeFrame(m_buffer))
                return std::move(*frame);
            throw SwayIpcError(m_buffer.isEmpty()
                                   ? QStringLiteral("sway closed its IPC connection without answering.")
                                   : QStringLiteral("sway closed its IPC connection in the middle of an answer."));
        }
    }
}

// The deadline restarts here, so each request on a connection gets the whole timeout whatever the
// earlier ones took.
QByteArray SwayIpc::request(Message type, const QByteArray &payload)
{
    m_deadline = std::chrono::steady_clock::now() + m_timeout;
    send(encode(std::uint32_t(type), payload));
    for (;;) {
        Frame frame = receive();
        // Events read while waiting are discarded, not kept for a later takeFrame().
        if (frame.type & eventBit)
            continue; // an event of a subscription, not the answer
        if (frame.type != std::uint32_t(type))
            throw SwayIpcError(QStringLiteral("sway answered %1 with a message of another kind (%2).")
                                   .arg(messageName(type))
                                   .arg(frame.type));
        return std::move(frame.payload);
    }
}

QJsonDocument SwayIpc::requestJson(Message type, const QByteArray &payload)
{
    const QByteArray reply = request(type, payload);
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || document.isNull())
        throw SwayIpcError(QStringLiteral("sway's answer to %1 is not JSON (%2 at byte %3).")
                               .arg(messageName(type), error.errorString())
                               .arg(error.offset));
    return document;
}

// Reports only the first failure; an entry that is not an object, or whose success is not a
// boolean true, counts as failed. For [{"success":true},{"success":false,"error":"x"}] the answer
// is "sway refused a command: x".
std::optional<QString> SwayIpc::commandFailure(const QJsonDocument &reply)
{
    if (!reply.isArray() || reply.array().isEmpty())
        return QStringLiteral("sway answered a command with something other than its results.");
    for (const QJsonValue &value : reply.array()) {
        const QJsonObject result = value.toObject();
        const QJsonValue success = result.value(QLatin1String("success"));
        if (success.isBool() && success.toBool())
            continue;
        const QString error = result.value(QLatin1String("error")).toString();
        return error.isEmpty() ? QStringLiteral("sway refused a command.")
                               : QStringLiteral("sway refused a command: %1").arg(error);
    }
    return std::nullopt;
}

void SwayIpc::runCommand(const QString &command)
{
    const QJsonDocument reply = requestJson(Message::runCommand, command.toUtf8());
    if (const std::optional<QString> failure = commandFailure(reply))
        throw SwayIpcError(*failure);
}

QJsonObject SwayIpc::tree()
{
    const QJsonDocument reply = requestJson(Message::getTree);
    if (!reply.isObject())
        throw SwayIpcError(QStringLiteral("sway's window tree is not a JSON object."));
    return reply.object();
}
