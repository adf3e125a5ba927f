// Reading what a Chromium-family browser has open from synthetic session logs and History
// databases built here, byte by byte.
#include "platform/linux/ChromiumHistory.h"
#include "platform/linux/ChromiumSession.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <future>
#include <memory>
#include <thread>

using namespace ChromiumSession;

namespace {

// Builds a session log the way the browser writes it.
class Log {
public:
    // A log starts with the four magic bytes "SNSS" and a 32-bit little-endian version, 8 bytes in
    // all.
    explicit Log(qint32 version = 3)
    {
        m_bytes = "SNSS";
        appendInt(m_bytes, version);
    }

    // A command whose payload is a plain struct of 32-bit fields.
    Log &fixed(quint8 id, std::initializer_list<qint32> fields)
    {
        // Each field takes 4 little-endian bytes, so tabWindow(1, 11) gives an 8-byte payload.
        QByteArray payload;
        for (qint32 field : fields)
            appendInt(payload, field);
        return command(id, payload);
    }
    // These helpers write the command ids the tests use: 0 sets a tab's window, 2 its index, 7 its
    // selected navigation, 8 a window's selected tab and 20 the active window.
    Log &tabWindow(qint32 window, qint32 tab) { return fixed(0, {window, tab}); }
    Log &tabIndex(qint32 tab, qint32 index) { return fixed(2, {tab, index}); }
    Log &selectedNavigation(qint32 tab, qint32 index) { return fixed(7, {tab, index}); }
    Log &selectedTab(qint32 window, qint32 index) { return fixed(8, {window, index}); }
    // Closing commands carry a 64-bit time after the id, aligned to 8 bytes.
    Log &tabClosed(qint32 tab) { return fixed(16, {tab, 0, 0x1234, 0}); }
    Log &windowClosed(qint32 window) { return fixed(17, {window, 0, 0x1234, 0}); }
    Log &activeWindow(qint32 window) { return fixed(20, {window}); }

    // The payload is a pickle: a 32-bit size of the fields that follow, then tab, index and URL.
    // The title follows as a count of UTF-16 units and the little-endian units, padded to 4. Last
    // come a page-state string and a transition type, which the tests never read back.
    Log &navigation(qint32 tab, qint32 index, const QByteArray &url, const QString &title = {})
    {
        QByteArray fields;
        appendInt(fields, tab);
        appendInt(fields, index);
        appendString(fields, url);
        // The count is in UTF-16 units, so "🚀" counts 2 and takes 4 bytes.
        appendInt(fields, qint32(title.size()));
        for (QChar unit : title) {
            char bytes[2];
            qToLittleEndian<quint16>(unit.unicode(), bytes);
            fields.append(bytes, 2);
        }
        // A title of 3 units takes 6 bytes and is padded to 8.
        pad(fields);
        appendString(fields, "page state that follows");
        appendInt(fields, 0); // transition type
        QByteArray payload;
        // The pickle size counts only the fields after it, not its own 4 bytes.
        appendInt(payload, qint32(fields.size()));
        return command(6, payload + fields);
    }

    // Each command is a 16-bit little-endian size that includes the id byte, then the id, then the
    // payload; an 8-byte payload gets size 9.
    Log &command(quint8 id, const QByteArray &payload)
    {
        char size[2];
        qToLittleEndian<quint16>(quint16(payload.size() + 1), size);
        m_bytes.append(size, 2);
        m_bytes.append(char(id));
        m_bytes.append(payload);
        return *this;
    }

    QByteArray bytes() const { return m_bytes; }

private:
    static void appendInt(QByteArray &out, qint32 value)
    {
        char bytes[4];
        qToLittleEndian<qint32>(value, bytes);
        out.append(bytes, 4);
    }
    // Appends zero bytes until the length is a multiple of 4; for example, 13 becomes 16.
    static void pad(QByteArray &out)
    {
        while (out.size() % 4)
            out.append('\0');
    }
    static void appendString(QByteArray &out, const QByteArray &text)
    {
        appendInt(out, qint32(text.size()));
        out.append(text);
        pad(out);
    }

    QByteArray m_bytes;
};

// One list of tab URLs per window, in snapshot order, so one comparison checks window order, tab
// order and addresses together.
QList<QStringList> urlsByWindow(const Snapshot &snapshot)
{
    QList<QStringList> result;
    for (const Window &window : snapshot.windows) {
        QStringList urls;
        for (const Tab &tab : window.tabs)
            urls.append(tab.url);
        result.append(urls);
    }
    return result;
}

// One window (1) with tabs 11 and 12, and a second window (2) with tab 21.
Log twoWindows()
{
    Log log;
    // Each tab is placed, indexed, given one navigation and has it selected. No active-window
    // command is written, so the parser's own choice decides which window is in front.
    log.tabWindow(1, 11).tabIndex(11, 0).navigation(11, 0, "https://a.example/").selectedNavigation(11, 0);
    log.tabWindow(1, 12).tabIndex(12, 1).navigation(12, 0, "https://b.example/").selectedNavigation(12, 0);
    log.tabWindow(2, 21).tabIndex(21, 0).navigation(21, 0, "https://c.example/").selectedNavigation(21, 0);
    return log;
}

// Opens the file read-write only to set its modification time, which the locate tests use to rank
// logs.
void setModified(const QString &path, const QDateTime &time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates any missing parent folders before writing.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestChromiumSession : public QObject {
    Q_OBJECT

private slots:
    void replaysWindowsAndTabs_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QList<QStringList>>("windows");
        QTest::addColumn<QStringList>("front");

        // Without an active-window command, window 2, the last one named, is in front.
        QTest::newRow("windows in the order first named, the last one in front")
            << twoWindows().bytes()
            << QList<QStringList>{{"https://a.example/", "https://b.example/"}, {"https://c.example/"}}
            << QStringList{"https://c.example/"};

        QTest::newRow("the active window is in front")
            << twoWindows().activeWindow(1).bytes()
            << QList<QStringList>{{"https://a.example/", "https://b.example/"}, {"https://c.example/"}}
            << QStringList{"https://a.example/", "https://b.example/"};

        // Tabs come out by index 0, 1, 2, not in the order the log added them.
        QTest::newRow("tabs in index order, not log order")
            << Log()
                   .tabWindow(1, 11)
                   .tabIndex(11, 2)
                   .navigation(11, 0, "https://third/")
                   .tabWindow(1, 12)
                   .tabIndex(12, 0)
                   .navigation(12, 0, "https://first/")
                   .tabWindow(1, 13)
                   .tabIndex(13, 1)
                   .navigation(13, 0, "https://second/")
                   .bytes()
            << QList<QStringList>{{"https://first/", "https://second/", "https://third/"}}
            << QStringList{"https://first/", "https://second/", "https://third/"};

        // Tab 11 moves to index 5, after tab 12 at index 1, so b comes before a; indexes need not
        // be contiguous.
        QTest::newRow("a tab moved by a later index command")
            << twoWindows().tabIndex(11, 5).activeWindow(1).bytes()
            << QList<QStringList>{{"https://b.example/", "https://a.example/"}, {"https://c.example/"}}
            << QStringList{"https://b.example/", "https://a.example/"};

        // Tab 12 moves to window 2 with index 1, after tab 21 at index 0, and window 1 keeps only
        // tab 11.
        QTest::newRow("a tab dragged to another window")
            << twoWindows().tabWindow(2, 12).tabIndex(12, 1).bytes()
            << QList<QStringList>{{"https://a.example/"}, {"https://c.example/", "https://b.example/"}}
            << QStringList{"https://c.example/", "https://b.example/"};

        QTest::newRow("the selected navigation is the current page, not the newest entry")
            << Log()
                   .tabWindow(1, 11)
                   .navigation(11, 0, "https://start/")
                   .navigation(11, 1, "https://next/")
                   .selectedNavigation(11, 0)
                   .bytes()
            << QList<QStringList>{{"https://start/"}} << QStringList{"https://start/"};

        QTest::newRow("without a selection the newest entry counts")
            << Log().tabWindow(1, 11).navigation(11, 0, "https://start/").navigation(11, 1, "https://next/").bytes()
            << QList<QStringList>{{"https://next/"}} << QStringList{"https://next/"};

        // A second navigation with the same tab and index replaces the entry instead of adding
        // one.
        QTest::newRow("a replaced navigation entry shows its new address")
            << Log()
                   .tabWindow(1, 11)
                   .navigation(11, 0, "https://old/")
                   .selectedNavigation(11, 0)
                   .navigation(11, 0, "https://new/")
                   .bytes()
            << QList<QStringList>{{"https://new/"}} << QStringList{"https://new/"};

        QTest::newRow("a closed tab is gone")
            << twoWindows().tabClosed(11).bytes() << QList<QStringList>{{"https://b.example/"}, {"https://c.example/"}}
            << QStringList{"https://c.example/"};

        // Closing window 2 removes it together with its active state, so the remaining window is
        // in front.
        QTest::newRow("a closed active window hands the front to another")
            << twoWindows().activeWindow(2).windowClosed(2).bytes()
            << QList<QStringList>{{"https://a.example/", "https://b.example/"}}
            << QStringList{"https://a.example/", "https://b.example/"};

        QTest::newRow("a window whose tabs all closed is left out")
            << twoWindows().tabClosed(21).bytes() << QList<QStringList>{{"https://a.example/", "https://b.example/"}}
            << QStringList{"https://a.example/", "https://b.example/"};

        // Tab 11 has a window but no navigation, so it has no address and is dropped.
        QTest::newRow("a tab without any navigation is left out")
            << Log().tabWindow(1, 11).tabWindow(1, 12).navigation(12, 0, "https://only/").bytes()
            << QList<QStringList>{{"https://only/"}} << QStringList{"https://only/"};

        // Commands with the unknown ids 25 and 99 are skipped by their size, so the commands after
        // them still count.
        QTest::newRow("unknown commands are skipped")
            << Log()
                   .command(25, QByteArray(32, '\x7f'))
                   .tabWindow(1, 11)
                   .command(99, "xyz")
                   .navigation(11, 0, "https://kept/")
                   .bytes()
            << QList<QStringList>{{"https://kept/"}} << QStringList{"https://kept/"};

        // Version 1 is accepted as well as 3; the rejection rows below refuse versions 5 and 2.
        QTest::newRow("an older log version reads the same")
            << Log(1).tabWindow(1, 11).navigation(11, 0, "https://v1/").bytes() << QList<QStringList>{{"https://v1/"}}
            << QStringList{"https://v1/"};

        // A header of 8 bytes with no commands gives a snapshot with no windows and no front.
        QTest::newRow("an empty log has no windows") << Log().bytes() << QList<QStringList>{} << QStringList{};
    }

    void replaysWindowsAndTabs()
    {
        QFETCH(QByteArray, log);
        QFETCH(QList<QStringList>, windows);
        QFETCH(QStringList, front);

        const auto snapshot = parse(log);
        QVERIFY(snapshot);
        QCOMPARE(urlsByWindow(*snapshot), windows);
        QStringList frontUrls;
        // front may be empty; the expected front list is then empty too.
        if (const auto window = snapshot->front()) {
            for (const Tab &tab : window->tabs)
                frontUrls.append(tab.url);
        }
        QCOMPARE(frontUrls, front);
    }

    void readsTitlesWrittenInTheLog()
    {
        // The title mixes accented letters, an en dash and a character outside the Basic
        // Multilingual Plane, so a surrogate pair must come back whole.
        const QString title = QStringLiteral("Grüße – ünïcödé 🚀");
        const auto snapshot = parse(Log().tabWindow(1, 11).navigation(11, 0, "https://t/", title).bytes());
        QVERIFY(snapshot);
        QCOMPARE(snapshot->windows.value(0).tabs.value(0).title, title);
        QCOMPARE(snapshot->windows.value(0).tabs.value(0).url, QStringLiteral("https://t/"));
    }

    void rejectsWhatIsNotAPlainLog_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // Six bytes are too short for the 8-byte header.
        QTest::newRow("header cut short") << QByteArray("SNSS\x03\x00", 6);
        QTest::newRow("another magic") << QByteArray("SNSX\x03\x00\x00\x00", 8);
        QTest::newRow("encrypted version") << Log(5).tabWindow(1, 11).navigation(11, 0, "https://x/").bytes();
        QTest::newRow("unknown version") << Log(2).bytes();
    }

    void rejectsWhatIsNotAPlainLog()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!parse(bytes));
    }

    // Damage anywhere must never read outside the data; what came before it still counts.
    void survivesDamage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("urls");

        const QByteArray good = Log().tabWindow(1, 11).navigation(11, 0, "https://kept/").bytes();
        const QByteArray withSecond = Log()
                                          .tabWindow(1, 11)
                                          .navigation(11, 0, "https://kept/")
                                          .tabWindow(1, 12)
                                          .tabIndex(12, 1)
                                          .navigation(12, 0, "https://second-tab-address/")
                                          .bytes();
        // Dropping the last 9 bytes cuts the second navigation, so tab 12 has no address and only
        // the first tab survives.
        QTest::newRow("cut inside the last command")
            << withSecond.left(withSecond.size() - 9) << QStringList{"https://kept/"};
        // A single trailing byte cannot hold a 2-byte size.
        QTest::newRow("cut inside a command's size") << good + QByteArray("\x05", 1) << QStringList{"https://kept/"};
        // The size 0xffff claims far more than the 3 bytes that follow it.
        QTest::newRow("a command claiming more than is left")
            << good + QByteArray("\xff\xff\x06\x00\x00", 5) << QStringList{"https://kept/"};
        // A size of zero cannot even hold the id byte, so reading stops there and the later tab 13
        // never counts; mid(8) drops that second log's header.
        QTest::newRow("a zero-sized command ends the log")
            << good + QByteArray("\x00\x00", 2) +
                   Log().tabWindow(1, 13).navigation(13, 0, "https://after/").bytes().mid(8)
            << QStringList{"https://kept/"};

        QByteArray hugePickle;
        hugePickle.append("\xf0\xff\xff\x7f", 4); // pickle size far past the payload
        // Only 16 bytes of payload follow the claimed size, so the command must be dropped without
        // reading beyond them.
        hugePickle.append(QByteArray(12, '\0'));
        QTest::newRow("a pickle claiming more than its payload")
            << Log().tabWindow(1, 11).navigation(11, 0, "https://kept/").command(6, hugePickle).bytes()
            << QStringList{"https://kept/"};

        // The URL length claims about 2 GB while only 8 bytes follow, so the string must be
        // refused without reading past the pickle.
        QByteArray longString;
        for (qint32 field : {20, 11, 1, 0x7fffff00}) { // pickle size, tab, index, url length
            char bytes[4];
            qToLittleEndian<qint32>(field, bytes);
            longString.append(bytes, 4);
        }
        longString.append(QByteArray(8, 'x'));
        QTest::newRow("a string claiming more than its pickle")
            << Log().tabWindow(1, 11).navigation(11, 0, "https://kept/").command(6, longString).bytes()
            << QStringList{"https://kept/"};

        // A length of −8 must be refused instead of being used as a size or an offset.
        QByteArray negative;
        for (qint32 field : {12, 11, 2, -8}) {
            char bytes[4];
            qToLittleEndian<qint32>(field, bytes);
            negative.append(bytes, 4);
        }
        QTest::newRow("a negative string length")
            << Log().tabWindow(1, 11).navigation(11, 0, "https://kept/").command(6, negative).bytes()
            << QStringList{"https://kept/"};
        // Every payload is shorter than its fixed fields: 2 bytes where tabWindow needs 8, none
        // for an index or the active window, and 1 for a closed tab. Each must be ignored.
        QTest::newRow("fixed commands too short to hold their fields") << Log()
                                                                              .tabWindow(1, 11)
                                                                              .navigation(11, 0, "https://kept/")
                                                                              .command(0, "ab")
                                                                              .command(2, "")
                                                                              .command(16, "x")
                                                                              .command(20, "")
                                                                              .bytes()
                                                                       << QStringList{"https://kept/"};
    }

    void survivesDamage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, urls);
        const auto snapshot = parse(bytes);
        QVERIFY(snapshot);
        QStringList read;
        for (const Window &window : snapshot->windows) {
            for (const Tab &tab : window.tabs)
                read.append(tab.url);
        }
        QCOMPARE(read, urls);
    }

    void everyPrefixOfALogIsSafe()
    {
        // Window 2 is made active, tab 12 is closed, and then window 1 is closed.
        const QByteArray log = twoWindows().activeWindow(2).tabClosed(12).windowClosed(1).bytes();
        for (qsizetype length = 0; length <= log.size(); ++length) {
            const auto snapshot = parse(log.left(length));
            // Up to 7 bytes is refused as a short header; from 8 bytes on, every cut yields a
            // snapshot.
            QCOMPARE(bool(snapshot), length >= 8);
        }
        const auto whole = parse(log);
        QVERIFY(whole);
        // With window 1 closed, only window 2 and its one tab remain.
        QCOMPARE(urlsByWindow(*whole), (QList<QStringList>{{"https://c.example/"}}));
    }

    void titlesFallBackFromLogToHistoryToAddress()
    {
        // Titles fall back from the log, to the History title, to the address itself; c has
        // neither title, so its address is used.
        const QList<Tab> tabs{{"https://a/", "Own title"}, {"https://b/", ""}, {"https://c/", ""}};
        const QHash<QString, QString> titles{{"https://a/", "History's a"}, {"https://b/", "History's b"}};
        const std::vector<CapturedTab> expected{
            {"Own title", "https://a/"}, {"History's b", "https://b/"}, {"https://c/", "https://c/"}};
        QVERIFY(capturedTabs(tabs, titles) == expected);
        // No tabs give no captured tabs, whatever titles are known.
        QVERIFY(capturedTabs({}, titles).empty());
    }

    void locatesTheCurrentLog_data()
    {
        QTest::addColumn<QStringList>("plain"); // name:seconds-ago pairs
        QTest::addColumn<QStringList>("encrypted");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("chosen"); // relative to Default/

        using S = Source::Status;
        QTest::newRow("nothing") << QStringList{} << QStringList{} << int(S::none) << QString();
        // Session_200 was written 10 seconds ago and wins, by modification time rather than by
        // name or listing order.
        QTest::newRow("the newest plain log")
            << QStringList{"Session_100:300", "Session_200:10", "Session_150:100"} << QStringList{} << int(S::readable)
            << QStringLiteral("Sessions/Session_200");
        // The plain log is 5 seconds old and the encrypted one 4, close enough that the plain log
        // still counts as current.
        QTest::newRow("written together with an encrypted one")
            << QStringList{"Session_1:5"} << QStringList{"Session_2:4"} << int(S::readable)
            << QStringLiteral("Sessions/Session_1");
        QTest::newRow("only encrypted logs") << QStringList{} << QStringList{"Session_2:4"} << int(S::encrypted)
                                             << QStringLiteral("Sessions_Encrypted/Session_2");
        // A plain log a day old beside an encrypted one 4 seconds old is treated as stale, so both
        // the status and the path point at the encrypted log.
        QTest::newRow("the plain log is from an earlier run")
            << QStringList{"Session_1:86400"} << QStringList{"Session_2:4"} << int(S::encrypted)
            << QStringLiteral("Sessions_Encrypted/Session_2");
        // Tabs_9 is newer but is not named like a session log, so it is ignored.
        QTest::newRow("other files in the folder are not logs")
            << QStringList{"Tabs_9:1", "Session_3:50"} << QStringList{} << int(S::readable)
            << QStringLiteral("Sessions/Session_3");
    }

    void locatesTheCurrentLog()
    {
        QFETCH(QStringList, plain);
        QFETCH(QStringList, encrypted);
        QFETCH(int, status);
        QFETCH(QString, chosen);

        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto place = [&](const QStringList &files, const QString &folder) {
            for (const QString &entry : files) {
                const QString path = profile.filePath("Default/" + folder + "/" + entry.section(':', 0, 0));
                // Each file is a header-only log, back-dated by the seconds in its entry.
                writeFile(path, Log().bytes());
                setModified(path, now.addSecs(-entry.section(':', 1).toInt()));
            }
        };
        place(plain, "Sessions");
        place(encrypted, "Sessions_Encrypted");

        const Source source = locate(profile.path());
        QCOMPARE(int(source.status), status);
        // An empty choice means locate returns no path.
        QCOMPARE(source.path, chosen.isEmpty() ? QString() : profile.filePath("Default/" + chosen));
    }

    // A log of 64,000 one-tab windows (3 MB) replays in one pass over the commands: a parse
    // that looks through every earlier window or tab for each one takes minutes here.
    void manyWindowsReplayInOnePass()
    {
        constexpr qint32 count = 64000;
        Log log;
        for (qint32 window = 1; window <= count; ++window) {
            // Window n holds tab n + 64000, so window and tab ids never collide, and its URL names
            // the window.
            log.tabWindow(window, window + count)
                .navigation(window + count, 0, "https://w" + QByteArray::number(window) + ".example/");
        }
        // Closing window 2 leaves 63,999 windows, and the checks below show that ids 1 and 3 stay
        // in order around the gap.
        log.windowClosed(2);
        // The promise is shared with the thread, so it stays alive even if the test returns first.
        auto done = std::make_shared<std::promise<std::optional<Snapshot>>>();
        std::future<std::optional<Snapshot>> answer = done->get_future();
        // Detached: a parse that overruns the guard is left to finish while the test fails.
        std::thread([done, bytes = log.bytes()] { done->set_value(parse(bytes)); }).detach();
        QCOMPARE(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        const auto snapshot = answer.get();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->windows.size(), count - 1);
        QCOMPARE(snapshot->windows.first().id, 1);
        QCOMPARE(snapshot->windows.at(1).id, 3);
        for (qsizetype i = 1; i < snapshot->windows.size(); ++i)
            QVERIFY(snapshot->windows.at(i - 1).id < snapshot->windows.at(i).id);
        // With no active window, window 64000, the last one named, is in front; wrapping it in a
        // Snapshot lets urlsByWindow read its tabs.
        QCOMPARE(urlsByWindow({{snapshot->front().value()}, {}}), QList<QStringList>{{"https://w64000.example/"}});
    }

    void titlesComeFromACopyOfHistory()
    {
        QTemporaryDir profile;
        QVERIFY(profile.isValid());
        const QString history = profile.filePath("History");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
            db.setDatabaseName(history);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, "
                               "visit_count INTEGER, last_visit_time INTEGER)"));
            // For a, the row with the later last_visit_time (20) gives the title; b's only title
            // is empty; c's address holds quotes and SQL text and must match literally.
            const QList<std::tuple<QString, QString, int>> rows{
                {"https://a/", "Old title of a", 10},
                {"https://a/", "New title of a", 20},
                {"https://b/", "", 30},
                {"https://c/?q='; DROP TABLE urls; --", "Quoted", 40},
            };
            for (const auto &[url, title, time] : rows) {
                QVERIFY(query.prepare("INSERT INTO urls(url, title, visit_count, last_visit_time) VALUES(?, ?, 1, ?)"));
                query.addBindValue(url);
                query.addBindValue(title);
                query.addBindValue(time);
                QVERIFY(query.exec());
            }
            db.close();
        }
        // The block ends db's scope first, because Qt needs every handle of a connection gone
        // before removing it.
        QSqlDatabase::removeDatabase("fixture");
        const QByteArray before = [&] {
            QFile file(history);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        const auto titles = ChromiumHistory::titles(
            history, {"https://a/", "https://b/", "https://unknown/", "https://c/?q='; DROP TABLE urls; --"});
        const QHash<QString, QString> expected{{"https://a/", "New title of a"},
                                               {"https://c/?q='; DROP TABLE urls; --", "Quoted"}};
        // The unknown address and b, whose title is empty, get no entry.
        QCOMPARE(titles, expected);

        // Read-only: the browser's own file is never written.
        QFile after(history);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), before);
        // Only History is left in the profile folder, so nothing else was created beside it.
        QCOMPARE(QDir(profile.path()).entryList(QDir::Files), QStringList{"History"});
    }

    void unreadableHistoryGivesNoTitles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("not a database") << QByteArray("this is not SQLite at all") << true;
        // An empty file opens as a SQLite database with no tables, so the urls table is missing.
        QTest::newRow("a database without the table") << QByteArray() << true;
    }

    void unreadableHistoryGivesNoTitles()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir profile;
        const QString history = profile.filePath("History");
        if (exists)
            writeFile(history, content);
        // Every case must give an empty map rather than an error.
        QVERIFY(ChromiumHistory::titles(history, {"https://a/"}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChromiumSession)
#include "tst_chromiumsession.moc"
