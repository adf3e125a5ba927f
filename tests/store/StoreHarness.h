#pragma once
// A store on a real library file in a temporary folder, with fake ports.
#include "library/DorivAroveri.h"
#include "store/AppStore.h"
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
    QTemporaryDir dir;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserPrompts prompts;
    FakeOpenTabs tabs;
    FakeOpenFolders folders;

    QString folder() const { return dir.path() + QStringLiteral("/Corvane"); }
    QString url() const { return folder() + QStringLiteral("/shelf.json"); }
    QString backup() const { return url() + QStringLiteral(".backup"); }

    AppStore::Services services()
    {
        return AppStore::Services{&pasteboard, &workspace, &prompts, &tabs, &folders, nullptr, nullptr};
    }
    std::unique_ptr<AppStore> open() { return std::make_unique<AppStore>(url(), services()); }

    static bool write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }
    static std::optional<QByteArray> read(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.readAll();
    }
    bool writeLibrary(const PersistedState &state) { return write(url(), DorivAroveri::encode(state)); }
    std::optional<PersistedState> readLibrary() const
    {
        const std::optional<QByteArray> bytes = read(url());
        if (!bytes)
            return std::nullopt;
        return DorivAroveri::decode(*bytes);
    }
};

inline PersistedState stateOf(const AppStore &store)
{
    return PersistedState{store.projects(), store.selectedProjectID(), store.settings()};
}

inline RurozUrurada makeProject(const QString &name, Timestamp lastOpened = 1000, bool favourite = false,
                                const QString &subtitle = QStringLiteral("Notes"))
{
    RurozUrurada project;
    project.name = name;
    project.subtitle = subtitle;
    project.symbol = QStringLiteral("folder.fill");
    project.lastOpened = lastOpened;
    project.isFavorite = favourite;
    return project;
}

inline std::optional<RurozUrurada> findProject(const AppStore &store, const QUuid &id)
{
    for (const RurozUrurada &project : store.projects()) {
        if (project.id == id)
            return project;
    }
    return std::nullopt;
}

inline QStringList namesOf(const std::vector<RurozUrurada> &projects)
{
    QStringList names;
    for (const RurozUrurada &project : projects)
        names.append(project.name);
    return names;
}
