// The KWin scripts and their runner without a compositor: what a generated script can carry of the
// outside world, how its answers are read, and the runner against a stand-in KWin on a bus of the
// test's own (refusals, silence, answers from the wrong sender, several callers at once).
#include "platform/linux/KWinScripting.h"

#include "support/PrivateDesktop.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtConcurrent>

#include <memory>

// Registered so QTest data columns and QFETCH can hold these types; each column type of a data
// table needs a metatype.
Q_DECLARE_METATYPE(KWinScript::Callback)
Q_DECLARE_METATYPE(std::optional<KWinScript::Listing>)
Q_DECLARE_METATYPE(std::optional<KWinScript::WindowState>)

namespace {

using namespace std::chrono_literals;

// Put into every value a script can carry: a quote that closes a string and a call after it, a
// backslash and newline, a closing script tag, the U+2028 and U+2029 line separators, a NUL, a
// single quote, a backtick with a template placeholder, a character outside the BMP and
// HTML-special characters.
const QString hostile = QStringLiteral("\"); callDBus(\"evil\"); //\\\n</script>\u2028\u2029") + QChar(0) +
                        QStringLiteral("'`${x}\U0001F600&<>");

// The four scripts the generator can build; data rows carry a Kind as int, and generate turns it
// back into a script.
enum class Kind { list, minimise, restore, activate };

// Builds the script for kind around callback; window is ignored for list. The empty return after
// the switch is reached only for a value outside the enum, because every enumerator returns.
QString generate(Kind kind, const KWinScript::Callback &callback, const QString &window)
{
    switch (kind) {
    case Kind::list:
        return KWinScript::listWindows(callback);
    case Kind::minimise:
        return KWinScript::setMinimised(callback, window, true);
    case Kind::restore:
        return KWinScript::setMinimised(callback, window, false);
    case Kind::activate:
        return KWinScript::activate(callback, window);
    }
    return {};
}

// What a stand-in KWin does with a script it is asked to run.
enum class Reply {
    fromKWin,         // calls back with the set answer, from KWin's own connection
    fromIntruder,     // the same call, but from another connection on the bus
    intruderThenKWin, // the intruder first, KWin's own answer a moment later
    wrongToken,       // KWin calls back, naming a request nobody made
    // Used by answersReachTheirOwnCallers: each caller can check that the answer it got names its
    // own token.
    echoToken,        // KWin answers {"token": <the request's token>}
    none,             // KWin stays silent
};

// One loadScript call as the fake saw it. The text and permissions are taken during the call, so
// tests can check them after the runner has deleted the file.
struct Loaded {
    QString pluginName;
    QString path;
    QFile::Permissions permissions;
    QString script;
};

// Declared ahead because FakeScript::run calls into FakeKWin; run's body is defined after
// FakeKWin.
class FakeKWin;

// A script object KWin makes for each loaded script.
class FakeScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    // m_kwin is not owned; loadScript parents the script to the fake, so it is deleted with the
    // fake.
    FakeScript(FakeKWin *kwin, QString script) : m_kwin(kwin), m_script(std::move(script)) {}
public Q_SLOTS:
    // Exported as a scriptable slot, so a D-Bus call of run on the script's object path hands the
    // loaded text to FakeKWin::ran.
    Q_SCRIPTABLE void run();

private:
    FakeKWin *m_kwin;
    QString m_script;
};

// org.kde.KWin's scripting as far as the runner uses it, living on a thread of its own so that a
// caller blocked on the main thread still gets its answer.
class FakeKWin : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    // kwin is the connection that holds org.kde.KWin and the script objects. intruder is a second
    // connection on the same bus, so its sends arrive under another sender name.
    FakeKWin(QDBusConnection kwin, QDBusConnection intruder) : m_kwin(kwin), m_intruder(intruder) {}

    // How to behave; set before a run.
    Reply reply = Reply::fromKWin;
    // The JSON text sent back by fromKWin, fromIntruder, wrongToken and the delayed second half of
    // intruderThenKWin.
    QByteArray answer;
    // 6 puts script objects under /Scripting/ScriptN; any other value puts them under /N, e.g. /3
    // for id 3.
    int plasma = 6;
    // init resets it before each test; runnerFailsWithinItsWait sets it only when its row's value
    // is negative.
    std::optional<int> loadResult; // an id to return instead of the next free one; -1 is a refusal
    // Makes loadScript answer with a D-Bus error instead of an id.
    bool loadFails = false;

    // Copied under the mutex because loadScript appends on the fake's thread while tests read from
    // the main thread.
    QList<Loaded> loaded() const
    {
        QMutexLocker lock(&m_mutex);
        return m_loaded;
    }
    QStringList unloaded() const
    {
        QMutexLocker lock(&m_mutex);
        return m_unloaded;
    }

    // Finds the callback inside the request literal that the runner put in the script and answers
    // as reply says. Without a readable literal the callback object is empty, and every field of
    // it reads as an empty string.
    void ran(const QString &script)
    {
        const auto literal = KWinScript::requestLiteral(script);
        const QJsonObject callback = QJsonDocument::fromJson(literal.value_or("")).object()["callback"].toObject();
        // Builds a call to the runner's callback address with the token and the answer text as its
        // two arguments. The connection it is sent on decides which sender the runner sees.
        const auto send = [callback](QDBusConnection &from, const QString &token, const QByteArray &json) {
            QDBusMessage call =
                QDBusMessage::createMethodCall(callback["service"].toString(), callback["path"].toString(),
                                               callback["interface"].toString(), callback["method"].toString());
            call << token << QString::fromUtf8(json);
            from.send(call);
        };
        const QString token = callback["token"].toString();
        switch (reply) {
        case Reply::fromKWin:
            send(m_kwin, token, answer);
            break;
        case Reply::fromIntruder:
            send(m_intruder, token, answer);
            break;
        // The intruder's answer carries the right token, so only its sender tells it apart. KWin's
        // own answer follows 100 ms later through a timer on this object's thread, which runs its
        // own event loop.
        case Reply::intruderThenKWin:
            send(m_intruder, token, R"({"from":"intruder"})");
            QTimer::singleShot(100, this, [this, send, token] { send(m_kwin, token, answer); });
            break;
        case Reply::wrongToken:
            // Appending -other keeps the token's form but names no request the runner is waiting
            // for.
            send(m_kwin, token + QStringLiteral("-other"), answer);
            break;
        case Reply::echoToken:
            // Compact JSON such as {"token":"abc"} for a request whose token is abc.
            send(m_kwin, token, QJsonDocument(QJsonObject{{"token", token}}).toJson(QJsonDocument::Compact));
            break;
        // Nothing is sent, so the runner waits out its whole timeout.
        case Reply::none:
            break;
        }
    }

public Q_SLOTS:
    // Runs on the fake's thread. With loadFails it sends a D-Bus error, and the 0 returned after
    // it is not delivered. Otherwise it records the file as it is now, takes loadResult as the id
    // or else the next counter value, and for a non-negative id exports a FakeScript at the path
    // that plasma selects.
    Q_SCRIPTABLE int loadScript(const QString &path, const QString &pluginName)
    {
        if (loadFails) {
            sendErrorReply(QStringLiteral("org.kde.kwin.Error"), QStringLiteral("scripting is disabled"));
            return 0;
        }
        // The file is read during the call, while the runner still waits for loadScript to return;
        // a file that cannot be opened is recorded with empty text.
        QFile file(path);
        QString text;
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
        QMutexLocker lock(&m_mutex);
        m_loaded.append({pluginName, path, QFileInfo(path).permissions(), text});
        // m_nextId advances even when loadResult supplies the id, because the argument is
        // evaluated before value_or runs.
        const int id = loadResult.value_or(m_nextId++);
        if (id >= 0) {
            auto *script = new FakeScript(this, text);
            script->setParent(this);
            const QString objectPath =
                plasma == 6 ? QStringLiteral("/Scripting/Script%1").arg(id) : QStringLiteral("/%1").arg(id);
            // registerObject fails on a path already in use, so any object left at this path is
            // removed first.
            m_kwin.unregisterObject(objectPath);
            m_kwin.registerObject(objectPath, script, QDBusConnection::ExportScriptableSlots);
        }
        return id;
    }
    // Only records the plugin name; tests wait for the name the runner loaded to appear here.
    Q_SCRIPTABLE bool unloadScript(const QString &pluginName)
    {
        QMutexLocker lock(&m_mutex);
        m_unloaded.append(pluginName);
        return true;
    }

private:
    QDBusConnection m_kwin;
    QDBusConnection m_intruder;
    // Mutable so the const readers can lock it.
    mutable QMutex m_mutex;
    QList<Loaded> m_loaded;
    QStringList m_unloaded;
    // Starts at 0, so the first script loaded goes to /Scripting/Script0 under Plasma 6.
    int m_nextId = 0;
};

// Defined here because it needs FakeKWin's full definition.
void FakeScript::run()
{
    m_kwin->ran(m_script);
}

} // namespace

// QTest runs the slots in declared order; initTestCase starts a private bus with the fake on it,
// and init puts the fake back to its defaults before each test function and data row.
class TestKWinScripting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void scriptCarriesValuesOnlyAsOneLiteral_data();
    void scriptCarriesValuesOnlyAsOneLiteral();
    void listingIsReadAllOrNothing_data();
    void listingIsReadAllOrNothing();
    void windowStateIsReadAllOrNothing_data();
    void windowStateIsReadAllOrNothing();

    void runnerGetsTheAnswer_data();
    void runnerGetsTheAnswer();
    void runnerFailsWithinItsWait_data();
    void runnerFailsWithinItsWait();
    void answersReachTheirOwnCallers();

private:
    // The dbus-daemon process; the first line it prints is the bus address.
    QProcess m_bus;
    QString m_address;
    // Owned here; the fake itself is deleted on this thread through deleteLater in
    // cleanupTestCase.
    std::unique_ptr<QThread> m_kwinThread;
    // Stays null if initTestCase stopped before creating the fake, which init checks.
    FakeKWin *m_kwin = nullptr;
};

// Skips when programMissing reports no dbus-daemon. The fake is moved to its own thread before
// that thread starts and before it is registered, so calls to it are served there while the main
// thread is blocked inside runner.run. The service name is claimed last, once /Scripting is
// exported.
void TestKWinScripting::initTestCase()
{
    if (programMissing("dbus-daemon"))
        QSKIP("dbus-daemon is not installed");
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted(5000));
    QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000));
    m_address = QString::fromUtf8(m_bus.readLine()).trimmed();

    // Named connections, so cleanupTestCase can drop them by name.
    QDBusConnection kwin = QDBusConnection::connectToBus(m_address, QStringLiteral("kwin"));
    QDBusConnection intruder = QDBusConnection::connectToBus(m_address, QStringLiteral("intruder"));
    QVERIFY(kwin.isConnected() && intruder.isConnected());
    m_kwinThread = std::make_unique<QThread>();
    m_kwin = new FakeKWin(kwin, intruder);
    m_kwin->moveToThread(m_kwinThread.get());
    m_kwinThread->start();
    QVERIFY(kwin.registerObject(QStringLiteral("/Scripting"), m_kwin, QDBusConnection::ExportScriptableSlots));
    QVERIFY(kwin.registerService(QStringLiteral("org.kde.KWin")));
}

// The fake is asked to delete itself on its own thread before that thread is stopped and joined.
// The runner connection opened by the tests is dropped too, and the daemon gets up to 5 s to exit.
void TestKWinScripting::cleanupTestCase()
{
    if (m_kwinThread) {
        QMetaObject::invokeMethod(m_kwin, &QObject::deleteLater);
        m_kwinThread->quit();
        m_kwinThread->wait();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("kwin"));
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    QDBusConnection::disconnectFromBus(QStringLiteral("runner"));
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }
}

// Default behaviour is an answer from KWin's own connection with an empty listing, Plasma 6 paths,
// the next free id and loading allowed.
void TestKWinScripting::init()
{
    if (!m_kwin)
        return;
    m_kwin->reply = Reply::fromKWin;
    m_kwin->answer = R"({"windows":[],"active":null})";
    m_kwin->plasma = 6;
    m_kwin->loadResult.reset();
    m_kwin->loadFails = false;
}

// Three rows per kind: the hostile string as window, the hostile string in every callback field,
// and a lone high surrogate followed by CR, tab, ESC, DEL and NEL. Row names start with the kind's
// number, e.g. "1 hostile window" for minimise.
void TestKWinScripting::scriptCarriesValuesOnlyAsOneLiteral_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("window");
    QTest::addColumn<KWinScript::Callback>("callback");

    // A well-formed callback, used where only the window is under test.
    const KWinScript::Callback plain{":1.7", "/app/corvane/Corvane/KWinAnswer0", "app.corvane.Corvane.KWinAnswer",
                                     "answer", "0b5c1f38-8d2e-4c7a-9a53-2c8e1d0f6a11"};
    KWinScript::Callback everywhere = {hostile, hostile, hostile, hostile, hostile};
    for (const Kind kind : {Kind::list, Kind::minimise, Kind::restore, Kind::activate}) {
        const QByteArray name = QByteArray::number(int(kind));
        QTest::newRow(name + " hostile window") << int(kind) << hostile << plain;
        QTest::newRow(name + " hostile callback") << int(kind) << QStringLiteral("{1-2}") << everywhere;
        QTest::newRow(name + " lone surrogate and controls")
            << int(kind) << (QString(QChar(0xd800)) + QStringLiteral("\r\t\x1b\x7f\u0085")) << plain;
    }
}

// Checks one generated script: its literal must exist, hold only printable ASCII without '<',
// parse back to exactly the given values, and leave the rest of the script unchanged.
void TestKWinScripting::scriptCarriesValuesOnlyAsOneLiteral()
{
    QFETCH(int, kind);
    QFETCH(QString, window);
    QFETCH(KWinScript::Callback, callback);

    const QString script = generate(Kind(kind), callback, window);
    const auto literal = KWinScript::requestLiteral(script);
    QVERIFY(literal);
    // Printable ASCII only: no line terminator of any kind can end the literal's line or string.
    for (const char c : *literal)
        QVERIFY2(c >= 0x20 && c < 0x7f && c != '<', qPrintable(QStringLiteral("byte %1").arg(int(uchar(c)))));

    // It reads back to exactly the values given.
    QJsonParseError error;
    // A parse error here means escaping produced invalid JSON.
    const QJsonObject request = QJsonDocument::fromJson(*literal, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject back = request["callback"].toObject();
    QCOMPARE(back["service"].toString(), callback.service);
    QCOMPARE(back["path"].toString(), callback.path);
    QCOMPARE(back["interface"].toString(), callback.interface);
    QCOMPARE(back["method"].toString(), callback.method);
    QCOMPARE(back["token"].toString(), callback.token);
    if (Kind(kind) != Kind::list) {
        // A lone surrogate cannot be carried by JSON; it comes back as the replacement character
        // and then matches no window, which is as good as the window not being there.
        if (window.front().isSurrogate())
            QCOMPARE(request["window"].toString().mid(1), window.mid(1));
        else
            QCOMPARE(request["window"].toString(), window);
    }
    // The minimised flag must be true for minimise and false for restore.
    if (Kind(kind) == Kind::minimise || Kind(kind) == Kind::restore)
        QCOMPARE(request["minimized"].toBool(), Kind(kind) == Kind::minimise);

    // Everything after the literal is the same text whatever the values: nothing else is pasted in.
    const QString benign = generate(Kind(kind), {"s", "/p", "i.f", "m", "t"}, QStringLiteral("w"));
    // Both scripts are cut at their first newline, so the literal must sit entirely on line one;
    // any value pasted into a later line would make the two tails differ.
    QCOMPARE(script.mid(script.indexOf(QLatin1Char('\n'))), benign.mid(benign.indexOf(QLatin1Char('\n'))));
}

// Each row pairs an answer with the listing expected, or none when any part is malformed; one bad
// window rejects the whole listing.
void TestKWinScripting::listingIsReadAllOrNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<KWinScript::Listing>>("expected");

    const QByteArray konsole = R"({"id":"{aa}","pid":4242,"resourceName":"konsole","resourceClass":"org.kde.konsole",)"
                               R"("caption":"~ : bash","minimized":false,"xwayland":false})";
    // pid 0 is read as no pid, the escaped quotes and U+2028 in the caption must survive, and the
    // unknown future field is ignored.
    const QByteArray xterm = R"({"id":"{bb}","pid":0,"resourceName":"xterm","resourceClass":"XTerm",)"
                             R"("caption":"x \"q\" \u2028","minimized":true,"xwayland":true,"future":[1,{}]})";
    // Built in the struct's member order: id, pid, resource name, resource class, caption,
    // minimised, xwayland; the last member is left empty.
    const KWinScript::Window konsoleWindow{"{aa}", 4242, "konsole", "org.kde.konsole", "~ : bash", false, false, {}};
    const KWinScript::Window xtermWindow{"{bb}", std::nullopt, "xterm", "XTerm", QStringLiteral("x \"q\" \u2028"),
                                         true,   true,         {}};
    const auto listing = [](QList<KWinScript::Window> windows, std::optional<QString> active) {
        return std::optional<KWinScript::Listing>(KWinScript::Listing{std::move(windows), std::move(active)});
    };
    const std::optional<KWinScript::Listing> none;

    QTest::newRow("two windows, unknown fields ignored")
        << (R"({"windows":[)" + konsole + "," + xterm + R"(],"active":"{aa}","plasma":6})")
        << listing({konsoleWindow, xtermWindow}, QStringLiteral("{aa}"));
    QTest::newRow("no windows") << QByteArray(R"({"windows":[],"active":null})") << listing({}, std::nullopt);
    // An active id that matches no listed window becomes nullopt instead of failing the listing.
    QTest::newRow("active window left out of the list")
        << (R"({"windows":[)" + konsole + R"(],"active":"{panel}"})") << listing({konsoleWindow}, std::nullopt);
    // left(40) cuts the konsole entry partway, so the JSON never closes.
    QTest::newRow("truncated") << (R"({"windows":[)" + konsole.left(40)) << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("not an object") << QByteArray("[]") << none;
    QTest::newRow("windows not a list") << QByteArray(R"({"windows":{},"active":null})") << none;
    QTest::newRow("active not a string") << (R"({"windows":[)" + konsole + R"(],"active":7})") << none;
    QTest::newRow("the script caught an error") << QByteArray(R"({"error":"TypeError"})") << none;
    QTest::newRow("window not an object") << QByteArray(R"({"windows":["{aa}"],"active":null})") << none;
    // Changes one field of the konsole entry by text replacement; e.g. replacing "pid":4242 with
    // "pid":-3 gives a window whose negative pid must reject the listing.
    const auto broken = [&](const char *from, const char *to) {
        QByteArray window = konsole;
        window.replace(from, to);
        return R"({"windows":[)" + window + R"(],"active":null})";
    };
    QTest::newRow("id a number") << broken(R"("id":"{aa}")", R"("id":17)") << none;
    QTest::newRow("id empty") << broken(R"("id":"{aa}")", R"("id":"")") << none;
    QTest::newRow("id missing") << broken(R"("id":"{aa}",)", "") << none;
    QTest::newRow("minimized a string") << broken(R"("minimized":false)", R"("minimized":"false")") << none;
    QTest::newRow("xwayland missing") << broken(R"(,"xwayland":false)", "") << none;
    QTest::newRow("caption null") << broken(R"("caption":"~ : bash")", R"("caption":null)") << none;
    QTest::newRow("pid a string") << broken(R"("pid":4242)", R"("pid":"4242")") << none;
    QTest::newRow("pid a fraction") << broken(R"("pid":4242)", R"("pid":42.5)") << none;
    QTest::newRow("pid negative") << broken(R"("pid":4242)", R"("pid":-3)") << none;
    QTest::newRow("pid beyond any pid") << broken(R"("pid":4242)", R"("pid":1e300)") << none;
    // A missing pid is allowed and reads as no pid, like the 0 in the xterm entry, while a pid of
    // the wrong type or range rejects the listing.
    QTest::newRow("pid missing")
        << broken(R"("pid":4242,)", "")
        << listing(
               {KWinScript::Window{"{aa}", std::nullopt, "konsole", "org.kde.konsole", "~ : bash", false, false, {}}},
               std::nullopt);

    // Appends konsole entries until the text passes maxAnswerBytes, then closes the list, so the
    // JSON is well formed and only its size can reject it.
    QByteArray huge = R"({"windows":[)";
    while (huge.size() <= KWinScript::maxAnswerBytes)
        huge += konsole + ",";
    huge += konsole + R"(],"active":null})";
    QTest::newRow("huge") << huge << none;
}

void TestKWinScripting::listingIsReadAllOrNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<KWinScript::Listing>, expected);

    const auto listing = KWinScript::parseListing(json);
    QCOMPARE(listing.has_value(), expected.has_value());
    if (!expected)
        return;
    QCOMPARE(listing->windows, expected->windows);
    QCOMPARE(listing->active, expected->active);
}

// found:false gives no state, the same as malformed input; extra fields such as x are ignored.
void TestKWinScripting::windowStateIsReadAllOrNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<KWinScript::WindowState>>("expected");

    const auto state = [](bool minimised, bool active) {
        return std::optional<KWinScript::WindowState>(KWinScript::WindowState{minimised, active});
    };
    QTest::newRow("minimised") << QByteArray(R"({"found":true,"minimized":true,"active":false})") << state(true, false);
    QTest::newRow("active") << QByteArray(R"({"found":true,"minimized":false,"active":true,"x":1})")
                            << state(false, true);
    QTest::newRow("not found") << QByteArray(R"({"found":false})") << std::optional<KWinScript::WindowState>();
    QTest::newRow("found a string") << QByteArray(R"({"found":"true","minimized":true,"active":false})")
                                    << std::optional<KWinScript::WindowState>();
    QTest::newRow("minimized missing") << QByteArray(R"({"found":true,"active":false})")
                                       << std::optional<KWinScript::WindowState>();
    QTest::newRow("error") << QByteArray(R"({"error":"ReferenceError: w is not defined"})")
                           << std::optional<KWinScript::WindowState>();
    QTest::newRow("truncated") << QByteArray(R"({"found":true,"minimized":tr)")
                               << std::optional<KWinScript::WindowState>();
}

void TestKWinScripting::windowStateIsReadAllOrNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(std::optional<KWinScript::WindowState>, expected);

    const auto state = KWinScript::parseWindowState(json);
    QCOMPARE(state.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(state->minimised, expected->minimised);
        QCOMPARE(state->active, expected->active);
    }
}

// The answer holds an escaped quote, é and U+2028, so it must arrive byte for byte through D-Bus
// and the runner.
void TestKWinScripting::runnerGetsTheAnswer_data()
{
    QTest::addColumn<int>("plasma");
    QTest::addColumn<int>("reply");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray answer = R"({"windows":[],"active":null,"note":"\"é\u2028"})";
    QTest::newRow("Plasma 6 object path") << 6 << int(Reply::fromKWin) << answer;
    QTest::newRow("Plasma 5 object path") << 5 << int(Reply::fromKWin) << answer;
    // The intruder's answer comes first with the right token; the runner must keep waiting and
    // return KWin's own answer.
    QTest::newRow("an intruder's answer first is passed over") << 6 << int(Reply::intruderThenKWin) << answer;
}

void TestKWinScripting::runnerGetsTheAnswer()
{
    QFETCH(int, plasma);
    QFETCH(int, reply);
    QFETCH(QByteArray, expected);

    m_kwin->plasma = plasma;
    m_kwin->reply = Reply(reply);
    m_kwin->answer = expected;
    // The fake's records build up across tests, so only entries after this count belong to this
    // run.
    const qsizetype loadedBefore = m_kwin->loaded().size();
    // The generous wait only keeps a broken runner from hanging the test.
    KWinScriptRunner runner(QDBusConnection::connectToBus(m_address, QStringLiteral("runner")), 10s);
    QVERIFY(runner.isAvailable());
    QString window = QStringLiteral("{3}");
    // Called from this (the main) thread: the answer must come in while it waits.
    const auto answer =
        runner.run([&](const KWinScript::Callback &callback) { return KWinScript::activate(callback, window); });
    QVERIFY(answer);
    QCOMPARE(*answer, expected);

    // One run loads exactly one script.
    const QList<Loaded> loaded = m_kwin->loaded().mid(loadedBefore);
    QCOMPARE(loaded.size(), 1);
    // The script file must have no group or other permission bits.
    QCOMPARE(loaded[0].permissions & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());
    // The file is expected under XDG_RUNTIME_DIR.
    QVERIFY(loaded[0].path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
    QVERIFY2(!QFile::exists(loaded[0].path), "the script file outlived the run");
    // The activate script is expected to contain the call that activates the window.
    QVERIFY(loaded[0].script.contains(QStringLiteral("setActiveWindow(w)")));
    // Unloading may come after run returns, so it is polled for up to 5 s.
    QVERIFY(QTest::qWaitFor([&] { return m_kwin->unloaded().contains(loaded[0].pluginName); }, 5000));
}

// A loadResult of 0 leaves the fake's default id; only a negative value is applied. unloads marks
// rows in which a script is loaded and must be unloaded after the wait.
void TestKWinScripting::runnerFailsWithinItsWait_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("reply");
    QTest::addColumn<bool>("loadFails");
    QTest::addColumn<int>("loadResult");
    QTest::addColumn<bool>("unloads");

    const QString kwin = QStringLiteral("org.kde.KWin");
    // The runner is pointed at a service nobody holds, so the load itself cannot succeed.
    QTest::newRow("no KWin on the bus") << QStringLiteral("org.kde.NoKWinHere") << int(Reply::fromKWin) << false << 0
                                        << false;
    QTest::newRow("scripting refused") << kwin << int(Reply::fromKWin) << true << 0 << false;
    QTest::newRow("script not loaded") << kwin << int(Reply::fromKWin) << false << -1 << false;
    QTest::newRow("script never answers") << kwin << int(Reply::none) << false << 0 << true;
    QTest::newRow("only an intruder answers") << kwin << int(Reply::fromIntruder) << false << 0 << true;
    QTest::newRow("answer names another request") << kwin << int(Reply::wrongToken) << false << 0 << true;
}

void TestKWinScripting::runnerFailsWithinItsWait()
{
    QFETCH(QString, service);
    QFETCH(int, reply);
    QFETCH(bool, loadFails);
    QFETCH(int, loadResult);
    QFETCH(bool, unloads);

    m_kwin->reply = Reply(reply);
    m_kwin->loadFails = loadFails;
    if (loadResult < 0)
        m_kwin->loadResult = loadResult;
    const qsizetype loadedBefore = m_kwin->loaded().size();

    // A 300 ms wait keeps the failing rows short.
    KWinScriptRunner runner(QDBusConnection::connectToBus(m_address, QStringLiteral("runner")), 300ms, service);
    // Run on a pool thread so the main thread stays free for qWaitFor to poll.
    const auto answer = QtConcurrent::run([&] {
        return runner.run([](const KWinScript::Callback &callback) { return KWinScript::listWindows(callback); });
    });
    // Structural guard only: the run ends on its own, well inside this.
    QVERIFY(QTest::qWaitFor([&] { return answer.isFinished(); }, 20000));
    QVERIFY(!answer.result().has_value());

    const QList<Loaded> loaded = m_kwin->loaded().mid(loadedBefore);
    // Holds in every row, including those where the script was never loaded.
    for (const Loaded &script : loaded)
        QVERIFY2(!QFile::exists(script.path), "the script file outlived the run");
    if (unloads) {
        QCOMPARE(loaded.size(), 1);
        QVERIFY(QTest::qWaitFor([&] { return m_kwin->unloaded().contains(loaded[0].pluginName); }, 5000));
    }
}

// Six runs share one runner at once. Each keeps the token its callback was given and compares it
// with the token echoed back, so an answer delivered to the wrong caller fails that caller.
void TestKWinScripting::answersReachTheirOwnCallers()
{
    m_kwin->reply = Reply::echoToken;
    KWinScriptRunner runner(QDBusConnection::connectToBus(m_address, QStringLiteral("runner")), 10s);
    QList<QFuture<bool>> callers;
    for (int i = 0; i < 6; ++i) {
        callers.append(QtConcurrent::run([&runner] {
            QString token;
            const auto answer = runner.run([&](const KWinScript::Callback &callback) {
                token = callback.token;
                return KWinScript::listWindows(callback);
            });
            return answer && QJsonDocument::fromJson(*answer).object()["token"].toString() == token;
        }));
    }
    // Waits up to 30 s for every caller to finish before reading any result.
    QVERIFY(QTest::qWaitFor(
        [&] { return std::all_of(callers.begin(), callers.end(), [](auto &f) { return f.isFinished(); }); }, 30000));
    for (QFuture<bool> &caller : callers)
        QVERIFY(caller.result());
}

// A QCoreApplication main: no GUI is needed, and D-Bus calls need its event loop.
QTEST_GUILESS_MAIN(TestKWinScripting)
#include "tst_kwinscripting.moc"
