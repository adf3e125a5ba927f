// Renders the application's surfaces into PNG files, for looking at them without a desktop:
//   corvane_screenshots OUTPUT_DIR
// Run it offscreen with HOME pointing at an empty folder, so the starter projects show
// (scripts/screenshot does both).
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/RootView.h"
#include "ui/main/SidebarView.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/settings/ProjectEditorSheet.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/tray/MenuBarCompanion.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

bool save(QWidget *widget, const QString &folder, const QString &name)
{
    QCoreApplication::processEvents();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// Lets animations and layouts settle before a picture is taken.
void settle(int ms = 900)
{
    QTest::qWait(ms);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(folder);

    FakePasteboard pasteboard;
    FakeWorkspace workspace;
    FakeUserPrompts prompts;
    CorvaneApp::Environment environment;
    environment.libraryPath =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane/shelf.json");
    environment.services.pasteboard = &pasteboard;
    environment.services.workspace = &workspace;
    environment.services.prompts = &prompts;
    environment.updateFramework = std::make_unique<NoUpdateFramework>();
    environment.updateAlert = [](const QString &, const QString &) {};
    environment.exit = [](int) {};
    CorvaneApp app(std::move(environment));
    AppStore *store = app.store();
    WorkspaceWindow *window = app.windows().front();
    bool ok = QTest::qWaitForWindowExposed(window);

    // The starter projects with the first one selected.
    settle();
    ok &= save(window, folder, QStringLiteral("main-window"));

    // Another project, mid-switch, with a toast and a search typed.
    const std::vector<Project> order = store->filteredProjects();
    store->select(order.at(1).id);
    store->setIsRestoring(true);
    store->setRestoreProgress(0.6);
    store->setToast(ToastMessage{QStringLiteral("Snapshot saved"), QStringLiteral("camera.fill")});
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-switching"));
    store->setIsRestoring(false);
    store->setToast(std::nullopt);

    // A failing save shows the notice bar; a search narrows the list.
    store->setSearchText(QStringLiteral("film"));
    store->setLibraryMessage(QStringLiteral("Your latest changes are in memory. The library changed on disk. "
                                            "Save a copy of your edits before reopening it."));
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-notice"));
    store->setLibraryMessage(std::nullopt);
    store->setSearchText(QString());

    // Nothing selected.
    store->setSelectedProjectID(std::nullopt);
    settle();
    ok &= save(window, folder, QStringLiteral("main-window-empty"));
    store->select(order.at(0).id);

    // The project editor over the main window.
    window->rootView()->showProjectEditor();
    settle();
    if (QWidget *editor = window->rootView()->projectEditor()) {
        ok &= save(editor, folder, QStringLiteral("project-editor"));
        editor->close();
    }

    // The settings window, one picture per tab.
    app.openSettings();
    SettingsWindow *settings = app.settingsWindow();
    ok &= QTest::qWaitForWindowExposed(settings);
    const QStringList tabNames{QStringLiteral("general"), QStringLiteral("restore"), QStringLiteral("updates"),
                               QStringLiteral("privacy")};
    for (int index = 0; index < settings->tabs()->count() && index < tabNames.size(); ++index) {
        settings->tabs()->setCurrentIndex(index);
        settle(300);
        ok &= save(settings, folder, QStringLiteral("settings-") + tabNames[index]);
    }
    settings->close();

    // The companion's panel.
    app.showCompanionPanel();
    QWidget *panel = app.companion()->panel();
    ok &= QTest::qWaitForWindowExposed(panel);
    settle(300);
    ok &= save(panel, folder, QStringLiteral("companion-panel"));

    return ok ? 0 : 1;
}
