/*
 * Loads the reader windows from a shared module only when they are first needed, then passes every
 * reader call on to the host that module makes. moduleFactory builds a Factory that tries each
 * path in turn. load calls that factory at most once. Each forwarding method acts as if nothing
 * were showing while no host exists, and only show turns a missing host into a user-facing error.
 */
#include "ui/main/LazySpotReaders.h"

#include "base/Errors.h"
#include "store/AppStore.h"
#include "ui/UiLogging.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {
using Create = SpotReaderHost *(*)(AppStore *, QObject *);
// The file name that defaultModulePaths joins to each of its folders.
constexpr char moduleName[] = "corvane-readers.so";
} // namespace

QStringList LazySpotReaders::defaultModulePaths()
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    return {programFolder + QLatin1Char('/') + QLatin1String(moduleName),
            programFolder + QStringLiteral("/../" CORVANE_INSTALL_LIBDIR "/corvane/") + QLatin1String(moduleName),
            QStringLiteral(CORVANE_READERS_BUILD_PATH)};
}

LazySpotReaders::Factory LazySpotReaders::moduleFactory(QStringList paths)
{
    // The paths are moved into the lambda, so the factory keeps its own list after this call
    // returns.
    return [paths = std::move(paths)](AppStore *store, QObject *parent) -> SpotReaderHost * {
        for (const QString &path : paths) {
            // Never unloaded: the windows it makes run its code until the program ends.
            QLibrary module(path);
            // A path that does not load is skipped. A module that loads but lacks the entry point
            // is logged, and the next path is tried.
            if (!module.load())
                continue;
            if (auto create = reinterpret_cast<Create>(module.resolve("corvane_create_spot_readers")))
                return create(store, parent);
            qCWarning(lcUi) << "the reader module has no entry point:" << path;
        }
        qCWarning(lcUi) << "no reader module loaded from" << paths;
        return nullptr;
    };
}

LazySpotReaders::LazySpotReaders(AppStore *store, Factory factory, QObject *parent)
    : QObject(parent), m_store(store), m_factory(std::move(factory))
{
}

SpotReaderHost *LazySpotReaders::load()
{
    // m_tried is set before the factory runs, so a factory that answers null is not called again;
    // later calls return the same null.
    if (!m_tried && m_factory) {
        m_tried = true;
        m_host = m_factory(m_store, this);
    }
    return m_host;
}

QCoro::Task<> LazySpotReaders::show(DocumentItem document, QUuid projectID)
{
    SpotReaderHost *host = load();
    if (!host)
        throw UserFacingError(QStringLiteral("Couldn’t open the reader window: its module is not installed."));
    co_await host->show(std::move(document), projectID);
}

bool LazySpotReaders::isShowing(QUuid projectID, QUuid documentID) const
{
    // With no host, nothing can be showing, so this answers false without loading the module.
    return m_host && m_host->isShowing(projectID, documentID);
}

void LazySpotReaders::close(std::optional<QUuid> projectID, std::optional<QSet<QUuid>> documentIDs)
{
    if (m_host)
        m_host->close(projectID, std::move(documentIDs));
}

void LazySpotReaders::park(QUuid projectID)
{
    if (m_host)
        m_host->park(projectID);
}

QStringList LazySpotReaders::visiblePaths(QUuid projectID) const
{
    return m_host ? m_host->visiblePaths(projectID) : QStringList();
}
