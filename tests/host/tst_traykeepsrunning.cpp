// Closing the last main window on a private X server whose panel has a real system tray (trayer):
// the application stays, its icon embedded in the tray, says so once in a balloon by the icon, and
// the icon's menu brings a window back and quits.
#include "store/AppStore.h"
#include "support/DesktopTestMain.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/tray/TrayCompanion.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The balloon Qt shows beside an icon in an XEmbed tray, while it shows.
QWidget *balloon()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qstrcmp(widget->metaObject()->className(), "QBalloonTip") == 0 && widget->isVisible())
            return widget;
    }
    return nullptr;
}

QString balloonText(QWidget *tip)
{
    QStringList texts;
    for (const QLabel *label : tip->findChildren<QLabel *>())
        texts.append(label->text());
    return texts.join(u'\n');
}

} // namespace

class TestTrayKeepsRunning : public QObject {
    Q_OBJECT
public:
    explicit TestTrayKeepsRunning(PrivateDesktop *desktop) : m_desktop(desktop) {}

private slots:
    void initTestCase()
    {
        // A panel with a system tray at the top of the screen.
        m_desktop->spawn({QStringLiteral("trayer"), QStringLiteral("--edge"), QStringLiteral("top"),
                          QStringLiteral("--align"), QStringLiteral("right"), QStringLiteral("--widthtype"),
                          QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                          QStringLiteral("--SetDockType"), QStringLiteral("true")});
        QVERIFY2(eventually([] { return QSystemTrayIcon::isSystemTrayAvailable(); }), "no system tray came up");
    }

    void closingIntoTheTray()
    {
        QTemporaryDir folder;
        FakePasteboard pasteboard;
        FakeWorkspace workspace;
        FakeUserPrompts prompts;
        QList<int> exits;
        CorvaneApp::Environment environment;
        environment.libraryPath = folder.filePath(QStringLiteral("shelf.json"));
        environment.services.pasteboard = &pasteboard;
        environment.services.workspace = &workspace;
        environment.services.prompts = &prompts;
        environment.exit = [&exits](int status) { exits.append(status); };
        // The tray as the desktop offers it: nothing about it is injected.
        auto app = std::make_unique<CorvaneApp>(std::move(environment));
        QVERIFY(QTest::qWaitForWindowExposed(app->windows().value(0)));
        QVERIFY2(eventually([&] {
                     QSystemTrayIcon *icon = app->companion()->trayIcon();
                     return icon && icon->isVisible() && icon->geometry().isValid();
                 }),
                 "the icon was not embedded in the tray");
        QCOMPARE(app->companion()->trayIcon()->contextMenu(), app->companion()->trayMenu());

        app->windows().value(0)->close();
        QVERIFY(app->windows().isEmpty());
        QVERIFY(!app->isTerminating());
        QVERIFY(exits.isEmpty());
        QVERIFY2(eventually([] { return balloon() != nullptr; }, 5000), "no balloon by the tray icon");
        QVERIFY2(balloonText(balloon()).contains(QStringLiteral("Corvane keeps running in the system tray.")),
                 qPrintable(balloonText(balloon())));
        balloon()->close();
        QVERIFY(eventually([] { return balloon() == nullptr; }, 5000));

        // The icon's menu brings a window back; closing it again says nothing new.
        const QList<QAction *> actions = app->companion()->trayMenu()->actions();
        actions.constFirst()->trigger();
        QCOMPARE(app->windows().size(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(app->windows().value(0)));
        app->windows().value(0)->close();
        QVERIFY(app->windows().isEmpty());
        QTest::qWait(1000); // time for a second balloon that must not come
        QVERIFY(!balloon());

        // And it quits.
        actions.constLast()->trigger();
        QVERIFY(app->isTerminating());
        QVERIFY(eventually([&] { return exits == QList<int>{0}; }));
        app.reset();
    }

private:
    PrivateDesktop *m_desktop;
};

int main(int argc, char *argv[])
{
    return execOnPrivateDesktop<TestTrayKeepsRunning>(argc, argv, {"trayer"});
}

#include "tst_traykeepsrunning.moc"
