// Reading what is open: every tab and folder for the capture commands, the front windows for
// scans. Hosts are fakes that answer in the adapters' record format, fail, or throw.
#include "base/Errors.h"
#include "capture/Services.h"
#include "support/FakeHostAdapter.h"
#include "windows/WindowAutomation.h"
#include "windows/WindowSessions.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <memory>

namespace {

// How a fake host answers a read.
struct Answer {
    enum class Kind { notRunning, runningWithoutStart, text, failure, refusal, throwsSession, throwsPosix };
    Kind kind = Kind::notRunning;
    QByteArray output;

    static Answer off() { return {Kind::notRunning, {}}; }
    static Answer noStart(QByteArray output = {}) { return {Kind::runningWithoutStart, std::move(output)}; }
    static Answer says(QByteArray output) { return {Kind::text, std::move(output)}; }
    static Answer fails(QByteArray output) { return {Kind::failure, std::move(output)}; }
    static Answer refuses(QByteArray output = {}) { return {Kind::refusal, std::move(output)}; }
    static Answer throwsSession(QByteArray text) { return {Kind::throwsSession, std::move(text)}; }
    static Answer throwsPosix() { return {Kind::throwsPosix, {}}; }
};

// A fake host whose window reads answer as told and are logged, in the order they came, into a
// log shared by all hosts of a test.
class ReadingHost : public FakeHostAdapter {
public:
    struct Log {
        QMutex mutex;
        QStringList reads; // "<host> front" / "<host> all"
    };

    ReadingHost(QString name, Answer answer, std::shared_ptr<Log> log)
        : FakeHostAdapter(answer.kind == Answer::Kind::notRunning || answer.kind == Answer::Kind::runningWithoutStart
                              ? std::nullopt
                              : std::optional<Timestamp>(700000000.25)),
          m_name(std::move(name)), m_answer(std::move(answer)), m_log(std::move(log))
    {
    }

    bool isRunning() const override { return m_answer.kind != Answer::Kind::notRunning; }
    HostReply frontWindow() override { return read(QStringLiteral("front")); }
    HostReply allWindows() override { return read(QStringLiteral("all")); }

private:
    HostReply read(const QString &which)
    {
        {
            QMutexLocker lock(&m_log->mutex);
            m_log->reads.append(m_name + QLatin1Char(' ') + which);
        }
        switch (m_answer.kind) {
        case Answer::Kind::failure:
            return HostReply::failure(m_answer.output);
        case Answer::Kind::refusal:
            return HostReply::refusal(m_answer.output);
        case Answer::Kind::throwsSession:
            throw SessionError::message(QString::fromUtf8(m_answer.output));
        case Answer::Kind::throwsPosix:
            throw PosixError(ENOENT, QStringLiteral("chromium"));
        default:
            return HostReply::answer(m_answer.output);
        }
    }

    QString m_name;
    Answer m_answer;
    std::shared_ptr<Log> m_log;
};

struct Hosts {
    std::shared_ptr<ReadingHost::Log> log = std::make_shared<ReadingHost::Log>();
    std::vector<std::unique_ptr<ReadingHost>> owned;
    CaptureHosts map;

    void add(WindowHost host, const QString &name, const Answer &answer)
    {
        owned.push_back(std::make_unique<ReadingHost>(name, answer, log));
        map[host] = owned.back().get();
    }
    QStringList reads() const
    {
        QMutexLocker lock(&log->mutex);
        return log->reads;
    }
};

QStringList describe(const std::vector<LinkItem> &links)
{
    QStringList lines;
    for (const LinkItem &link : links) {
        lines.append(QStringList{link.title, link.url, link.browser.value_or(QStringLiteral("<none>")), link.symbol,
                                 link.openOnResume == std::optional<bool>(true) ? QStringLiteral("opens")
                                                                                : QStringLiteral("<not set>")}
                         .join(QStringLiteral(" | ")));
    }
    return lines;
}

QStringList describe(const std::vector<Suggestion> &candidates)
{
    QStringList lines;
    for (const Suggestion &candidate : candidates) {
        lines.append(QStringList{Suggestion::kindName(candidate.kind), candidate.title, candidate.value,
                                 candidate.browser.value_or(QStringLiteral("<none>")),
                                 QStringLiteral("reason=") + candidate.reason}
                         .join(QStringLiteral(" | ")));
    }
    return lines;
}

// Expected links: title | url | browser | symbol | opens.
QString chromeLink(const QString &title, const QString &url)
{
    return QStringList{title, url, QStringLiteral("Google Chrome"), QStringLiteral("globe"), QStringLiteral("opens")}
        .join(QStringLiteral(" | "));
}
// The Firefox role is stored as safari; its links name Firefox.
QString firefoxLink(const QString &title, const QString &url)
{
    return QStringList{title, url, QStringLiteral("Firefox"), QStringLiteral("safari.fill"), QStringLiteral("opens")}
        .join(QStringLiteral(" | "));
}
QString folderCandidate(const QString &title, const QString &path)
{
    return QStringList{QStringLiteral("folder"), title, path, QStringLiteral("<none>"), QStringLiteral("reason=")}.join(
        QStringLiteral(" | "));
}
QString tabCandidate(const QString &title, const QString &url, const QString &browser)
{
    return QStringList{QStringLiteral("tab"), title, url, browser, QStringLiteral("reason=")}.join(
        QStringLiteral(" | "));
}

// Runs a task to its end; the front-window reader reports failures in its result, never by throwing.
template <typename T> T finish(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(WindowHost)

class TestCapture : public QObject {
    Q_OBJECT

private slots:
    void openTabs_data()
    {
        QTest::addColumn<Answer>("safari");
        QTest::addColumn<Answer>("chrome");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("reads");

        const QStringList both{QStringLiteral("safari all"), QStringLiteral("chrome all")};

        QTest::newRow("only Chrome runs: Firefox is never asked")
            << Answer::off() << Answer::says("Docs\x1fhttps://docs.example/\x1e")
            << QStringList{chromeLink("Docs", "https://docs.example/")} << QStringList{"chrome all"};
        QTest::newRow("only Firefox runs: Chrome is never asked")
            << Answer::says("Mail\x1fhttps://mail.example/\x1e") << Answer::off()
            << QStringList{firefoxLink("Mail", "https://mail.example/")} << QStringList{"safari all"};
        QTest::newRow("neither runs") << Answer::off() << Answer::off() << QStringList() << QStringList();
        QTest::newRow("same address in both: the Firefox link stays")
            << Answer::says("Firefox Copy\x1fhttps://same.example/\x1eOnly Firefox\x1fhttps://s.example/\x1e")
            << Answer::says("Chrome Copy\x1fhttps://same.example/\x1eOnly Chrome\x1fhttps://c.example/\x1e")
            << QStringList{firefoxLink("Firefox Copy", "https://same.example/"),
                           firefoxLink("Only Firefox", "https://s.example/"),
                           chromeLink("Only Chrome", "https://c.example/")}
            << both;
        QTest::newRow("repeat within one browser: the earlier tab stays")
            << Answer::off()
            << Answer::says("First\x1fhttps://a.example/\x1eSecond\x1fhttps://a.example/\x1e"
                            "Other\x1fhttps://b.example/\x1e")
            << QStringList{chromeLink("First", "https://a.example/"), chromeLink("Other", "https://b.example/")}
            << QStringList{"chrome all"};
        QTest::newRow("addresses that differ only in case or a slash are different")
            << Answer::off()
            << Answer::says("A\x1fhttps://a.example/Path\x1e"
                            "B\x1fhttps://a.example/path\x1e"
                            "C\x1fhttps://a.example/path/\x1e")
            << QStringList{chromeLink("A", "https://a.example/Path"), chromeLink("B", "https://a.example/path"),
                           chromeLink("C", "https://a.example/path/")}
            << QStringList{"chrome all"};
        QTest::newRow("empty title becomes the address")
            << Answer::off() << Answer::says("\x1fhttps://untitled.example/x\x1e")
            << QStringList{chromeLink("https://untitled.example/x", "https://untitled.example/x")}
            << QStringList{"chrome all"};
        QTest::newRow("records without an address or a separator are skipped")
            << Answer::off()
            << Answer::says("No address\x1f\x1eNo separator at all\x1e\x1e\x1eKept\x1fhttps://k.example/\x1e")
            << QStringList{chromeLink("Kept", "https://k.example/")} << QStringList{"chrome all"};
        QTest::newRow("the address is kept as given, spaces and odd schemes included")
            << Answer::off()
            << Answer::says("Spaced\x1f  https://s.example/a b \x1e"
                            "Local\x1f"
                            "file:///tmp/page.html\x1e"
                            "Split\x1fjavascript:void(0)\x1fmore\x1e")
            << QStringList{chromeLink("Spaced", "  https://s.example/a b "),
                           chromeLink("Local", "file:///tmp/page.html"),
                           chromeLink("Split", "javascript:void(0)\x1fmore")}
            << QStringList{"chrome all"};
        QTest::newRow("last record without its separator still counts")
            << Answer::off() << Answer::says("Tail\x1fhttps://t.example/")
            << QStringList{chromeLink("Tail", "https://t.example/")} << QStringList{"chrome all"};
        QTest::newRow("UTF-8 titles") << Answer::off()
                                      << Answer::says(
                                             "Caf\xc3\xa9 \xe2\x80\x94 Men\xc3\xbc\x1fhttps://cafe.example/\x1e")
                                      << QStringList{chromeLink(QStringLiteral("Café — Menü"), "https://cafe.example/")}
                                      << QStringList{"chrome all"};
        QTest::newRow("a failing Firefox gives nothing, Chrome is still read")
            << Answer::fails("execution error") << Answer::says("C\x1fhttps://c.example/\x1e")
            << QStringList{chromeLink("C", "https://c.example/")} << both;
        QTest::newRow("a refusing Firefox gives nothing")
            << Answer::refuses() << Answer::says("C\x1fhttps://c.example/\x1e")
            << QStringList{chromeLink("C", "https://c.example/")} << both;
        QTest::newRow("a throwing Chrome gives nothing, Firefox's links stay")
            << Answer::says("S\x1fhttps://s.example/\x1e")
            << Answer::throwsSession("Chromium’s open tabs are stored encrypted and can’t be read.")
            << QStringList{firefoxLink("S", "https://s.example/")} << both;
        QTest::newRow("a Chrome that cannot be started gives nothing")
            << Answer::off() << Answer::throwsPosix() << QStringList() << QStringList{"chrome all"};
        QTest::newRow("a failure's output is never taken for tabs")
            << Answer::off() << Answer::fails("Oops\x1fhttps://error.example/\x1e") << QStringList()
            << QStringList{"chrome all"};
    }
    void openTabs()
    {
        QFETCH(Answer, safari);
        QFETCH(Answer, chrome);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::safari, QStringLiteral("safari"), safari);
        hosts.add(WindowHost::chrome, QStringLiteral("chrome"), chrome);
        BrowserCaptureService service(hosts.map);

        const std::vector<LinkItem> links = service.captureOpenTabs();
        QCOMPARE(describe(links), expected);
        QCOMPARE(hosts.reads(), reads);
        QSet<QUuid> ids;
        for (const LinkItem &link : links)
            ids.insert(link.id);
        QCOMPARE(ids.size(), qsizetype(links.size()));
        QVERIFY(!ids.contains(QUuid()));
    }

    void openTabsAskNoHostTheDesktopLacks()
    {
        Hosts hosts;
        hosts.add(WindowHost::chrome, QStringLiteral("chrome"), Answer::says("C\x1fhttps://c.example/\x1e"));
        hosts.add(WindowHost::finder, QStringLiteral("finder"), Answer::says("/tmp/\x1e"));
        BrowserCaptureService service(hosts.map);
        QCOMPARE(describe(service.captureOpenTabs()), QStringList{chromeLink("C", "https://c.example/")});
        QCOMPARE(hosts.reads(), QStringList{"chrome all"});

        BrowserCaptureService empty({});
        QVERIFY(empty.captureOpenTabs().empty());
    }

    void openTabsGetFreshIdsEachTime()
    {
        Hosts hosts;
        hosts.add(WindowHost::chrome, QStringLiteral("chrome"), Answer::says("C\x1fhttps://c.example/\x1e"));
        BrowserCaptureService service(hosts.map);
        const auto first = service.captureOpenTabs();
        const auto second = service.captureOpenTabs();
        QCOMPARE(first.size(), size_t(1));
        QCOMPARE(second.size(), size_t(1));
        QVERIFY(first[0].id != second[0].id);
    }

    void openFolders_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("asked");

        QTest::newRow("a folder open in several windows comes once")
            << Answer::says("/home/ana/Project/\x1e/home/ana/Project\x1e/srv/data/\x1e/home/ana/Project/\x1e")
            << QStringList{"/home/ana/Project/", "/srv/data/"} << true;
        QTest::newRow("paths are taken as they are") << Answer::says("/home/ana/My Files/./x//\x1e/tmp\x1e")
                                                     << QStringList{"/home/ana/My Files/./x//", "/tmp"} << true;
        QTest::newRow("empty pieces are dropped") << Answer::says("\x1e\x1e/a/\x1e\x1e") << QStringList{"/a/"} << true;
        QTest::newRow("no windows") << Answer::says("") << QStringList() << true;
        QTest::newRow("not running: never asked") << Answer::off() << QStringList() << false;
        QTest::newRow("a failing read gives nothing") << Answer::fails("/a/\x1e") << QStringList() << true;
        QTest::newRow("a refused read gives nothing") << Answer::refuses() << QStringList() << true;
        QTest::newRow("a throwing read gives nothing") << Answer::throwsPosix() << QStringList() << true;
    }
    void openFolders()
    {
        QFETCH(Answer, finder);
        QFETCH(QStringList, expected);
        QFETCH(bool, asked);

        Hosts hosts;
        hosts.add(WindowHost::finder, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::chrome, QStringLiteral("chrome"), Answer::says("C\x1fhttps://c.example/\x1e"));
        FinderCaptureService service(hosts.map);
        QCOMPARE(service.captureOpenFolders(), expected);
        QCOMPARE(hosts.reads(), asked ? QStringList{"finder all"} : QStringList());
    }

    // The terminal's folders follow the file manager's; a folder both show comes once.
    void openFoldersOfTerminals_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<Answer>("terminal");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("reads");

        const QStringList both{"finder all", "terminal all"};
        QTest::newRow("both, each folder once")
            << Answer::says("/srv/atlas\x1e/srv/docs/\x1e") << Answer::says("/srv/atlas/\x1e/tmp/work\x1e")
            << QStringList{"/srv/atlas", "/srv/docs/", "/tmp/work"} << both;
        QTest::newRow("a file manager that shares nothing: the terminals' folders")
            << Answer::refuses("PCManFM") << Answer::says("/tmp/work\x1e/srv/b c\x1e")
            << QStringList{"/tmp/work", "/srv/b c"} << both;
        QTest::newRow("no file manager running") << Answer::off() << Answer::says("/tmp/work\x1e")
                                                 << QStringList{"/tmp/work"} << QStringList{"terminal all"};
        QTest::newRow("a failing terminal leaves the file manager's folders")
            << Answer::says("/srv/atlas\x1e") << Answer::fails("/tmp/x\x1e") << QStringList{"/srv/atlas"} << both;
    }
    void openFoldersOfTerminals()
    {
        QFETCH(Answer, finder);
        QFETCH(Answer, terminal);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::finder, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::terminal, QStringLiteral("terminal"), terminal);
        FinderCaptureService service(hosts.map);
        QCOMPARE(service.captureOpenFolders(), expected);
        QCOMPARE(hosts.reads(), reads);
    }

    void openFoldersWithoutAFileManager()
    {
        FinderCaptureService service({});
        QCOMPARE(service.captureOpenFolders(), QStringList());
    }

    void frontWindows_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<Answer>("terminal");
        QTest::addColumn<Answer>("safari");
        QTest::addColumn<Answer>("chrome");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("reads");

        const QStringList all{"finder front", "safari front", "chrome front"};

        QTest::newRow("every host, in order")
            << Answer::says("/home/ana/Atlas/") << Answer::says("/home/ana/Shell")
            << Answer::says("Mail\x1fhttps://mail.example/\x1e")
            << Answer::says("Docs\x1fhttps://docs.example/\x1eIssues\x1fhttps://issues.example/\x1e")
            << QStringList{folderCandidate("Atlas", "/home/ana/Atlas"), folderCandidate("Shell", "/home/ana/Shell"),
                           tabCandidate("Mail", "https://mail.example/", "Firefox"),
                           tabCandidate("Docs", "https://docs.example/", "Google Chrome"),
                           tabCandidate("Issues", "https://issues.example/", "Google Chrome")}
            << QStringList() << QStringList{"finder front", "terminal front", "safari front", "chrome front"};
        QTest::newRow("one host's error is collected and the others are read")
            << Answer::says("/srv/x") << Answer::off() << Answer::fails("execution error: gone")
            << Answer::says("C\x1fhttps://c.example/\x1e")
            << QStringList{folderCandidate("x", "/srv/x"), tabCandidate("C", "https://c.example/", "Google Chrome")}
            << QStringList{"Firefox could not complete the window request. execution error: gone"} << all;
        QTest::newRow("errors of every kind, each host once")
            << Answer::throwsPosix() << Answer::off() << Answer::refuses()
            << Answer::throwsSession("Chromium’s open tabs are stored encrypted and can’t be read.") << QStringList()
            << QStringList{PosixError(ENOENT, QStringLiteral("chromium")).description(),
                           SessionError::permission(QStringLiteral("Firefox")).description(),
                           QStringLiteral("Chromium’s open tabs are stored encrypted and can’t be read.")}
            << all;
        QTest::newRow("empty answers are no error") << Answer::says("") << Answer::off() << Answer::says("")
                                                    << Answer::says(" \n") << QStringList() << QStringList() << all;
        QTest::newRow("hosts not running are never asked")
            << Answer::off() << Answer::off() << Answer::off() << Answer::says("C\x1fhttps://c.example/\x1e")
            << QStringList{tabCandidate("C", "https://c.example/", "Google Chrome")} << QStringList()
            << QStringList{"chrome front"};
        QTest::newRow("a host whose start cannot be told is never asked")
            << Answer::noStart("/home/ana/Atlas/") << Answer::off() << Answer::noStart("S\x1fhttps://s.example/\x1e")
            << Answer::off() << QStringList() << QStringList() << QStringList();
        QTest::newRow("trailing slash and dot components dropped")
            << Answer::says("/home/ana/./Atlas//notes/../") << Answer::off() << Answer::off() << Answer::off()
            << QStringList{folderCandidate("Atlas", "/home/ana/Atlas")} << QStringList() << QStringList{"finder front"};
        QTest::newRow("answer is trimmed before it is read")
            << Answer::says("\n  /home/ana/Deep Folder/  \n") << Answer::off() << Answer::off() << Answer::off()
            << QStringList{folderCandidate("Deep Folder", "/home/ana/Deep Folder")} << QStringList()
            << QStringList{"finder front"};
        QTest::newRow("the root folder") << Answer::says("/") << Answer::off() << Answer::off() << Answer::off()
                                         << QStringList{folderCandidate("/", "/")} << QStringList()
                                         << QStringList{"finder front"};
        QTest::newRow("empty Firefox title is kept")
            << Answer::off() << Answer::off() << Answer::says("\x1fhttps://untitled.example/\x1e") << Answer::off()
            << QStringList{tabCandidate("", "https://untitled.example/", "Firefox")} << QStringList()
            << QStringList{"safari front"};
        QTest::newRow("records without a separator or an address are skipped")
            << Answer::off() << Answer::off() << Answer::says("Lonely\x1e\x1e")
            << Answer::says("No address\x1f\x1eKept\x1fhttps://k.example/\x1f#x\x1e")
            << QStringList{tabCandidate("Kept", "https://k.example/\x1f#x", "Google Chrome")} << QStringList()
            << QStringList{"safari front", "chrome front"};
        QTest::newRow("repeats are left for the reviewers")
            << Answer::off() << Answer::off() << Answer::says("S\x1fhttps://same.example/\x1e")
            << Answer::says("C\x1fhttps://same.example/\x1e")
            << QStringList{tabCandidate("S", "https://same.example/", "Firefox"),
                           tabCandidate("C", "https://same.example/", "Google Chrome")}
            << QStringList() << QStringList{"safari front", "chrome front"};
    }
    void frontWindows()
    {
        QFETCH(Answer, finder);
        QFETCH(Answer, terminal);
        QFETCH(Answer, safari);
        QFETCH(Answer, chrome);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::finder, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::safari, QStringLiteral("safari"), safari);
        hosts.add(WindowHost::chrome, QStringLiteral("chrome"), chrome);
        hosts.add(WindowHost::terminal, QStringLiteral("terminal"), terminal);
        WindowAutomation automation;

        const CaptureContext::Result result = finish(CaptureContext(hosts.map, &automation).openContext());
        QCOMPARE(describe(result.first), candidates);
        QCOMPARE(result.second, errors);
        QCOMPARE(hosts.reads(), reads);
    }

    // Symbolic links stay as the user sees them: the suggestion names the link, not its target.
    void frontFolderKeepsSymbolicLinks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("real/Atlas");
        QVERIFY(QDir().mkpath(target));
        const QString link = dir.filePath("Shortcut");
        QVERIFY(QFile::link(target, link));

        Hosts hosts;
        hosts.add(WindowHost::finder, QStringLiteral("finder"), Answer::says((link + "/").toUtf8()));
        WindowAutomation automation;
        const CaptureContext::Result result = finish(CaptureContext(hosts.map, &automation).openContext());
        QCOMPARE(describe(result.first), QStringList{folderCandidate("Shortcut", link)});
        QVERIFY(result.second.isEmpty());
    }

    // The capture review's reading: every folder window of the file manager and the terminal,
    // the front windows of the browsers, and a note when the file manager shares nothing.
    void everyFolder_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<Answer>("terminal");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("reads");

        const QStringList all{"finder all", "terminal all", "chrome front"};
        const QString docs = tabCandidate("Docs", "https://docs.example/", "Google Chrome");
        QTest::newRow("every window of both, then the browser's front window")
            << Answer::says("/srv/atlas\x1e/srv/b c/\x1e") << Answer::says("/tmp/work\x1e/srv/atlas\x1e")
            << QStringList{folderCandidate("atlas", "/srv/atlas"), folderCandidate("b c", "/srv/b c"),
                           folderCandidate("work", "/tmp/work"), folderCandidate("atlas", "/srv/atlas"), docs}
            << QStringList() << QStringList() << all;
        QTest::newRow("a blank that ends a folder's name is part of it")
            << Answer::says("/srv/trail \x1e") << Answer::off()
            << QStringList{folderCandidate("trail ", "/srv/trail "), docs} << QStringList() << QStringList()
            << QStringList{"finder all", "chrome front"};
        QTest::newRow("a file manager that shares nothing is named in a note")
            << Answer::refuses("PCManFM") << Answer::says("/tmp/work\x1e")
            << QStringList{folderCandidate("work", "/tmp/work"), docs} << QStringList()
            << QStringList{"PCManFM does not share its open folders; folders open in a terminal are listed."} << all;
        QTest::newRow("one whose name is unknown is called the file manager")
            << Answer::refuses() << Answer::off() << QStringList{docs} << QStringList()
            << QStringList{"Your file manager does not share its open folders; folders open in a terminal are listed."}
            << QStringList{"finder all", "chrome front"};
        QTest::newRow("a file manager with no windows open shares, so no note")
            << Answer::says("") << Answer::says("") << QStringList{docs} << QStringList() << QStringList() << all;
        QTest::newRow("failures are errors, not notes")
            << Answer::fails("gone") << Answer::refuses("XTerm") << QStringList{docs}
            << QStringList{"The file manager could not complete the window request. gone",
                           SessionError::permission(WindowHosts::displayName(WindowHost::terminal)).description()}
            << QStringList() << all;
    }
    void everyFolder()
    {
        QFETCH(Answer, finder);
        QFETCH(Answer, terminal);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::finder, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::terminal, QStringLiteral("terminal"), terminal);
        hosts.add(WindowHost::chrome, QStringLiteral("chrome"), Answer::says("Docs\x1fhttps://docs.example/\x1e"));
        WindowAutomation automation;
        const CaptureContext::Result result =
            finish(CaptureContext(hosts.map, &automation, CaptureContext::Reach::everyFolder).openContext());
        QCOMPARE(describe(result.first), candidates);
        QCOMPARE(result.second, errors);
        QCOMPARE(result.notes, notes);
        QCOMPARE(hosts.reads(), reads);
    }

    // The front-window reading keeps asking the front windows and never notes anything.
    void frontWindowsTakeNoNotes()
    {
        Hosts hosts;
        hosts.add(WindowHost::finder, QStringLiteral("finder"), Answer::refuses("PCManFM"));
        WindowAutomation automation;
        const CaptureContext::Result result = finish(CaptureContext(hosts.map, &automation).openContext());
        QVERIFY(result.first.empty());
        QCOMPARE(result.second,
                 QStringList{SessionError::permission(WindowHosts::displayName(WindowHost::finder)).description()});
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(hosts.reads(), QStringList{"finder front"});
    }

    void frontWindowsWithoutHosts()
    {
        WindowAutomation automation;
        const CaptureContext::Result result = finish(CaptureContext({}, &automation).openContext());
        QVERIFY(result.first.empty());
        QVERIFY(result.second.isEmpty());
    }

    void standardizedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("trailing separator") << "/a/b/"
                                            << "/a/b";
        QTest::newRow("repeated separators") << "/a//b///c"
                                             << "/a/b/c";
        QTest::newRow("leading double separator") << "//a/b"
                                                  << "/a/b";
        QTest::newRow("dot components") << "/a/./b/."
                                        << "/a/b";
        QTest::newRow("parent components") << "/a/b/../c/.."
                                           << "/a";
        QTest::newRow("parent above the root") << "/../a"
                                               << "/a";
        QTest::newRow("only parents above the root") << "/../.."
                                                     << "/";
        QTest::newRow("parents above the root, then more") << "/../../b/../c/"
                                                           << "/c";
        QTest::newRow("root") << "/"
                              << "/";
        QTest::newRow("spaces kept") << "/a b/ c /"
                                     << "/a b/ c ";
        QTest::newRow("relative to the current folder") << "here/there/" << QDir::currentPath() + "/here/there";
    }
    void standardizedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(CaptureContext::standardizedPath(path), expected);
    }
};

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
