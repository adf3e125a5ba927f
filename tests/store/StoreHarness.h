/*
 * Builds an AppStore over a library file in a fresh temporary folder, with fake pasteboard,
 * workspace, prompt, tab and folder ports that tests can inspect afterwards. The path helpers
 * derive the library and backup paths from the temporary folder. open() builds a store on that
 * path from services(). The static read and write helpers, and writeLibrary and readLibrary on top
 * of them, let a test seed the file before opening a store and check it afterwards through
 * LibraryFile's encoding. The free helpers build projects, take a store's persisted state and look
 * projects up by id.
 */
#pragma once
// A store on a real library file in a temporary folder, with fake ports.
#include "library/LibraryFile.h"
#include "store/AppStore.h"
#include "store/StarterProjects.h"
#include "support/FakeCaptureSources.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

struct StoreHarness {
    // The fakes live as long as the harness, and services() hands the store raw pointers to them.
    // A store from open() that is declared after the harness is destroyed first, which is how
    // every test here uses it.
    QTemporaryDir dir;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserPrompts prompts;
    FakeOpenTabs tabs;
    FakeOpenFolders folders;

    QString folder() const { return dir.path() + QStringLiteral("/Corvane"); }
    QString libraryPath() const { return folder() + QStringLiteral("/shelf.json"); }
    // The backup path is the library path plus ".backup", for example
    // <temp>/Corvane/shelf.json.backup.
    QString backup() const { return libraryPath() + QStringLiteral(".backup"); }

    AppStore::Services services()
    {
        return AppStore::Services{.pasteboard = &pasteboard,
                                  .workspace = &workspace,
                                  .prompts = &prompts,
                                  .tabs = &tabs,
                                  .folders = &folders};
    }
    // Each call builds a new store on the same path, so two calls give two stores on one library.
    // secondStoreOnOneLibrary relies on this.
    std::unique_ptr<AppStore> open() { return std::make_unique<AppStore>(libraryPath(), services()); }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        // The result of mkpath is ignored. If the folder can't be made, the open below fails and
        // write returns false.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Truncate stops a shorter payload from leaving the old file's tail behind. A short write
        // also counts as failure.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    // nullopt means the file could not be opened, which tells an absent file apart from an empty
    // one.
    static std::optional<QByteArray> read(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    bool writeLibrary(const PersistedState &state) { return write(libraryPath(), LibraryFile::encode(state)); }
    std::optional<PersistedState> readLibrary() const
    {
        const std::optional<QByteArray> bytes = read(libraryPath());
        if (!bytes)
            return std::nullopt;
        return LibraryFile::decode(*bytes);
    }
};

// Takes the store's state in the shape written to disk, so tests can compare it with readLibrary()
// or encode it to get the expected bytes.
inline PersistedState stateOf(const AppStore &store)
{
    return PersistedState{store.projects(), store.selectedProjectID(), store.settings()};
}

inline Project makeProject(const QString &name, Timestamp lastOpened = 1000, bool favourite = false,
                           const QString &subtitle = QStringLiteral("Notes"))
{
    Project project;
    project.name = name;
    project.subtitle = subtitle;
    project.symbol = QStringLiteral("folder.fill");
    project.lastOpened = lastOpened;
    project.isFavorite = favourite;
    return project;
}

// Returns a copy rather than a pointer, so the result stays valid after later edits to the store.
inline std::optional<Project> findProject(const AppStore &store, const QUuid &id)
{
    for (const Project &project : store.projects()) {
        if (project.id == id)
            return project;
    }
    return std::nullopt;
}

inline QStringList namesOf(const std::vector<Project> &projects)
{
    QStringList names;
    for (const Project &project : projects)
        names.append(project.name);
    return names;
}
