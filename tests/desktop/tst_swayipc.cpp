// sway's IPC without a compositor: a scripted peer on a UNIX socket in this test speaks the i3
// framing (decoded here by hand, not by the code under test), answers in pieces, refuses, hangs,
// hangs up or answers garbage. Also the windows read from trees captured from sway 1.7, and the
// break key's binding and events.
#include "platform/linux/SwayBreakKey.h"
#include "platform/linux/SwayIpc.h"
#include "platform/linux/SwayTree.h"
#include "platform/linux/SwayWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The bound every request here runs under; a hang must end in an error well inside the guard.
constexpr std::chrono::milliseconds requestTimeout = 300ms;
// The outer limit for the hang tests: a request bounded by requestTimeout (300 ms) must have
// thrown long before ten seconds pass, so only a wait with no bound fails it, not a slow machine.
constexpr qint64 hangGuardMs = 10000;

// Writes the value low byte first, the order the i3 framing uses on any host; for example, 100
// becomes the bytes 0x64 0x00 0x00 0x00.
QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xff);
    return bytes;
}

// Reads four bytes starting at `at`, low byte first; at + 4 must not pass the end. The quint8 cast
// comes before widening, so a byte such as 0xff adds 0xff and is not sign-extended into 0xffffffff
// over the higher bytes.
quint32 readLittleEndian(const QByteArray &bytes, int at)
{
    quint32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= quint32(quint8(bytes[at + i])) << (8 * i);
    return value;
}

// Builds a frame: 6 bytes of magic, a 4-byte payload length and a 4-byte type, giving a 14-byte
// header, then the payload. For example, frame(4, "{}") is 16 bytes long. Another magic can be
// passed to build frames a client has to reject.
QByteArray frame(quint32 type, const QByteArray &payload, const QByteArray &magic = "i3-ipc")
{
    return magic + littleEndian(quint32(payload.size())) + littleEndian(type) + payload;
}

// A peer speaking sway's IPC as the test scripts it: every request is recorded, and answer()
// says what goes back on its connection.
class FakeSway {
public:
    // One frame the client sent, as serve() decoded it.
    struct Request {
        quint32 type = 0;
        QByteArray payload;
    };
    struct Reply {
        QByteArray bytes;
        int chunk = 0;      // write it this many bytes at a time, with a pause between; 0: at once
        bool close = false; // hang up after writing
        bool hang = false;  // write nothing and keep the connection open
    };
    using Answer = std::function<Reply(const Request &)>;

    // The socket sits in a private temporary folder and is bound and listening before the accept
    // thread starts, so a client built right after construction can connect. A failed bind or
    // listen stops the whole test run.
    explicit FakeSway(Answer answer) : m_answer(std::move(answer))
    {
        m_path = m_dir.filePath(QStringLiteral("sway-ipc.sock"));
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The address is zero-filled, so the path copied after it is followed by a nul without one
        // being copied.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(m_path);
        std::memcpy(address.sun_path, encoded.constData(), std::size_t(encoded.size()));
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0)
            qFatal("the fake sway cannot listen on %s", encoded.constData());
        // Starts last, once every member the loop reads is set.
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // Shutdown order matters. Every connection is shut down under the lock, so serve threads
    // blocked in recv return. Shutting down the listener makes accept4 fail, which ends
    // acceptLoop. Descriptors are closed only after every thread has joined, so a number cannot be
    // reused while a thread still holds it.
    ~FakeSway()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (const int fd : m_connections)
                ::shutdown(fd, SHUT_RDWR);
        }
        // Wakes serve threads that sit in the hang branch; they see m_stopping, which was set
        // under the lock above.
        m_stopped.notify_all();
        ::shutdown(m_listener, SHUT_RDWR);
        // The acceptor is the only thread that adds to m_threads and m_connections, so once it has
        // joined, both vectors stay fixed and can be walked without the lock.
        m_acceptor.join();
        for (std::thread &thread : m_threads)
            thread.join();
        for (const int fd : m_connections)
            ::close(fd);
        ::close(m_listener);
    }

    QString path() const { return m_path; }

    // Returns a copy taken under the lock, because serve threads append to the list while tests
    // read it.
    QList<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // Sends bytes on every connection that subscribed.
    void push(const QByteArray &bytes)
    {
        // The lock also keeps a pushed event from landing inside a reply that is written whole,
        // since those writes take the same lock.
        std::lock_guard lock(m_mutex);
        for (const int fd : m_subscribers)
            writeAll(fd, bytes);
    }

    // Hangs up every connection that subscribed, as a dying sway does.
    void dropSubscribers()
    {
        // The list is cleared, so later pushes write nowhere. Each serve thread then sees recv
        // fail and erases an fd that is already gone, which does nothing. The descriptors
        // themselves stay open until the destructor.
        std::lock_guard lock(m_mutex);
        for (const int fd : m_subscribers)
            ::shutdown(fd, SHUT_RDWR);
        m_subscribers.clear();
    }

private:
    // Loops because recv may return fewer bytes than asked for. Returns false on end of stream (0)
    // or on an error, and serve treats either as the client being gone.
    static bool readExactly(int fd, char *into, qsizetype length)
    {
        qsizetype got = 0;
        while (got < length) {
            const ssize_t read = ::recv(fd, into + got, std::size_t(length - got), 0);
            if (read <= 0)
                return false;
            got += read;
        }
        return true;
    }

    // MSG_NOSIGNAL makes a write to a peer that has hung up fail with an error instead of raising
    // SIGPIPE, which would end the test process. On any failure the rest of the bytes are dropped
    // without a word.
    static void writeAll(int fd, const QByteArray &bytes)
    {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t written =
                ::send(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (written <= 0)
                return;
            sent += written;
        }
    }

    // Gives each connection its own thread. The m_stopping check under the lock closes a
    // connection accepted during destruction; if it were added after the destructor's shutdown
    // loop, its thread would sit in recv and the join would never return.
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                ::close(fd);
                return;
            }
            m_connections.push_back(fd);
            m_threads.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Serves one connection in turn: read a 14-byte header, check the magic, read the payload,
    // record it, then write whatever m_answer says. It ends when the client closes, when the reply
    // asks to close, or when a hang is released by destruction.
    void serve(int fd)
    {
        for (;;) {
            QByteArray header(14, '\0');
            if (!readExactly(fd, header.data(), header.size()))
                break;
            // The client is the code under test, so a frame without magic is a fault of that code
            // and aborts the run.
            if (!header.startsWith("i3-ipc"))
                qFatal("the client sent a frame without the magic");
            Request request;
            // The length follows the 6 magic bytes at offset 6, and the type follows it at offset
            // 10.
            const quint32 length = readLittleEndian(header, 6);
            request.type = readLittleEndian(header, 10);
            request.payload.resize(length);
            if (length && !readExactly(fd, request.payload.data(), length))
                break;
            {
                std::lock_guard lock(m_mutex);
                m_requests.append(request);
                // A subscribe request (type 2) is registered before it is answered, so an event
                // pushed right after the reply reaches this connection. It stays registered even
                // if the answer refuses the subscription.
                if (request.type == 2)
                    m_subscribers.push_back(fd);
            }
            // Called outside the lock, so answers for different connections may run at the same
            // time.
            const Reply reply = m_answer(request);
            // Writes nothing and keeps the connection open until the destructor sets m_stopping;
            // only the client's own timeout can end the request.
            if (reply.hang) {
                std::unique_lock lock(m_mutex);
                m_stopped.wait(lock, [this] { return m_stopping; });
                break;
            }
            // Each piece is followed by a 1 ms pause, so the client sees several reads. For
            // example, a 200000-byte payload plus its 14-byte header, in chunks of 65537, goes out
            // as three writes of 65537 and one of 3403. These writes do not take the lock, so a
            // push may land between them.
            if (reply.chunk > 0) {
                for (qsizetype at = 0; at < reply.bytes.size(); at += reply.chunk) {
                    writeAll(fd, reply.bytes.mid(at, reply.chunk));
                    std::this_thread::sleep_for(1ms);
                }
            } else {
                std::lock_guard lock(m_mutex); // not between the pieces of a pushed event
                writeAll(fd, reply.bytes);
            }
            if (reply.close)
                break;
        }
        // Removed from the subscribers, so later pushes skip this connection. It is shut down but
        // not closed; the destructor closes every accepted fd.
        std::lock_guard lock(m_mutex);
        std::erase(m_subscribers, fd);
        ::shutdown(fd, SHUT_RDWR);
    }

    // Called from every serve thread.
    Answer m_answer;
    QTemporaryDir m_dir;
    QString m_path;
    int m_listener = -1;
    std::thread m_acceptor;
    // Guards m_stopping, m_threads, m_connections, m_subscribers, m_requests and whole-reply
    // writes. It is mutable so that requests() can lock it while const.
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    // Every accepted descriptor, kept until the destructor closes it, even after its connection
    // has ended.
    std::vector<int> m_connections;
    std::vector<int> m_subscribers;
    QList<Request> m_requests;
};

// sway's answers to the requests the key makes, with the command answer given.
FakeSway::Answer keyAnswers(const QByteArray &subscribeAnswer, const QByteArray &commandAnswer)
{
    // Type 2 gets the subscribe answer; any other request gets the command answer framed with its
    // own type. That way the bindsym and the unbindsym get the same answer.
    return [subscribeAnswer, commandAnswer](const FakeSway::Request &request) {
        if (request.type == 2)
            return FakeSway::Reply{frame(2, subscribeAnswer)};
        return FakeSway::Reply{frame(request.type, commandAnswer)};
    };
}

// Frames a binding event as a Ctrl+Mod1+b keyboard press would send it. Only the command differs
// between calls, and that command is what decides whether SwayBreakKey counts a press. The type
// 0x80000005 is the same event type that framing's event-first row puts before the answer.
QByteArray bindingEvent(const QString &command)
{
    const QJsonObject binding{
        {QStringLiteral("command"), command},
        {QStringLiteral("event_state_mask"), QJsonArray{QStringLiteral("Control"), QStringLiteral("Mod1")}},
        {QStringLiteral("symbol"), QStringLiteral("b")},
        {QStringLiteral("input_type"), QStringLiteral("keyboard")}};
    const QJsonObject event{{QStringLiteral("change"), QStringLiteral("run")}, {QStringLiteral("binding"), binding}};
    return frame(0x80000005u, QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// SWAY_FIXTURES is a folder fixed at build time. A missing file aborts the run; a file that is not
// a JSON object yields an empty object.
QJsonObject fixture(const QString &name)
{
    QFile file(QStringLiteral(SWAY_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One line per window, every field, so a table row shows at a glance what was read.
QStringList describe(const SwayTree &tree)
{
    QStringList lines;
    for (const SwayTree::Window &window : tree.windows()) {
        // For example: "6 pid=16683 app= class=XTerm/xterm \"user@host: ~\" ws=1 xwayland
        // focused". A missing pid prints as "-". Each flag carries its own leading space, so flags
        // that are off leave no trace.
        lines.append(QStringLiteral("%1 pid=%2 app=%3 class=%4/%5 \"%6\" ws=%7%8%9%10%11")
                         .arg(window.conId)
                         .arg(window.pid ? QString::number(*window.pid) : QStringLiteral("-"))
                         .arg(window.appId, window.xClass, window.xInstance, window.title, window.workspace)
                         .arg(window.xwayland ? QStringLiteral(" xwayland") : QString())
                         .arg(window.focused ? QStringLiteral(" focused") : QString())
                         .arg(window.floating ? QStringLiteral(" floating") : QString())
                         .arg(window.parked ? QStringLiteral(" parked") : QString()));
    }
    return lines;
}

// A view in the shape sway gives, with the fields given.
QJsonObject view(qint64 id, qint64 pid, const QString &appId, const QString &name)
{
    // A leaf con with an empty nodes array; the tree rows change fields of it afterwards to give
    // them wrong types.
    return QJsonObject{{QStringLiteral("id"), id},         {QStringLiteral("type"), QStringLiteral("con")},
                       {QStringLiteral("pid"), pid},       {QStringLiteral("app_id"), appId},
                       {QStringLiteral("name"), name},     {QStringLiteral("shell"), QStringLiteral("xdg_shell")},
                       {QStringLiteral("focused"), false}, {QStringLiteral("nodes"), QJsonArray{}}};
}

// Every workspace built here has id 100; floating_nodes is empty unless given.
QJsonObject workspace(const QString &name, const QJsonArray &nodes, const QJsonArray &floating = {})
{
    return QJsonObject{{QStringLiteral("id"), 100},
                       {QStringLiteral("type"), QStringLiteral("workspace")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("nodes"), nodes},
                       {QStringLiteral("floating_nodes"), floating}};
}

// Nests the workspaces as root, then a single output, then the workspaces, the shape the tree is
// walked in.
QJsonObject rootOf(const QJsonArray &workspaces)
{
    const QJsonObject output{{QStringLiteral("id"), 3},
                             {QStringLiteral("type"), QStringLiteral("output")},
                             {QStringLiteral("name"), QStringLiteral("HEADLESS-1")},
                             {QStringLiteral("nodes"), workspaces}};
    return QJsonObject{{QStringLiteral("id"), 1},
                       {QStringLiteral("type"), QStringLiteral("root")},
                       {QStringLiteral("nodes"), QJsonArray{output}}};
}

} // namespace

// Lets QJsonObject be a QTest data column in tree_data.
Q_DECLARE_METATYPE(QJsonObject)

class TestSwayIpc : public QObject {
    Q_OBJECT

private slots:
    // A request goes out as magic, little-endian length and type, payload; the answer comes back
    // whole however sway splits it, and events that come first are passed over.
    void framing_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<bool>("eventFirst");
        // A zero-length payload: the answer is a bare 14-byte header.
        QTest::newRow("empty, at once") << 7 << QByteArray() << 0 << false;
        QTest::newRow("command, a byte at a time") << 0 << QByteArray("[con_id=5] move scratchpad") << 1 << false;
        // With chunks of 9 bytes, the first write ends after the 6 magic bytes and 3 of the 4
        // length bytes.
        QTest::newRow("header split inside the length") << 4 << QByteArray("{\"id\":1}") << 9 << false;
        // Larger than 65536, and sent in 65537-byte chunks, so the answer has to be put together
        // from several reads.
        QTest::newRow("larger than one read, in pieces") << 4 << QByteArray(200000, 'x') << 65537 << false;
        // The event frame is prepended to the same bytes, so in 5-byte chunks the event and the
        // answer share writes.
        QTest::newRow("an event before the answer") << 0 << QByteArray("nop") << 5 << true;
        // The type goes out as all four bytes, so a value above 0xffff must reach the peer intact.
        // The payload bytes are not ASCII.
        QTest::newRow("type with the high byte set") << 0x00010004 << QByteArray("\xc3\xa9t\xc3\xa9") << 0 << false;
    }

    void framing()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, payload);
        QFETCH(int, chunk);
        QFETCH(bool, eventFirst);
        // The peer answers with the reversed payload, so an echo of the request would not pass.
        FakeSway sway([&](const FakeSway::Request &request) {
            QByteArray reversed = request.payload;
            std::reverse(reversed.begin(), reversed.end());
            QByteArray bytes = frame(request.type, reversed);
            if (eventFirst)
                bytes.prepend(frame(0x80000005u, "{\"change\":\"run\"}"));
            return FakeSway::Reply{bytes, chunk};
        });
        SwayIpc ipc(sway.path(), requestTimeout);
        // The same Message value is sent whichever row runs, and the answer must come back framed
        // with that type too, since the peer echoes request.type.
        const QByteArray answer = ipc.request(SwayIpc::Message(type), payload);
        QByteArray reversed = payload;
        std::reverse(reversed.begin(), reversed.end());
        // For the event-first row, this passes only if the event frame was skipped rather than
        // returned.
        QCOMPARE(answer, reversed);
        const QList<FakeSway::Request> seen = sway.requests();
        // Exactly one request: skipping the event must not send anything more.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().type, quint32(type));
        QCOMPARE(seen.first().payload, payload);
    }

    // A peer that is not a working sway ends the request in a clear error within the bound.
    void brokenPeer_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("hang");
        QTest::addColumn<QString>("error");
        // A header promising a 100-byte type 4 payload; the rows add less than that after it.
        const QByteArray header = QByteArray("i3-ipc") + littleEndian(100) + littleEndian(4);
        QTest::newRow("wrong magic") << frame(4, "{}", "i3-ipx") << false << false << "not an IPC message";
        QTest::newRow("magic of another protocol, cut short")
            << QByteArray("HTTP/1") << true << false << "not an IPC message";
        // The row expects the error to print the length as a decimal, 0x7fffffff being 2147483647.
        QTest::newRow("huge length") << (QByteArray("i3-ipc") + littleEndian(0x7fffffffu) + littleEndian(4)) << false
                                     << false << "2147483647 bytes; refused";
        // One byte past 64 MiB, that is 67108865; the row expects it refused like the huge length.
        QTest::newRow("just above the cap")
            << (QByteArray("i3-ipc") + littleEndian(64u * 1024 * 1024 + 1) + littleEndian(4)) << false << false
            << "refused";
        // Seven of the 14 header bytes, then the connection closes.
        QTest::newRow("hangs up mid-header") << QByteArray("i3-ipc\x02") << true << false << "middle of an answer";
        QTest::newRow("hangs up mid-payload") << header + "{\"nodes\":" << true << false << "middle of an answer";
        // Closes before sending a single byte, which must be told apart from a close partway
        // through.
        QTest::newRow("hangs up without a word") << QByteArray() << true << false << "without answering";
        // The expected text names 300 ms, so it has to change along with requestTimeout.
        QTest::newRow("never answers") << QByteArray() << false << true << "did not answer within 300 ms";
        // One of the 100 promised bytes, then silence with the connection open, so the timeout
        // must also cover a wait in the middle of a payload.
        QTest::newRow("half an answer, then silence") << header + "{" << false << false << "did not answer within";
        // A type 0 answer to the tree request is rejected by its type, and the type is named in
        // the error.
        QTest::newRow("answer of another kind") << frame(0, "[]") << false << false << "another kind (0)";
        QTest::newRow("not JSON") << frame(4, "<html>") << false << false << "not JSON";
        // 100000 levels of nesting are expected to come out as the "not JSON" error.
        QTest::newRow("JSON nested past any sane depth")
            << frame(4, QByteArray(100000, '[') + QByteArray(100000, ']')) << false << false << "not JSON";
        // Valid JSON, but a tree must be an object.
        QTest::newRow("tree that is an array") << frame(4, "[1,2]") << false << false << "not a JSON object";
    }

    void brokenPeer()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, close);
        QFETCH(bool, hang);
        QFETCH(QString, error);
        // Every request gets the same reply, whatever it asks.
        FakeSway sway([&](const FakeSway::Request &) { return FakeSway::Reply{reply, 0, close, hang}; });
        QElapsedTimer clock;
        clock.start();
        QString thrown;
        try {
            // Built inside the try, so a failure to connect also ends up in thrown.
            SwayIpc ipc(sway.path(), requestTimeout);
            ipc.tree();
        } catch (const SwayIpcError &failure) {
            thrown = failure.description();
        }
        // thrown stays empty when nothing was thrown, and no row expects an empty error, so a
        // silent success fails here.
        QVERIFY2(thrown.contains(error), qPrintable(thrown));
        QVERIFY(clock.elapsed() < hangGuardMs);
    }

    // Window control over a sway that hangs, hangs up or answers garbage: nothing listed, every
    // action answered "not done", none of it past the bound.
    void brokenBackend_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("hang");
        QTest::newRow("never answers") << QByteArray() << false << true;
        // The header claims a 16-byte (0x10) type 4 payload; only five bytes follow before the
        // hang-up.
        QTest::newRow("hangs up mid-answer") << QByteArray("i3-ipc\x10\0\0\0\x04\0\0\0{\"id\"") << true << false;
        // No magic at all.
        QTest::newRow("garbage") << QByteArray("garbage garbage garbage") << false << false;
    }

    void brokenBackend()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, close);
        QFETCH(bool, hang);
        FakeSway sway([&](const FakeSway::Request &) { return FakeSway::Reply{reply, 0, close, hang}; });
        SwayWindows windows(sway.path(), requestTimeout);
        QElapsedTimer clock;
        clock.start();
        // Each call must return false or empty here; none is expected to throw.
        QVERIFY(!windows.isAvailable());
        QVERIFY(windows.snapshot().windows.isEmpty());
        QVERIFY(!windows.minimise(QStringLiteral("5")));
        QVERIFY(!windows.restoreQuietly(QStringLiteral("5")));
        QVERIFY(!windows.activate(QStringLiteral("5")));
        QVERIFY(clock.elapsed() < hangGuardMs);
        // At least one request reached the peer, so the failures above come from the answers, not
        // from never connecting.
        QVERIFY(!sway.requests().isEmpty());
    }

    void noSway_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        // With an empty path and SWAYSOCK unset, the error is expected to name the variable.
        QTest::newRow("not named") << QString() << "SWAYSOCK is not set";
        QTest::newRow("nobody listens") << QStringLiteral("/nonexistent/sway-ipc.sock") << "No such file";
        // 200 characters: more than a sockaddr_un path can hold.
        QTest::newRow("path too long") << QString(200, u'x') << "too long";
    }

    void noSway()
    {
        QFETCH(QString, path);
        QFETCH(QString, error);
        // Keeps a real sway's socket in the test environment from reaching the empty-path row.
        qunsetenv("SWAYSOCK");
        QString thrown;
        try {
            SwayIpc ipc(path, requestTimeout);
        } catch (const SwayIpcError &failure) {
            thrown = failure.description();
        }
        QVERIFY2(thrown.contains(error), qPrintable(thrown));
    }

    // RUN_COMMAND answers one result per command; any false one is the failure, in sway's words.
    void commandResults_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("failure");
        // An empty failure means nothing may be thrown, since thrown starts empty.
        QTest::newRow("all ran") << QByteArray(R"([{"success":true},{"success":true}])") << "";
        QTest::newRow("the second refused")
            << QByteArray(R"([{"success":true},{"success":false,"parse_error":false,"error":"No matching node."}])")
            << "sway refused a command: No matching node.";
        QTest::newRow("refused without a reason") << QByteArray(R"([{"success":false}])") << "sway refused a command.";
        // A string "true" does not count as success.
        QTest::newRow("success as text") << QByteArray(R"([{"success":"true"}])") << "sway refused a command.";
        QTest::newRow("success missing") << QByteArray(R"([{"error":""}])") << "sway refused a command.";
        // Neither an empty array nor an object counts as a list of results.
        QTest::newRow("no results") << QByteArray("[]")
                                    << "sway answered a command with something other than its results.";
        QTest::newRow("an object, as a subscription answers")
            << QByteArray(R"({"success":true})") << "sway answered a command with something other than its results.";
    }

    void commandResults()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, failure);
        // Answers with the request's own type, so only the payload decides each row.
        FakeSway sway([&](const FakeSway::Request &request) { return FakeSway::Reply{frame(request.type, reply)}; });
        SwayIpc ipc(sway.path(), requestTimeout);
        QString thrown;
        try {
            ipc.runCommand(QStringLiteral("[con_id=5] focus"));
        } catch (const SwayIpcError &error) {
            thrown = error.description();
        }
        // An exact match: the whole message, not just a part of it.
        QCOMPARE(thrown, failure);
        // The command goes out as the payload as it stands, with nothing added or removed.
        QCOMPARE(sway.requests().first().payload, QByteArray("[con_id=5] focus"));
    }

    // The windows of trees captured from sway 1.7 (trimmed to the fields read) and of broken ones.
    void tree_data()
    {
        QTest::addColumn<QJsonObject>("root");
        QTest::addColumn<QStringList>("windows");
        QTest::newRow("foot tiled beside a focused xterm")
            << fixture(QStringLiteral("two-windows.json"))
            << QStringList{"5 pid=16679 app=foot class=/ \"foot\" ws=1",
                           "6 pid=16683 app= class=XTerm/xterm \"user@host: ~\" ws=1 xwayland focused"};
        QTest::newRow("parked, floating, nested, other workspace")
            << fixture(QStringLiteral("parked-floating-nested.json"))
            << QStringList{"5 pid=16679 app=foot class=/ \"foot\" ws=__i3_scratch floating parked",
                           "8 pid=17043 app=foot class=/ \"bystander\" ws=2 floating",
                           "9 pid=18194 app=org.example.Notes class=/ \"notes\" ws=1",
                           "11 pid=18349 app=foot class=/ \"inner\" ws=1",
                           "6 pid=16683 app= class=XTerm/xterm \"user@host: ~\" ws=1 xwayland focused"};

        // A string id, and below it a fractional id, must both drop the view; neither appears in
        // the expected rows.
        QJsonObject badId = view(7, 70, QStringLiteral("a"), QStringLiteral("bad id"));
        badId[QStringLiteral("id")] = QStringLiteral("7");
        QJsonObject fractionalId = view(8, 80, QStringLiteral("a"), QStringLiteral("fraction"));
        fractionalId[QStringLiteral("id")] = 8.5;
        // Wrong types in the other fields are expected to keep window 9 but lose its pid and
        // title.
        QJsonObject oddFields = view(9, 90, QStringLiteral("a"), QStringLiteral("odd"));
        oddFields[QStringLiteral("pid")] = QStringLiteral("90");
        oddFields[QStringLiteral("name")] = 12;
        oddFields[QStringLiteral("focused")] = QStringLiteral("yes");
        oddFields[QStringLiteral("window_properties")] = QStringLiteral("XTerm");
        oddFields[QStringLiteral("nodes")] = QStringLiteral("none");
        // A pid of -1 is expected to print as no pid.
        QJsonObject negativePid = view(10, -1, QStringLiteral("neg"), QStringLiteral("negative pid"));
        // A string and a number among the nodes must be passed over without ending the walk.
        QTest::newRow("wrong types")
            << rootOf({workspace(QStringLiteral("1"),
                                 {badId, fractionalId, oddFields, negativePid, QStringLiteral("not a node"), 42})})
            << QStringList{"9 pid=- app=a class=/ \"\" ws=1", "10 pid=- app=neg class=/ \"negative pid\" ws=1"};

        // A con with a pid and no nodes key is a window; one with neither pid nor app_id, only an
        // empty nodes array, is not.
        const QJsonObject bare{
            {QStringLiteral("id"), 21}, {QStringLiteral("type"), QStringLiteral("con")}, {QStringLiteral("pid"), 4321}};
        const QJsonObject splitOnly{{QStringLiteral("id"), 22},
                                    {QStringLiteral("type"), QStringLiteral("con")},
                                    {QStringLiteral("nodes"), QJsonArray{}}};
        QTest::newRow("missing fields; a split container is no window")
            << rootOf({workspace(QStringLiteral("1"), {bare, splitOnly})})
            << QStringList{"21 pid=4321 app= class=/ \"\" ws=1"};

        // Only the first of two views sharing id 30 is kept.
        QTest::newRow("the same id twice counts once")
            << rootOf(
                   {workspace(QStringLiteral("1"), {view(30, 300, QStringLiteral("first"), QStringLiteral("one")),
                                                    view(30, 301, QStringLiteral("second"), QStringLiteral("two"))})})
            << QStringList{"30 pid=300 app=first class=/ \"one\" ws=1"};

        // A root without nodes gives no windows and no error.
        QTest::newRow("no outputs") << QJsonObject{{QStringLiteral("type"), QStringLiteral("root")}} << QStringList{};

        // As deep as a JSON reader lets through; the walk keeps its own stack.
        QJsonObject deep = view(40, 400, QStringLiteral("deep"), QStringLiteral("at the bottom"));
        // 900 containers with ids 1000 to 1899, none with a pid, wrap the view; only the view at
        // the bottom is expected as a window.
        for (int level = 0; level < 900; ++level)
            deep = QJsonObject{{QStringLiteral("id"), 1000 + level},
                               {QStringLiteral("type"), QStringLiteral("con")},
                               {QStringLiteral("nodes"), QJsonArray{deep}}};
        QTest::newRow("deeply nested") << rootOf({workspace(QStringLiteral("1"), {deep})})
                                       << QStringList{"40 pid=400 app=deep class=/ \"at the bottom\" ws=1"};
    }

    void tree()
    {
        QFETCH(QJsonObject, root);
        QFETCH(QStringList, windows);
        // Compared line by line, so the order the windows are read in matters as well.
        QCOMPARE(describe(SwayTree(root)), windows);
    }

    void treeLookups()
    {
        const SwayTree tree(fixture(QStringLiteral("parked-floating-nested.json")));
        // find() returns a pointer-like value, null for an id that is not a window.
        QVERIFY(tree.find(9) && tree.find(9)->title == QLatin1String("notes"));
        QVERIFY(!tree.find(10)); // the split container around notes
        // Con 6 is the xterm marked focused in the fixture.
        QVERIFY(tree.focused() && tree.focused()->conId == 6);
        // With no focused window, focused() gives null.
        QVERIFY(!SwayTree(rootOf({workspace(QStringLiteral("1"), {})})).focused());
    }

    // The key binds a command that does nothing but name it, and a binding event naming that
    // command is a press.
    void breakKey_data()
    {
        QTest::addColumn<QByteArray>("subscribed");
        QTest::addColumn<QByteArray>("bound");
        QTest::addColumn<bool>("claimed");
        QTest::newRow("sway binds it") << QByteArray(R"({"success":true})") << QByteArray(R"([{"success":true}])")
                                       << true;
        QTest::newRow("sway refuses the binding")
            << QByteArray(R"({"success":true})")
            << QByteArray(R"([{"success":false,"parse_error":true,"error":"Unknown key or button 'b'"}])") << false;
        // The subscription is refused, so the key is expected not to be claimed even though the
        // binding would succeed.
        QTest::newRow("sway refuses the subscription")
            << QByteArray(R"({"success":false})") << QByteArray(R"([{"success":true}])") << false;
        // Unparsable bytes in answer to the binding also mean not claimed.
        QTest::newRow("garbage for the binding") << QByteArray(R"({"success":true})") << QByteArray("<<<") << false;
    }

    void breakKey()
    {
        QFETCH(QByteArray, subscribed);
        QFETCH(QByteArray, bound);
        QFETCH(bool, claimed);
        FakeSway sway(keyAnswers(subscribed, bound));
        int presses = 0;
        {
            // The block makes the key be destroyed before the requests are read below, so its
            // unbinding is recorded.
            SwayBreakKey key(sway.path());
            QCOMPARE(key.claim([&presses] { ++presses; }), claimed);
            QCOMPARE(key.isClaimed(), claimed);
            if (claimed) {
                const QList<FakeSway::Request> asked = sway.requests();
                // Subscribe first and bind second; in the other order, a press could arrive before
                // the subscription.
                QCOMPARE(asked.size(), 2);
                QCOMPARE(asked[0].type, 2u);
                QCOMPARE(QJsonDocument::fromJson(asked[0].payload).array(), QJsonArray{QStringLiteral("binding")});
                QCOMPARE(asked[1].type, 0u);
                // The exact command, so a change to the modifiers or to the nop text shows up
                // here.
                QCOMPARE(asked[1].payload, QByteArray("bindsym --no-warn Ctrl+Mod1+b nop corvane-break"));

                // Another binding running is not a press; ours is, each time.
                sway.push(bindingEvent(QStringLiteral("exec foot")));
                sway.push(bindingEvent(QStringLiteral("nop corvane-break")));
                // QTRY_COMPARE keeps the event loop running; presses arrive only that way.
                QTRY_COMPARE(presses, 1);
                // Two events in a single write must count as two presses.
                sway.push(bindingEvent(QStringLiteral("nop corvane-break")) +
                          bindingEvent(QStringLiteral("nop corvane-break")));
                QTRY_COMPARE(presses, 3);
                // After a pause, still three: neither the foreign binding nor a split read added a
                // press.
                QTest::qWait(50);
                QCOMPARE(presses, 3);
            }
        }
        // Claimed or not, nothing is left bound once the key is gone.
        const QList<FakeSway::Request> asked = sway.requests();
        // Looks for the exact unbind command among all recorded requests.
        const bool unbound = std::any_of(asked.cbegin(), asked.cend(), [](const FakeSway::Request &request) {
            return request.type == 0 && request.payload == "unbindsym Ctrl+Mod1+b";
        });
        // Equality also checks that a key that was never claimed sends no unbind.
        QCOMPARE(unbound, claimed);
    }

    // sway going away ends the claim; a later press cannot arrive, and nothing is called.
    void breakKeyLostWithSway()
    {
        FakeSway sway(keyAnswers(R"({"success":true})", R"([{"success":true}])"));
        SwayBreakKey key(sway.path());
        int presses = 0;
        QVERIFY(key.claim([&presses] { ++presses; }));
        // The peer hangs up every subscribed connection while the key stays alive.
        sway.dropSubscribers();
        // The key must notice the hang-up by itself through the event loop, without any call on
        // it.
        QTRY_VERIFY(!key.isClaimed());
        QCOMPARE(presses, 0);
    }

    // Claiming with no socket to reach returns false rather than throwing.
    void breakKeyWithoutSway()
    {
        SwayBreakKey key(QStringLiteral("/nonexistent/sway-ipc.sock"));
        QVERIFY(!key.claim([] {}));
        QVERIFY(!key.isClaimed());
    }
};

// No GUI application object is needed; QTRY and qWait still spin an event loop.
QTEST_GUILESS_MAIN(TestSwayIpc)
#include "tst_swayipc.moc"
