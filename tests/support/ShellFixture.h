#pragma once
// One running shell (the whole application object) over a library in a temporary home, with fake
// ports and a recorded exit. A test derives its own shell to add the fakes and hooks it needs.
#include "library/LibraryFile.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/IsolatedHome.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/RootView.h"
#include "ui/main/WorkspaceWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <memory>

// Replaces a whole file, making its folder first.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A whole file; empty when it cannot be read.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ShellFixture {
    IsolatedHome home;
    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserPrompts prompts;
    QList<int> exits;
    std::unique_ptr<CorvaneApp> app;

    ShellFixture() = default;
    ShellFixture(const ShellFixture &) = delete;
    ShellFixture &operator=(const ShellFixture &) = delete;
    // The application holds the fakes: it goes first.
    ~ShellFixture() { app.reset(); }

    QString url() const { return home.dataHome() + QStringLiteral("/Corvane/shelf.json"); }
    bool writeLibrary(const PersistedState &state) { return writeFile(url(), LibraryFile::encode(state)); }

    // A run over url() with the fakes and the recorded exit; a test adds its own before starting.
    CorvaneApp::Environment environment()
    {
        CorvaneApp::Environment environment;
        environment.libraryPath = url();
        environment.services.pasteboard = &pasteboard;
        environment.services.workspace = &workspace;
        environment.services.prompts = &prompts;
        environment.exit = [this](int status) { exits.append(status); };
        return environment;
    }

    AppStore *store() const { return app->store(); }
    WorkspaceWindow *window() const { return app->windows().isEmpty() ? nullptr : app->windows().front(); }
    RootView *root() const { return window()->rootView(); }

    // Another program writes a different library: every later save of ours is refused.
    bool breakSaving()
    {
        Project elsewhere;
        elsewhere.name = QStringLiteral("Elsewhere");
        elsewhere.symbol = QStringLiteral("folder.fill");
        elsewhere.lastOpened = 5;
        PersistedState other;
        other.projects = {elsewhere};
        return writeLibrary(other);
    }
};
