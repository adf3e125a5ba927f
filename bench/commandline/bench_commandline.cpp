// How fast `corvane` verbs answer with Corvane running, and how long `show --json` of a large
// project holds the window. Needs a session bus of its own (bench/commandline/run gives one):
//
//   bench_commandline [ROUNDS] [HEAVY-LIBRARY]
//
// First a library with one 1,000-item project: the median and slowest of `list`, `show --json`
// and `add link`, each a whole command from exec to exit. Then, with HEAVY-LIBRARY copied in,
// `show --json` of its largest project while a second connection keeps calling ListProjects:
// the slowest of those calls, against the slowest while nothing else runs, is the longest the
// window was held.
#include "library/LibraryFile.h"
#include "model/ProjectRecords.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Names the one project of the first part; main passes the same string to show and to add link
// --project.
const QString bigName = QStringLiteral("Bench Shelf");

// Ends the whole process with status 1, also when called from the Probe thread; std::exit does not
// unwind the stack, so local objects such as RunningCorvane are not destroyed on this path.
[[noreturn]] void fail(const QString &why)
{
    std::fprintf(stderr, "bench_commandline: %s\n", qPrintable(why));
    std::exit(1);
}

// 250 passes each add one folder, link, command and document: 4 × 250 = 1,000 items, the figure
// the first heading prints; clips stay empty.
Project thousandItems()
{
    Project project;
    project.name = bigName;
    project.subtitle = QStringLiteral("A shelf of a thousand items");
    project.symbol = QStringLiteral("folder.fill");
    for (int i = 0; i < 250; ++i) {
        project.folders.push_back({Uuid::fresh(), QStringLiteral("Folder %1").arg(i),
                                   QStringLiteral("/home/user/work/folder-%1").arg(i), QStringLiteral("folder.fill")});
        project.links.push_back({Uuid::fresh(), QStringLiteral("Page %1").arg(i),
                                 QStringLiteral("https://example.org/page/%1?ref=shelf").arg(i), std::nullopt,
                                 QStringLiteral("globe"), false});
        CommandItem command;
        command.title = QStringLiteral("Task %1").arg(i);
        command.command = QStringLiteral("make target-%1").arg(i);
        project.commands.push_back(command);
        DocumentItem document;
        document.name = QStringLiteral("document-%1.pdf").arg(i);
        document.path = QStringLiteral("/home/user/work/docs/document-%1.pdf").arg(i);
        project.documents.push_back(document);
    }
    return project;
}

struct Figures {
    double median = 0;
    double slowest = 0;
};

// Sorts a copy; the median is the element at size/2, the upper middle for an even count: [4, 7, 9,
// 30] gives median 9 and slowest 30. It needs at least one sample, which rounds ≥ 1 in main
// ensures.
Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.back()};
}

// Runs `corvane ARGUMENTS` to its end; milliseconds from start to exit. Fails on a non-zero exit.
double timeVerb(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess verb;
    verb.setProgram(QStringLiteral(CORVANE_BINARY));
    verb.setArguments(arguments);
    QElapsedTimer clock;
    clock.start();
    verb.start();
    if (!verb.waitForFinished(60000))
        fail(QStringLiteral("corvane %1 did not end").arg(arguments.join(u' ')));
    // Read right after the process ends, so the exit check and the reading of output are not
    // counted; 12,345,678 ns gives 12.35 ms.
    const double elapsed = double(clock.nsecsElapsed()) / 1e6;
    // A crash fails as well as a non-zero code; the message carries the verb's standard error.
    if (verb.exitStatus() != QProcess::NormalExit || verb.exitCode() != 0)
        fail(QStringLiteral("corvane %1 failed: %2")
                 .arg(arguments.join(u' '), QString::fromUtf8(verb.readAllStandardError())));
    if (output)
        *output = verb.readAllStandardOutput();
    return elapsed;
}

// The running copy, started on this bus with the library in place; ended when this goes.
class RunningCorvane {
public:
    // Polls every 50 ms until the bus name is registered, failing after 120 s or as soon as the
    // process stops running, so a crash at start is reported within one poll.
    RunningCorvane()
    {
        m_app.setProgram(QStringLiteral(CORVANE_BINARY));
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.setStandardOutputFile(QProcess::nullDevice());
        m_app.start();
        if (!m_app.waitForStarted())
            fail(QStringLiteral("Corvane did not start"));
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        QElapsedTimer clock;
        clock.start();
        while (!bus->isServiceRegistered(QStringLiteral("app.corvane.Corvane")).value()) {
            if (clock.elapsed() > 120000 || m_app.state() != QProcess::Running)
                fail(QStringLiteral("Corvane did not come up on the bus"));
            QThread::msleep(50);
        }
        // Answers once its library is read.
        timeVerb({QStringLiteral("list")});
    }
    // terminate, up to 30 s of grace, then kill; the last wait reaps the process either way. The
    // first copy in main ends with its block, before the library file is replaced.
    ~RunningCorvane()
    {
        m_app.terminate();
        if (!m_app.waitForFinished(30000))
            m_app.kill();
        m_app.waitForFinished();
    }

private:
    QProcess m_app;
};

// Calls ListProjects over a connection of its own as fast as answers come; the slowest answer.
class Probe : public QThread {
public:
    // Written by the caller's thread while run reads it, hence atomic; slowest and calls are read
    // only after wait() returns.
    std::atomic<bool> stop = false;
    double slowest = 0;
    int calls = 0;

protected:
    void run() override
    {
        // A named connection of its own, so its calls do not queue with the main thread's; the
        // name is released at the end of run, and slowestAnswerDuring waits for each Probe, so two
        // never hold it at once.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
        const QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("app.corvane.Corvane"), QStringLiteral("/app/corvane/Corvane"),
            QStringLiteral("app.corvane.Corvane"), QStringLiteral("ListProjects"));
        while (!stop) {
            QElapsedTimer clock;
            clock.start();
            const QDBusMessage reply = bus.call(call, QDBus::Block, 60000);
            if (reply.type() == QDBusMessage::ErrorMessage)
                fail(QStringLiteral("ListProjects failed: ") + reply.errorMessage());
            slowest = std::max(slowest, double(clock.nsecsElapsed()) / 1e6);
            ++calls;
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("probe"));
    }
};

// The slowest ListProjects answer while body runs.
double slowestAnswerDuring(const std::function<void()> &body)
{
    // The probe runs from before body until after it returns, and wait() lets the call in flight
    // finish and be counted; if no call completes before stop is seen, the result is 0.
    Probe probe;
    probe.start();
    body();
    probe.stop = true;
    probe.wait();
    return probe.slowest;
}

// Counts folders, links, commands, clips and documents per project and returns, without braces,
// the id of the largest. most starts at −1 so even an empty project beats none; ties keep the
// earlier project. The id is copied out before loaded, which owns the projects, is destroyed.
QString largestProject(const QString &libraryPath)
{
    LibraryFile file(libraryPath);
    const LibraryFile::LoadResult loaded = file.load();
    if (!loaded.state)
        fail(QStringLiteral("the heavy library could not be read"));
    const Project *largest = nullptr;
    qsizetype most = -1;
    for (const Project &project : loaded.state->projects) {
        const qsizetype items = qsizetype(project.folders.size() + project.links.size() + project.commands.size() +
                                          project.clips.size() + project.documents.size());
        if (items > most) {
            most = items;
            largest = &project;
        }
    }
    if (!largest)
        fail(QStringLiteral("the heavy library has no project"));
    return largest->id.toString(QUuid::WithoutBraces);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // toInt gives 0 for text it cannot read, which is raised to 1: '5' gives 5 rounds, 'x' gives
    // 1; no argument gives 21.
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 21;
    const QString heavy = argc > 2 ? QFile::decodeName(argv[2]) : QString();
    if (!QDBusConnection::sessionBus().isConnected())
        fail(QStringLiteral("no session bus; run through bench/commandline/run"));
    if (QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("app.corvane.Corvane")))
        fail(QStringLiteral("a Corvane already runs on this bus"));

    // Set in this process before any QProcess starts, so Corvane and every verb inherit the
    // throwaway home; the runtime folder is made owner-only, as the XDG base directory rules ask.
    QTemporaryDir home;
    if (!home.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString root = home.path();
    for (const char *folder : {"/data", "/config", "/cache", "/state", "/runtime"})
        QDir().mkpath(root + QLatin1String(folder));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", QFile::encodeName(root));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    const QString library = root + QStringLiteral("/data/Corvane/shelf.json");

    {
        // The block ends writer before RunningCorvane starts on the same file.
        PersistedState state;
        state.projects.push_back(thousandItems());
        state.selectedProjectID = state.projects.front().id;
        LibraryFile writer(library);
        writer.load();
        writer.save(state);
    }
    {
        RunningCorvane corvane;
        std::vector<double> list, show, add;
        QByteArray shown;
        // Each add gets a URL ending in the round number, so no two rounds add the same link.
        for (int round = 0; round < rounds; ++round) {
            list.push_back(timeVerb({QStringLiteral("list")}));
            show.push_back(timeVerb({QStringLiteral("show"), bigName, QStringLiteral("--json")}, &shown));
            add.push_back(timeVerb({QStringLiteral("add"), QStringLiteral("link"),
                                    QStringLiteral("https://example.net/added/%1").arg(round),
                                    QStringLiteral("--project"), bigName}));
        }
        // Every show overwrites shown, so only the last round's output is checked.
        if (!QJsonDocument::fromJson(shown).isObject())
            fail(QStringLiteral("show --json did not print one object"));
        std::printf("verbs, 1,000-item project, %d rounds (exec to exit, ms):\n", rounds);
        for (const auto &[name, samples] :
             {std::pair{"list", &list}, std::pair{"show --json", &show}, std::pair{"add link", &add}}) {
            const Figures f = figures(*samples);
            std::printf("  %-12s median %7.1f   slowest %7.1f\n", name, f.median, f.slowest);
        }
    }

    if (heavy.isEmpty())
        return 0;
    // QFile::copy does not overwrite, so the first library is removed first; its Corvane already
    // ended with the block above.
    QFile::remove(library);
    if (!QFile::copy(heavy, library))
        fail(QStringLiteral("could not copy %1").arg(heavy));
    const QString largest = largestProject(library);
    RunningCorvane corvane;
    const qint64 bytes = QFileInfo(library).size();
    double idle = 0;
    double during = 0;
    qint64 printed = 0;
    // max(3, rounds / 3) passes: 21 rounds give 7, 5 give 3. Each pass probes a 400 ms sleep as
    // the baseline and then one show --json; both figures keep their maximum over all passes.
    for (int round = 0; round < std::max(3, rounds / 3); ++round) {
        idle = std::max(idle, slowestAnswerDuring([] { QThread::msleep(400); }));
        during = std::max(during, slowestAnswerDuring([&] {
                              QByteArray out;
                              timeVerb({QStringLiteral("show"), largest, QStringLiteral("--json")}, &out);
                              printed = out.size();
                          }));
    }
    std::printf("show --json of the largest project of a %.1f MB library (%lld bytes out):\n", bytes / 1e6,
                qlonglong(printed));
    std::printf("  slowest ListProjects answer: %.1f ms while idle, %.1f ms during show --json\n", idle, during);
    return 0;
}
