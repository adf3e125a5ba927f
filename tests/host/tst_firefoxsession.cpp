// Reading what Firefox has open from session files and profiles.ini texts built here: the
// mozLz4 container, the session's windows and tabs, which profile folder is in use, and what
// the Firefox adapter answers from them.
#include "platform/linux/FirefoxAdapter.h"
#include "platform/linux/FirefoxProfiles.h"
#include "platform/linux/FirefoxSession.h"
#include "platform/linux/X11Windows.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <lz4.h>

using namespace FirefoxSession;

// Lets std::optional<QString> be a QTest data column, as in commandLineChoosesAProfile_data, where
// "no choice" and "a choice with an empty path" must stay distinct.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A mozLz4 file as the browser writes it; declared replaces the true size when given.
QByteArray mozLz4(const QByteArray &text, std::optional<quint32> declared = std::nullopt)
{
    // LZ4_compressBound is the largest block this input can compress to, so the compressor never
    // runs out of room; the unused tail is cut off two lines below.
    QByteArray block(LZ4_compressBound(int(text.size())), Qt::Uninitialized);
    const int size = LZ4_compress_default(text.constData(), block.data(), int(text.size()), int(block.size()));
    block.truncate(size);
    char length[4];
    // The four length bytes are little-endian and follow the magic. A 300-byte text is written as
    // 2C 01 00 00; declared replaces that number so a row can build a header that lies about the
    // size.
    qToLittleEndian<quint32>(declared.value_or(quint32(text.size())), length);
    // Eight bytes of magic, including its NUL, plus four length bytes make a 12-byte header ahead
    // of the block. That is why "header only" keeps good.left(12) and why the flipping loop below
    // starts at index 12.
    return QByteArray("mozLz40\0", 8) + QByteArray(length, 4) + block;
}

// A history entry. The title key is added only for a non-null title, so the default {} gives an
// entry with no title at all.
QJsonObject entry(const QString &url, const QString &title = {})
{
    QJsonObject e{{"url", url}, {"triggeringPrincipal_base64", "eyIzIjp7fX0="}};
    if (!title.isNull())
        e.insert("title", title);
    return e;
}

// A tab whose history is entries, showing the one at index (1-based; none: no index key).
QJsonObject tab(const QJsonArray &entries, const QJsonValue &index = QJsonValue::Undefined)
{
    QJsonObject t{{"entries", entries}, {"hidden", false}, {"attributes", QJsonObject()}};
    // Undefined leaves the index key out. Any other value goes in as given, including 1.5 or "2",
    // which the out-of-range row relies on.
    if (!index.isUndefined())
        t.insert("index", index);
    return t;
}

QJsonObject window(const QJsonArray &tabs, bool isPrivate = false)
{
    // Each window built here has selected 1 and no closed tabs; the isPrivate key appears only for
    // private windows.
    QJsonObject w{{"tabs", tabs}, {"selected", 1}, {"_closedTabs", QJsonArray()}};
    if (isPrivate)
        w.insert("isPrivate", true);
    return w;
}

QByteArray session(const QJsonArray &windows, const QJsonValue &selectedWindow)
{
    // selectedWindow counts from 1 and is left out when Undefined, as the "no selection" row
    // needs.
    QJsonObject s{{"version", QJsonArray{"sessionrestore", 1}}, {"windows", windows}, {"_closedWindows", QJsonArray()}};
    if (!selectedWindow.isUndefined())
        s.insert("selectedWindow", selectedWindow);
    return QJsonDocument(s).toJson(QJsonDocument::Compact);
}

// "title|url" per tab, one list per window, the front window marked with "*".
// Captured tabs as "title|address".
QStringList tabLines(const std::vector<CapturedTab> &tabs)
{
    QStringList lines;
    for (const CapturedTab &tab : tabs)
        lines.append(tab.title + u'|' + tab.url);
    return lines;
}

// snapshot.front is compared with the 0-based position. A session whose selectedWindow is 2
// therefore puts its "*" on the second line.
QStringList describe(const Snapshot &snapshot)
{
    QStringList out;
    for (qsizetype i = 0; i < snapshot.windows.size(); ++i) {
        QStringList tabs;
        for (const Tab &t : snapshot.windows[i].tabs)
            tabs.append(t.title + "|" + t.url);
        out.append((snapshot.front == i ? "*" : "") + tabs.join(", "));
    }
    return out;
}

bool write(const QString &path, const QByteArray &bytes)
{
    // Creates missing parent folders such as sessionstore-backups; a failure here shows up as the
    // open below failing.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The parsing, decompression and profile lookups run on bytes, files and ini text built by each
// test, so no browser is needed.
class TestFirefoxSession : public QObject {
    Q_OBJECT

private slots:
    void decompressesOnlyWholeFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("readable");

        // One window with one tab, selected, so a readable row decompresses to a JSON object.
        const QByteArray text = session({window({tab({entry("https://a.example/", "A")}, 1)})}, 1);
        const QByteArray good = mozLz4(text);
        QTest::newRow("as written") << good << true;
        QTest::newRow("empty file") << QByteArray() << false;
        QTest::newRow("header only") << good.left(12) << false;
        // Built from a C string, the magic stops at its NUL and is 7 bytes long, so everything
        // after it sits one byte early.
        QTest::newRow("magic without its NUL") << QByteArray("mozLz40") + good.mid(8) << false;
        QTest::newRow("another magic") << QByteArray("mozLz41\0", 8) + good.mid(8) << false;
        QTest::newRow("block cut short") << good.left(good.size() - 5) << false;
        // Both "declares" rows keep a valid block but change the size in the header by one either
        // way; only an exact match is accepted.
        QTest::newRow("declares more than the block holds") << mozLz4(text, quint32(text.size() + 1)) << false;
        QTest::newRow("declares less than the block holds") << mozLz4(text, quint32(text.size() - 1)) << false;
        QTest::newRow("declares nothing") << mozLz4(text, 0u) << false;
        QTest::newRow("declares 4 GiB") << mozLz4(text, 0xFFFFFFFFu) << false;
        // maxSessionSize is the cap decompress applies when no limit is passed.
        QTest::newRow("declares just above the cap") << mozLz4(text, quint32(maxSessionSize + 1)) << false;
        // A well-formed header followed by 40 bytes of 0xff, which no LZ4 block decodes to the
        // declared size.
        QTest::newRow("not LZ4 at all") << QByteArray("mozLz40\0\x10\0\0\0", 12) + QByteArray(40, '\xff') << false;
    }

    void decompressesOnlyWholeFiles()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, readable);
        const auto text = decompress(file);
        QCOMPARE(text.has_value(), readable);
        // Bytes that decompress must also parse back into the session object they came from.
        if (readable)
            QVERIFY(QJsonDocument::fromJson(*text).isObject());
    }

    void capIsTheCallersLimit()
    {
        const QByteArray text(4096, 'x');
        // The cap is inclusive: a 4096-byte text passes at 4096 and is refused at 4095.
        QCOMPARE(decompress(mozLz4(text), 4096), std::optional<QByteArray>(text));
        QCOMPARE(decompress(mozLz4(text), 4095), std::nullopt);
    }

    void damagedFilesNeverReadAsSessions()
    {
        // Every prefix lacks part of the block or header; every flipped byte either breaks the file
        // or still decompresses to exactly the declared size.
        const QByteArray text =
            session({window({tab({entry("https://a.example/", "Alpha"), entry("https://b.example/", "Beta")}, 2)})}, 1);
        const QByteArray good = mozLz4(text);
        // Covers every length from 0 up to one byte short of the whole file.
        for (qsizetype length = 0; length < good.size(); ++length)
            QVERIFY2(!decompress(good.left(length)), qPrintable(QString::number(length)));
        // Only block bytes are flipped, so the declared length stays true while the compressed
        // data changes.
        for (qsizetype i = 12; i < good.size(); ++i) {
            QByteArray damaged = good;
            // XOR with 0x5a changes every bit pattern, so each position really differs from the
            // original.
            damaged[i] = char(damaged[i] ^ 0x5a);
            if (const auto out = decompress(damaged)) {
                QCOMPARE(out->size(), text.size());
                // The result is ignored; the call only has to return for any bytes that
                // decompress.
                parse(*out); // whatever the bytes say, parsing them ends
            }
        }
    }

    void readsWindowsTabsAndTheFrontWindow_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("expected");

        const QJsonArray history{entry("https://one.example/", "One"), entry("https://two.example/", "Two"),
                                 entry("https://three.example/", "Three")};
        QTest::newRow("two windows, the second selected")
            << session(
                   {window({tab({entry("https://a.example/", "A")}, 1), tab({entry("https://b.example/", "B")}, 1)}),
                    window({tab({entry("https://c.example/", "C")}, 1)})},
                   2)
            << QStringList{"A|https://a.example/, B|https://b.example/", "*C|https://c.example/"};
        // Index 2 of a three-entry history selects "Two", the middle entry, because the index
        // counts from 1.
        QTest::newRow("the entry at the tab's index, not the newest")
            << session({window({tab(history, 2)})}, 1) << QStringList{"*Two|https://two.example/"};
        // Without an index the last entry, "Three", is used.
        QTest::newRow("no index: the newest entry")
            << session({window({tab(history)})}, 1) << QStringList{"*Three|https://three.example/"};
        // Indexes 0, 4 (past three entries), -1, 1.5 and "2" each drop their own tab. Only the tab
        // with index 1 remains, and its window is still the front one.
        QTest::newRow("indexes out of range drop only their tab")
            << session({window({tab(history, 0), tab(history, 4), tab(history, -1), tab(history, 1.5),
                                tab(history, "2"), tab(history, 1)})},
                       1)
            << QStringList{"*One|https://one.example/"};
        // A tab with no entries and an entry with no url are dropped. An entry with a url but no
        // title is kept with an empty title, shown as "*|…".
        QTest::newRow("a tab without entries, or an entry without address")
            << session({window({tab({}, 1), tab({QJsonObject{{"title", "No address"}}}, 1),
                                tab({entry("https://kept.example/")}, 1)})},
                       1)
            << QStringList{"*|https://kept.example/"};
        // selectedWindow 2 names the second window in the JSON. Once the private first window is
        // skipped, that window is the only one and keeps the "*".
        QTest::newRow("private windows are skipped and the selection follows its window")
            << session({window({tab({entry("https://secret.example/", "Secret")}, 1)}, true),
                        window({tab({entry("https://open.example/", "Open")}, 1)})},
                       2)
            << QStringList{"*Open|https://open.example/"};
        // The selected window is the private one, so no front window is left and the other window
        // has no mark.
        QTest::newRow("a selected private window is no front window")
            << session({window({tab({entry("https://open.example/", "Open")}, 1)}),
                        window({tab({entry("https://secret.example/", "Secret")}, 1)}, true)},
                       2)
            << QStringList{"Open|https://open.example/"};
        // 3, 0 and a missing selectedWindow all name no window among those read, so none is marked
        // front; 0 fails because selection counts from 1.
        QTest::newRow("selection past the last window")
            << session({window({tab({entry("https://a.example/", "A")}, 1)})}, 3)
            << QStringList{"A|https://a.example/"};
        QTest::newRow("selection 0") << session({window({tab({entry("https://a.example/", "A")}, 1)})}, 0)
                                     << QStringList{"A|https://a.example/"};
        QTest::newRow("no selection") << session({window({tab({entry("https://a.example/", "A")}, 1)})},
                                                 QJsonValue::Undefined)
                                      << QStringList{"A|https://a.example/"};
        // No windows still gives a snapshot, with nothing in it; readsWindowsTabsAndTheFrontWindow
        // checks that parse succeeds before comparing.
        QTest::newRow("no windows") << session({}, 1) << QStringList{};
        // windows as an object rather than an array gives no windows, not a failure.
        QTest::newRow("windows of the wrong type")
            << QByteArray(R"({"windows": {"tabs": []}, "selectedWindow": 1})") << QStringList{};
        // The window whose tabs is a string gives an empty line. The bare 7 still counts as a
        // window with no tabs, and as the second element it takes the "*" from selectedWindow 2.
        QTest::newRow("tabs of the wrong type")
            << QByteArray(R"({"windows": [{"tabs": "none"}, 7], "selectedWindow": 2})") << QStringList{"", "*"};
    }

    void readsWindowsTabsAndTheFrontWindow()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, expected);
        // The first check parses the JSON directly; the second sends the same text through the
        // mozLz4 container.
        const auto snapshot = parse(json);
        QVERIFY(snapshot);
        QCOMPARE(describe(*snapshot), expected);
        // What reaches the file on disk reads the same.
        const auto fromFile = parse(*decompress(mozLz4(json)));
        QVERIFY(fromFile);
        QCOMPARE(describe(*fromFile), expected);
    }

    void notASession_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("empty") << QByteArray();
        // JSON cut off in the middle, an array at the top level, bare text and text after the
        // closing brace must all give no snapshot.
        QTest::newRow("cut short") << QByteArray(R"({"windows": [{"tabs": [)");
        QTest::newRow("an array") << QByteArray("[1, 2]");
        QTest::newRow("not JSON") << QByteArray("mozLz40");
        QTest::newRow("trailing garbage") << QByteArray(R"({"windows": []} x)");
        // 100000 nested arrays, far deeper than any session document, must come back as no
        // snapshot.
        QTest::newRow("nested beyond any session") << QByteArray(100000, '[') + QByteArray(100000, ']');
    }

    void notASession()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(parse(json).has_value(), false);
    }

    void capturedTabsKeepTheirTitles_data()
    {
        QTest::addColumn<QList<Tab>>("tabs");
        QTest::addColumn<QStringList>("captured"); // title|address
        // Tab is built as {url, title}, while captured lines read title|address.
        QTest::newRow("title and address") << QList<Tab>{{"https://a.example/", "A"}, {"https://b.example/", "B b"}}
                                           << QStringList{"A|https://a.example/", "B b|https://b.example/"};
        // An empty title is replaced by the tab's address.
        QTest::newRow("no title shows the address")
            << QList<Tab>{{"https://a.example/", ""}} << QStringList{"https://a.example/|https://a.example/"};
        QTest::newRow("none") << QList<Tab>() << QStringList();
    }

    void capturedTabsKeepTheirTitles()
    {
        QFETCH(QList<Tab>, tabs);
        QTEST(tabLines(capturedTabs(tabs)), "captured");
    }

    void locatesTheCurrentSessionFile()
    {
        QTemporaryDir profile;
        // No session file, or no profile path at all, gives an empty string.
        QCOMPARE(locate(profile.path()), QString());
        QCOMPARE(locate(QString()), QString());
        // locate only checks that the file exists; the content "x" is never parsed.
        QVERIFY(write(profile.filePath("sessionstore.jsonlz4"), "x"));
        QCOMPARE(locate(profile.path()), profile.filePath("sessionstore.jsonlz4"));
        // While the browser runs, its recovery file is the current one.
        QVERIFY(write(profile.filePath("sessionstore-backups/recovery.jsonlz4"), "x"));
        QCOMPARE(locate(profile.path()), profile.filePath("sessionstore-backups/recovery.jsonlz4"));
    }

    void readsFilesWithinTheLimit()
    {
        QTemporaryDir profile;
        const QString path = profile.filePath("sessionstore-backups/recovery.jsonlz4");
        // A missing file reads as nullopt.
        QCOMPARE(read(path), std::nullopt); // missing

        const QByteArray json = session({window({tab({entry("https://a.example/", "A")}, 1)})}, 1);
        QVERIFY(write(path, mozLz4(json)));
        const auto snapshot = read(path);
        QVERIFY(snapshot);
        QCOMPARE(describe(*snapshot), QStringList{"*A|https://a.example/"});

        // A file larger than any block of a session within the limit is not even decompressed.
        QVERIFY(write(path, mozLz4(json) + QByteArray(LZ4_compressBound(json.size()), '\0')));
        QCOMPARE(read(path, json.size()), std::nullopt);
        // Within the limit but not a session file.
        QVERIFY(write(path, "{\"windows\": []}"));
        // Plain JSON without the mozLz4 header is refused, although its size is within the limit.
        QCOMPARE(read(path), std::nullopt);
    }

    // The adapter's answers from a profile's files, with no browser and no display.
    void adapterAnswersFromTheProfile_data()
    {
        QTest::addColumn<QByteArray>("file");   // the recovery file; empty: none
        QTest::addColumn<QStringList>("front"); // title|address
        QTest::addColumn<QStringList>("all");
        const QByteArray two =
            session({window({tab({entry("https://a.example/", "A")}, 1)}),
                     window({tab({entry("https://b.example/", "B")}, 1), tab({entry("https://c.example/", "C")}, 1)})},
                    2);
        // Without a recovery file, and for each broken one below, both questions get no tabs
        // rather than an error.
        QTest::newRow("no session file") << QByteArray() << QStringList() << QStringList();
        // selectedWindow 2 makes the second window the front one, so the front question gets both
        // of its tabs, B and C.
        QTest::newRow("two windows") << mozLz4(two) << QStringList{"B|https://b.example/", "C|https://c.example/"}
                                     << QStringList{"A|https://a.example/", "B|https://b.example/",
                                                    "C|https://c.example/"};
        QTest::newRow("damaged") << mozLz4(two).left(40) << QStringList() << QStringList();
        QTest::newRow("claims 4 GiB") << mozLz4(two, 0xFFFFFFFFu) << QStringList() << QStringList();
        // "windows" decompresses cleanly but is not JSON, so parsing fails.
        QTest::newRow("not JSON inside") << mozLz4("windows") << QStringList() << QStringList();
    }

    void adapterAnswersFromTheProfile()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir profile;
        if (!file.isEmpty())
            QVERIFY(write(profile.filePath("sessionstore-backups/recovery.jsonlz4"), file));
        // The adapter gets a display connection along with the profile path, so tabs comes from
        // sessionstore-backups/recovery.jsonlz4 under that profile.
        X11Windows nowhere(":4095");
        auto program = HostPrograms::known("firefox-esr");
        QVERIFY(program);
        FirefoxAdapter adapter(&nowhere, *program, profile.path());
        // WindowReach::front reads only the selected window; WindowReach::every reads all of them.
        QTEST(tabLines(adapter.tabs(WindowReach::front)), "front");
        QTEST(tabLines(adapter.tabs(WindowReach::every)), "all");
    }

    // ---- profiles

    void findsTheDefaultProfile_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("expected");
        const QString folder = "/home/me/.mozilla/firefox";
        // The install section's Default names ab12.default-esr, and that beats Profile0's
        // Default=1.
        QTest::newRow("the install's default beats the old mark")
            << "[Profile1]\nName=default-esr\nIsRelative=1\nPath=ab12.default-esr\n\n"
               "[Profile0]\nName=default\nIsRelative=1\nPath=cd34.default\nDefault=1\n\n"
               "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
               "[Install3B6073811A6ABF12]\nDefault=ab12.default-esr\nLocked=1\n"
            << folder + "/ab12.default-esr";
        QTest::newRow("the marked one among several")
            << "[Profile0]\nName=a\nIsRelative=1\nPath=a\n[Profile1]\nName=b\nIsRelative=1\nPath=b\nDefault=1\n"
            << folder + "/b";
        // A single profile is chosen without a Default mark. Several unmarked profiles give no
        // answer, as the next row shows.
        QTest::newRow("a lone profile") << "[General]\nVersion=2\n[Profile0]\nName=only\nIsRelative=1\nPath=only\n"
                                        << folder + "/only";
        QTest::newRow("several, none marked")
            << "[Profile0]\nName=a\nIsRelative=1\nPath=a\n[Profile1]\nName=b\nIsRelative=1\nPath=b\n"
            << QString();
        // IsRelative=0 takes Path as given, spaces included. A relative path marked that way gives
        // no answer.
        QTest::newRow("an absolute path") << "[Profile0]\nName=w\nIsRelative=0\nPath=/data/work profile\nDefault=1\n"
                                          << "/data/work profile";
        QTest::newRow("a relative path marked absolute") << "[Profile0]\nName=w\nIsRelative=0\nPath=work\nDefault=1\n"
                                                         << QString();
        // A leading ';' comment line, blank lines, CRLF endings and spaces around keys and values
        // are all tolerated.
        QTest::newRow("comments, blanks and CRLF")
            << "; made by hand\r\n\r\n[Profile0]\r\n  Name = x \r\nIsRelative=1\r\nPath=x.default\r\nDefault=1\r\n"
            << folder + "/x.default";
        // An install section with no Default falls back to the profile marked Default=1.
        QTest::newRow("an install without a default")
            << "[InstallAB]\nLocked=1\n[Profile0]\nIsRelative=1\nPath=p\nDefault=1\n"
            << folder + "/p";
        QTest::newRow("empty") << QString() << QString();
        // Keys outside any section belong to no profile and are ignored.
        QTest::newRow("keys before any section") << "Default=1\nPath=stray\n" << QString();
    }

    void findsTheDefaultProfile()
    {
        QFETCH(QString, ini);
        // The second argument is the profiles folder that relative Path values are joined to.
        QTEST(FirefoxProfiles::defaultProfile(ini, "/home/me/.mozilla/firefox"), "expected");
    }

    void commandLineChoosesAProfile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("expected");
        const auto none = std::optional<QString>();
        const auto path = [](const QString &p) { return std::optional<QString>(p); };
        QTest::newRow("none") << QStringList{"--new-window", "https://a.example/"} << none;
        QTest::newRow("--profile path") << QStringList{"--profile", "/tmp/p", "--new-window"} << path("/tmp/p");
        // A trailing slash is dropped, so "/tmp/p/" becomes "/tmp/p".
        QTest::newRow("-profile path") << QStringList{"-profile", "/tmp/p/"} << path("/tmp/p");
        QTest::newRow("--profile=path") << QStringList{"--profile=/tmp/p"} << path("/tmp/p");
        // A relative --profile is resolved against the second argument of chosenProfile, here
        // "/srv/run".
        QTest::newRow("relative to the browser's folder") << QStringList{"--profile", "p"} << path("/srv/run/p");
        // -P looks the name up in the ini's Name keys and joins that profile's Path to the
        // profiles folder.
        QTest::newRow("-P name") << QStringList{"-P", "work"} << path("/home/me/.mozilla/firefox/w.work");
        // An unknown name is still a choice on the command line, so it gives a present but empty
        // path rather than none.
        QTest::newRow("-P unknown name") << QStringList{"-P", "play"} << path(QString());
        // An option right after -P is not taken as a name, and --profile with no following value
        // names nothing.
        QTest::newRow("-P alone asks, it names none") << QStringList{"-P", "-no-remote"} << none;
        QTest::newRow("--profile at the end") << QStringList{"--profile"} << none;
    }

    void commandLineChoosesAProfile()
    {
        QFETCH(QStringList, arguments);
        const QString ini = "[Profile0]\nName=work\nIsRelative=1\nPath=w.work\n";
        QTEST(FirefoxProfiles::chosenProfile(arguments, "/srv/run", ini, "/home/me/.mozilla/firefox"), "expected");
    }

    void profilesFolderPrefersTheOneInUse()
    {
        QTemporaryDir home;
        const QString config = home.filePath(".config");
        // Without profiles.ini under ~/.mozilla/firefox, the folder under the config path is used,
        // even when the home folder exists but is empty.
        QCOMPARE(FirefoxProfiles::profilesFolder(home.path(), config), config + "/mozilla/firefox");
        // An empty ~/.mozilla/firefox is not the one in use; one with profiles.ini is.
        QVERIFY(QDir().mkpath(home.filePath(".mozilla/firefox")));
        QCOMPARE(FirefoxProfiles::profilesFolder(home.path(), config), config + "/mozilla/firefox");
        QVERIFY(write(home.filePath(".mozilla/firefox/profiles.ini"), "[Profile0]\n"));
        QCOMPARE(FirefoxProfiles::profilesFolder(home.path(), config), home.filePath(".mozilla/firefox"));
    }

    void profileInUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<qint64>("pid");
        QTest::addColumn<QString>("expected"); // relative to the profiles folder, or absolute
        // c.esr's lock target ends in "999x" and names no process, so pid 999 matches no lock and
        // the install's Default, c.esr, is used.
        QTest::newRow("the install's default when nothing else tells") << QStringList{} << qint64(999) << "c.esr";
        // Pid 4242 is the one b.work's lock names, so the profile the browser holds wins over the
        // defaults.
        QTest::newRow("the profile the browser holds locked") << QStringList{} << qint64(4242) << "b.work";
        QTest::newRow("the old default, locked by another install's browser")
            << QStringList{} << qint64(55) << "a.default";
        // A --profile on the command line wins even when the pid matches b.work's lock.
        QTest::newRow("the command line before the lock")
            << QStringList{"--profile", "/srv/p"} << qint64(4242) << "/srv/p";
        QTest::newRow("-P by name") << QStringList{"-P", "work"} << qint64(0) << "b.work";
    }

    void profileInUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(qint64, pid);
        QFETCH(QString, expected);
        // profileOf is given no profiles folder; the profiles.ini it reads is the one written
        // under this isolated home.
        IsolatedHome home;
        const QString folder = home.path() + "/.mozilla/firefox";
        QVERIFY(write(folder + "/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\nDefault=1\n"
                                                "[Profile1]\nName=work\nIsRelative=1\nPath=b.work\n"
                                                "[InstallABCDEF]\nDefault=c.esr\nLocked=1\n"));
        for (const char *profile : {"a.default", "b.work", "c.esr"})
            QVERIFY(QDir().mkpath(folder + "/" + QLatin1String(profile)));
        // Locks of two browsers, and a link that names no process.
        QVERIFY(QFile::link("myhost:+4242", folder + "/b.work/lock"));
        QVERIFY(QFile::link("myhost:+55", folder + "/a.default/lock"));
        QVERIFY(QFile::link("myhost:+999x", folder + "/c.esr/lock"));
        QCOMPARE(FirefoxProfiles::lockingProcess(folder + "/c.esr"), std::nullopt);
        QCOMPARE(FirefoxProfiles::lockingProcess(folder + "/b.work"), std::optional<qint64>(4242));

        // Relative expectations are joined to the profiles folder; absolute ones are kept as they
        // are.
        const QString path = expected.startsWith('/') ? expected : folder + "/" + expected;
        QCOMPARE(FirefoxProfiles::profileOf(arguments, "/", pid), path);
    }
};

// A main with QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestFirefoxSession)
#include "tst_firefoxsession.moc"
