// Memory across resume/pause pairs: the real store (on a library file in a temporary folder),
// session controller, document history and learning, over a window driver that answers at once
// after a turn of the event loop. After a warm-up it drives the pairs and prints heap in use and
// resident size before and after, and the growth per pair. A history that is capped grows
// during the first pairs and then stops; anything still growing per pair at the end is a leak.
// Run: bench_session [pairs] (default 1000); a Release build gives the figures to compare.
#include "history/DocumentHistory.h"
#include "learning/ShelfLearning.h"
#include "ports/OpenDocumentObserver.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/StoreHarness.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr int defaultPairs = 1000;
// Long enough for the capped document history to fill.
constexpr int warmUpPairs = 150;
constexpr int transitionLimitMs = 30000;

class PromptDriver : public SessionWindowDriving {
public:
    QCoro::Task<std::optional<ManagedWindow>> open(RestoreAction action) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (action.kind() == RestoreAction::Kind::document)
            co_return std::nullopt;
        ManagedWindow window;
        window.resource = action.id();
        window.host = action.kind() == RestoreAction::Kind::folder ? WindowHost::fileManager : WindowHost::chromium;
        window.identifier = action.id().toString();
        window.launch = 500;
        co_return window;
    }
    QCoro::Task<SessionWindows::Change> adjust(ManagedWindow, WindowChange) override
    {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return SessionWindows::Change::changed;
    }
};

class FixedObserver : public OpenDocumentObserver {
public:
    explicit FixedObserver(QStringList paths) : m_paths(std::move(paths)) {}
    QStringList paths() override { return m_paths; }

private:
    QStringList m_paths;
};

// Bytes handed out by malloc in every arena, the large mapped blocks included.
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

size_t residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? size_t(fields[1].toULongLong()) * size_t(::sysconf(_SC_PAGESIZE)) : 0;
}

bool waitUntilIdle(const AppStore &store)
{
    QDeadlineTimer deadline(transitionLimitMs);
    while (store.isRestoring()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    // Finished futures' watchers and other objects handed to deleteLater go now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : defaultPairs;

    StoreHarness harness;
    const QString folder = harness.dir.path() + QStringLiteral("/shelf/src");
    QDir().mkpath(folder);

    Project project = makeProject(QStringLiteral("Atlas"));
    FolderItem source;
    source.name = QStringLiteral("Src");
    source.path = folder;
    source.symbol = QStringLiteral("folder.fill");
    project.folders = {source};
    LinkItem link;
    link.title = QStringLiteral("Page");
    link.url = QStringLiteral("https://example.com/");
    link.symbol = QStringLiteral("globe");
    project.links = {link};
    DocumentItem notes;
    notes.name = QStringLiteral("notes.txt");
    notes.path = folder + QStringLiteral("/notes.txt");
    StoreHarness::write(notes.path, QByteArray("notes\n"));
    project.documents = {notes};
    project.continuity = Continuity{};
    project.continuity->learning = true;
    AppSettings settings;
    settings.observeDocumentWindows = true;
    if (!harness.writeLibrary(PersistedState{{project}, project.id, settings})) {
        std::fprintf(stderr, "could not write the library\n");
        return 1;
    }

    PromptDriver driver;
    AppStore store(harness.libraryPath(), harness.services());
    auto *session = new SessionController(&store, &driver);
    auto *history =
        new DocumentHistory(&store, std::make_shared<FixedObserver>(QStringList{notes.path}), nullptr, &store);
    const ShelfLearning::ContextReader reader = []() -> QCoro::Task<CaptureContext::Result> {
        co_return CaptureContext::Result{};
    };
    auto *learning = new ShelfLearning(&store, reader, &store);
    QObject::connect(session, &SessionController::shelfDocumentOpened, history, &DocumentHistory::recordShelfOpen);
    session->setDocumentObservation([history] { return history->observeDocuments(); });
    QObject::connect(session, &SessionController::shelfScanWanted, learning, &ShelfLearning::startScan);

    const auto runPairs = [&](int count) {
        for (int i = 0; i < count; ++i) {
            session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
            if (!waitUntilIdle(store))
                return false;
            session->pauseSelectedProject();
            if (!waitUntilIdle(store))
                return false;
        }
        return true;
    };

    if (!runPairs(warmUpPairs)) {
        std::fprintf(stderr, "a transition did not end\n");
        return 1;
    }
    const size_t heapBefore = heapInUse();
    const size_t residentBefore = residentBytes();
    if (!runPairs(pairs)) {
        std::fprintf(stderr, "a transition did not end\n");
        return 1;
    }
    const size_t heapAfter = heapInUse();
    const size_t residentAfter = residentBytes();

    std::printf("pairs: %d (after %d warm-up pairs)\n", pairs, warmUpPairs);
    std::printf("heap in use: %.1f KiB -> %.1f KiB, %+.1f bytes per pair\n", heapBefore / 1024.0, heapAfter / 1024.0,
                (double(heapAfter) - double(heapBefore)) / pairs);
    std::printf("resident: %.1f KiB -> %.1f KiB, %+.1f bytes per pair\n", residentBefore / 1024.0,
                residentAfter / 1024.0, (double(residentAfter) - double(residentBefore)) / pairs);
    std::printf("session feedback entries: %zu, store children: %lld\n", store.sessionFeedback().size(),
                qlonglong(store.children().size()));
    return 0;
}
