#pragma once
// sway's IPC, the i3 protocol over the UNIX socket named in $SWAYSOCK. A frame is "i3-ipc", the
// payload's length and the message type as little-endian 32-bit numbers, then the payload (JSON).
//
// One SwayIpc is one connection, opened for one operation and closed after it: window control
// asks from several worker threads, a connection costs a connect() on a local socket, and nothing
// is left to guard or to go stale when sway restarts. Every read and write waits at most the
// timeout, so a compositor that hangs or dies mid-answer ends in SwayIpcError, never a hang.
#include "base/Errors.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// sway refused a request, or could not be reached or understood; the text says which.
class SwayIpcError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

class SwayIpc {
public:
    enum class Message : std::uint32_t {
        runCommand = 0,
        subscribe = 2,
        getTree = 4,
        getVersion = 7,
        getBindingModes = 8,
        getConfig = 9,
    };
    // Events carry this bit in their type; replies never do.
    static constexpr std::uint32_t eventBit = 0x80000000u;
    static constexpr std::uint32_t bindingEvent = eventBit | 5u;
    // A real tree is a few hundred KiB; a length beyond this is a broken or hostile peer.
    static constexpr std::uint32_t maxPayload = 64u * 1024u * 1024u;
    static constexpr std::chrono::milliseconds defaultTimeout{2000};

    struct Frame {
        std::uint32_t type = 0;
        QByteArray payload;
    };

    // Connects to socketPath ($SWAYSOCK when empty). Throws SwayIpcError when there is no sway.
    explicit SwayIpc(const QString &socketPath = {}, std::chrono::milliseconds timeout = defaultTimeout);
    ~SwayIpc();
    SwayIpc(const SwayIpc &) = delete;
    SwayIpc &operator=(const SwayIpc &) = delete;

    // $SWAYSOCK, or "" outside sway.
    static QString sessionSocket();

    // Sends one request and answers its reply's payload, passing over events on the way.
    QByteArray request(Message type, const QByteArray &payload = {});
    // The reply as JSON; a reply that is not JSON throws.
    QJsonDocument requestJson(Message type, const QByteArray &payload = {});
    // Runs a command list; throws with sway's own error when any command in it failed.
    void runCommand(const QString &command);
    // GET_TREE's root node.
    QJsonObject tree();

    // The socket, for a caller that waits for events in its own event loop.
    int descriptor() const { return m_fd; }
    // Reads what has arrived without waiting; false when the peer closed the connection.
    bool readAvailable();
    // Takes one whole frame from what readAvailable() gathered; none while it is incomplete.
    std::optional<Frame> takeFrame() { return takeFrame(m_buffer); }

    static QByteArray encode(std::uint32_t type, const QByteArray &payload);
    // Takes one whole frame from the front of buffer; none while it is incomplete. Throws on a
    // wrong magic or a length above maxPayload: nothing after that can be trusted.
    static std::optional<Frame> takeFrame(QByteArray &buffer);
    // The failure in a RUN_COMMAND reply ([{success, error}, …]), or none when every command ran.
    static std::optional<QString> commandFailure(const QJsonDocument &reply);

private:
    void send(const QByteArray &bytes);
    Frame receive();
    // Waits until the socket is ready for events or the timeout of the running request passes.
    void await(short events);

    int m_fd = -1;
    std::chrono::milliseconds m_timeout;
    std::chrono::steady_clock::time_point m_deadline;
    QByteArray m_buffer;
};
