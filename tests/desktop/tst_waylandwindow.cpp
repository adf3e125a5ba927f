// A test's own widgets as native windows of a private Wayland session: the main() helper sets the
// session up before Qt picks its platform, so the window the test shows is the compositor's.
// Runs once per compositor (the first argument: kwin or sway).
#include "support/WaylandSession.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <cstring>
#include <optional>
#include <unistd.h>

namespace {

std::optional<WaylandSession::Window> ownWindow(WaylandSession &session, const QString &title)
{
    if (const auto windows = session.windows()) {
        for (const WaylandSession::Window &window : *windows) {
            if (window.pid == ::getpid() && window.title == title)
                return window;
        }
    }
    return std::nullopt;
}

} // namespace

class TestWaylandWindow : public QObject {
    Q_OBJECT

public:
    explicit TestWaylandWindow(WaylandSession *session) : m_session(session) {}

private:
    WaylandSession *m_session;

private Q_SLOTS:
    void widgetIsNativeWindow_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << QStringLiteral("Shelf window");
        QTest::newRow("typographic") << QStringLiteral("I’ll be right back…");
    }

    // Shown, the widget is listed by the compositor as this process's Wayland window (not an
    // XWayland one, not an offscreen stand-in); hidden, it is gone.
    void widgetIsNativeWindow()
    {
        QFETCH(QString, title);
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        QLabel label(QStringLiteral("parked"));
        label.setWindowTitle(title);
        label.resize(320, 120);
        label.show();
        std::optional<WaylandSession::Window> window;
        QVERIFY(eventually([&] { return (window = ownWindow(*m_session, title)).has_value(); }, 30000));
        QVERIFY(!window->xwayland);

        label.hide();
        QVERIFY(eventually([&] { return !ownWindow(*m_session, title); }, 30000));
    }
};

int main(int argc, char *argv[])
{
    auto compositor = WaylandSession::Compositor::kwin;
    if (argc > 1 && (std::strcmp(argv[1], "kwin") == 0 || std::strcmp(argv[1], "sway") == 0)) {
        if (std::strcmp(argv[1], "sway") == 0)
            compositor = WaylandSession::Compositor::sway;
        // QtTest takes the rest.
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    return execOnWaylandSession<TestWaylandWindow>(argc, argv, compositor, {});
}

#include "tst_waylandwindow.moc"
