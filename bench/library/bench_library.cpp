// Times the library with a heavy shelf (about 92 MB): the main thread's part of a save, the
// background writer's, loading, and simdjson reading the same file as the yardstick for the
// load. Run by hand in a Release build; prints medians in milliseconds.
#include "base/Errors.h"
#include "library/LibraryFile.h"
#include "model/JsonWriter.h"
#include "store/AppStore.h"

#include <simdjson.h>

#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// Nine runs, so each median is the 5th fastest.
constexpr int runs = 9;

// One of 100 heavy projects: 30 links, 30 folders, 20 clips, 30 suggestions, 1,000 sightings and
// 120 visits of 32 documents, 3,840 document references.
Project heavyProject(int index)
{
    const QString base = QStringLiteral("/home/user/projects/project-%1").arg(index);
    Project project;
    project.name = QStringLiteral("Project %1").arg(index);
    project.subtitle = QStringLiteral("A project with a full shelf");
    project.symbol = QStringLiteral("folder.fill");
    // index % 6 cycles over the first six entries of allCases.
    project.accent = AccentColors::allCases().at(index % 6);
    project.focusNote = QStringLiteral("Where I left off in project %1.").arg(index);
    for (int i = 0; i < 30; ++i) {
        project.links.push_back({Uuid::fresh(), QStringLiteral("Page %1").arg(i),
                                 QStringLiteral("https://example.org/%1/page/%2?ref=shelf").arg(index).arg(i),
                                 QStringLiteral("Google Chrome"), QStringLiteral("globe"),
                                 i % 3 == 0 ? std::optional(false) : std::nullopt});
        project.folders.push_back({Uuid::fresh(), QStringLiteral("Folder %1").arg(i),
                                   base + QStringLiteral("/folder-%1").arg(i), QStringLiteral("folder.fill")});
    }
    for (int i = 0; i < 20; ++i)
        project.clips.push_back({Uuid::fresh(),
                                 QStringLiteral("clipboard text number %1 of project %2").arg(i).arg(index),
                                 700000000.0 + i * 61.5});

    Continuity continuity;
    continuity.learning = true;
    for (int i = 0; i < 30; ++i) {
        continuity.suggestions.push_back({Suggestion::Kind::tab,
                                          QStringLiteral("https://example.net/%1/suggested/%2").arg(index).arg(i),
                                          QStringLiteral("Suggested %1").arg(i), QStringLiteral("Safari"),
                                          QStringLiteral("Open while this project was active")});
    }
    // index * 100000 + i keeps the hashed numbers of different projects apart (project 3, item 7
    // hashes 300007); each hash is written in hex, left-padded with '0' to 64 characters.
    for (int i = 0; i < 1000; ++i)
        continuity.sightings.emplace(QStringLiteral("%1").arg(qHash(index * 100000 + i), 64, 16, QLatin1Char('0')),
                                     700000000.0 + i * 13.25);
    project.continuity = continuity;

    std::vector<DocumentVisit> history;
    for (int v = 0; v < 120; ++v) {
        // Unlike the history bench, every visit lists the same 32 documents, and the visits are 45
        // apart.
        DocumentVisit visit{Uuid::fresh(), 710000000.0 + v * 45.0, DocumentVisit::Source::windows, {}};
        for (int d = 0; d < 32; ++d)
            visit.documents.push_back(
                {QStringLiteral("document-%1.pdf").arg(d), base + QStringLiteral("/docs/document-%1.pdf").arg(d)});
        history.push_back(visit);
    }
    project.documentHistory = history;
    return project;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// body gets the run number; every caller here ignores it.
double timeRuns(const std::function<void(int)> &body)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        body(run);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}


// simdjson's DOM parser reading the same file: the yardstick for the load.
double simdjsonReadParse(const QString &path)
{
    const std::string native = QFile::encodeName(path).toStdString();
    return timeRuns([&](int) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.load(native).get(root) != simdjson::SUCCESS || !root.is_object()) {
            std::fprintf(stderr, "simdjson could not parse %s\n", native.c_str());
            std::exit(1);
        }
    });
}

// What a one-field save cannot do without: encode the changed project, write the file, sync it.
double encodeOneWriteAndSync(const Project &project, const QByteArray &bytes, const QString &folder)
{
    // Each run encodes only the given project and discards the fragment, then writes the whole
    // library's bytes to reference.json, truncating it, and fsyncs before closing; main divides
    // the background save by this figure.
    const QByteArray target = QFile::encodeName(folder + QStringLiteral("/reference.json"));
    return timeRuns([&](int) {
        JsonWriter out = JsonWriter::fragment(2);
        Json::write(out, project);
        (void)out.takeFragment();
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0) {
            std::perror("reference write");
            std::exit(1);
        }
        ::close(fd);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.path() + QStringLiteral("/Corvane/shelf.json");

    // 100 heavy projects, the first one selected.
    PersistedState state;
    for (int i = 0; i < 100; ++i)
        state.projects.push_back(heavyProject(i));
    state.selectedProjectID = state.projects.front().id;

    // --write PATH: only leave the heavy library there, for the start-up bench.
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        // With --write PATH the library is saved there and nothing is timed; any std::exception
        // gives exit status 1.
        try {
            LibraryFile writer(QString::fromLocal8Bit(argv[2]));
            writer.load();
            writer.save(state);
            return 0;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "failed: %s\n", error.what());
            return 1;
        }
    }

    try {
        {
            // Only one open library at a time: it holds the lock while open.
            LibraryFile writer(path);
            writer.load();
            writer.save(state);
        }
        // Encoded once outside the timing: the input for decode and the payload the reference
        // write puts on disk; the heading prints the file's size in bytes and this encoding's in
        // MB of 10^6 bytes.
        const QByteArray bytes = LibraryFile::encode(state);
        std::printf("library file: %lld bytes (%.1f MB)\n", qint64(QFileInfo(path).size()), bytes.size() / 1e6);

        const double encode = timeRuns([&](int) { (void)LibraryFile::encode(state); });
        const double decode = timeRuns([&](int) { (void)LibraryFile::decode(bytes); });
        // Each run opens its own LibraryFile and lets it go at the end of the lambda, so the lock
        // is released before the next run and before the store opens the file.
        const double load = timeRuns([&](int) {
            LibraryFile library(path);
            (void)library.load();
        });
        const double simdjson = simdjsonReadParse(path);
        const double reference = encodeOneWriteAndSync(state.projects.front(), bytes, dir.path());

        // The store as the application runs it: a one-field edit, the save the delay starts
        // (its main-thread part), and the background writer finishing it.
        AppStore store(path, AppStore::Services{});
        // A library the store could not open ends the bench with its message, or an empty one if
        // none is set.
        if (store.libraryUnavailable()) {
            std::fprintf(stderr, "failed: %s\n", qPrintable(store.libraryMessage().value_or(QString())));
            return 1;
        }
        const QUuid edited = store.projects().front().id;
        // edits is raised each time the inner lambda is made, so every edit writes a new note: the
        // warm-up writes edit 1, the timed runs edit 2 to edit 10, and none is a no-op.
        int edits = 0;
        const auto edit = [&] {
            store.updateProject(edited, [n = ++edits](Project &project) {
                project.focusNote = QStringLiteral("edit %1").arg(n);
            });
        };
        // The first save after a load encodes every project once.
        edit();
        // A failed flush ends the bench with status 1 before any sample is taken.
        if (!store.flush())
            return 1;

        std::vector<double> editSamples, mainSamples, totalSamples, unchangedSamples;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            // One timer: the edit alone, then a restart for the main-thread part of the save, then
            // on without restarting through flush, so each total includes its main-thread part.
            timer.start();
            edit();
            editSamples.push_back(double(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            store.saveInBackground();
            mainSamples.push_back(double(timer.nsecsElapsed()) / 1e6);
            // flush() waits for the background save and then finds nothing left to write.
            if (!store.flush())
                return 1;
            totalSamples.push_back(double(timer.nsecsElapsed()) / 1e6);

            // An edit that changes nothing still schedules a save.
            store.updateProject(edited, [](Project &) {});
            // Only the main-thread call is timed for the unchanged save.
            timer.restart();
            store.saveInBackground();
            unchangedSamples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }

        std::printf("median of %d runs, milliseconds:\n", runs);
        std::printf("  encode (whole library)            %8.1f\n", encode);
        std::printf("  decode                            %8.1f\n", decode);
        std::printf("  encode one project + write + fsync %7.1f\n", reference);
        std::printf("  one-field edit (main thread)      %8.2f\n", median(editSamples));
        std::printf("main-thread save (one-field edit): %.1f ms\n", median(mainSamples));
        std::printf("background save (one-field edit): %.0f ms\n", median(totalSamples));
        // Background save over the reference: 180 ms against 120 ms prints 1.50.
        std::printf("background save / (encode one + write + fsync): %.2f\n", median(totalSamples) / reference);
        std::printf("unchanged save (main thread): %.1f ms\n", median(unchangedSamples));
        std::printf("load: %.0f ms\n", load);
        std::printf("simdjson read+parse: %.0f ms\n", simdjson);
        // Load over simdjson's read and parse of the same file, e.g. 600 ms against 150 ms prints
        // 4.00.
        std::printf("load / simdjson: %.2f\n", load / simdjson);
    } catch (const UserFacingError &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
