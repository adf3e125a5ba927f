// The host adapters reach windows only through the window-system port: over a scripted window
// system whose ids are not X11 numbers (as a Wayland backend's are not), an open finds the
// program's new window and an adjust tells the program's windows from others and moves them.
#include "platform/linux/FileManagerAdapter.h"

#include <QTest>
#include <map>

Q_DECLARE_METATYPE(WindowChange)
Q_DECLARE_METATYPE(SessionWindows::Change)

namespace {

constexpr auto ownWindow = "{6f1c2d3e-0000-4000-8000-000000000001}";
constexpr auto otherWindow = "{6f1c2d3e-0000-4000-8000-000000000002}";

// Windows told by class alone (no pid), each shown or minimised, and every request logged.
class ScriptedDesktop final : public DesktopWindows {
public:
    struct Shown {
        QString className;
        bool minimised = false;
    };
    std::map<QString, Shown> windows;
    QList<QString> order;
    QStringList requests;

    void show(const QString &id, const QString &className)
    {
        windows[id] = Shown{className};
        order.append(id);
    }

    bool isAvailable() const override { return true; }
    Snapshot snapshot() const override
    {
        Snapshot answer;
        for (const QString &id : order) {
            const Shown &window = windows.at(id);
            answer.windows.append({.id = id,
                                   .windowClass = {window.className.toLower(), window.className},
                                   .minimised = window.minimised});
        }
        return answer;
    }
    bool minimise(const WindowId &window) override
    {
        requests.append(QStringLiteral("minimise ") + window);
        windows.at(window).minimised = true;
        return true;
    }
    bool restoreQuietly(const WindowId &window) override
    {
        requests.append(QStringLiteral("restore ") + window);
        windows.at(window).minimised = false;
        return true;
    }
    bool activate(const WindowId &window) override
    {
        requests.append(QStringLiteral("activate ") + window);
        windows.at(window).minimised = false;
        return true;
    }
};

HostProgram fileManager()
{
    HostProgram program = *HostPrograms::known(QStringLiteral("pcmanfm"));
    program.executable = QStringLiteral("/usr/bin/pcmanfm");
    return program;
}

} // namespace

class TestHostRouting : public QObject {
    Q_OBJECT

private slots:
    void openFindsTheProgramsNewWindow_data()
    {
        // The classes of the windows the launch shows, "{new-1}", "{new-2}"… in that order.
        QTest::addColumn<QStringList>("appearing");
        QTest::addColumn<QString>("expected"); // "": no window found
        QTest::newRow("the program's window") << QStringList{"Pcmanfm"} << "{new-1}";
        // Another item of the same resume may show its window first.
        QTest::newRow("another program's window first") << QStringList{"XTerm", "Pcmanfm"} << "{new-2}";
        QTest::newRow("only another program's window") << QStringList{"XTerm"} << QString();
    }
    void openFindsTheProgramsNewWindow()
    {
        QFETCH(QStringList, appearing);
        QFETCH(QString, expected);

        ScriptedDesktop desktop;
        desktop.show(QStringLiteral("{already-there}"), QStringLiteral("Pcmanfm"));
        QStringList launched;
        const ProgramLauncher launcher = [&](const QString &program, const QStringList &arguments) -> qint64 {
            launched = QStringList{program} + arguments;
            for (qsizetype i = 0; i < appearing.size(); ++i)
                desktop.show(QStringLiteral("{new-%1}").arg(i + 1), appearing.at(i));
            return 4242;
        };
        FileManagerAdapter adapter(&desktop, fileManager(), launcher);
        adapter.setWindowWait(std::chrono::milliseconds(0));

        OpenedWindow opened;
        std::optional<QString> failure;
        try {
            opened = adapter.open({QStringLiteral("/tmp")});
        } catch (const HostFailure &error) {
            failure = error.detail();
        }
        QCOMPARE(launched, (QStringList{"/usr/bin/pcmanfm", "--new-win", "/tmp"}));
        if (expected.isEmpty()) {
            QCOMPARE(failure, std::optional<QString>("No new window of pcmanfm appeared."));
            return;
        }
        QVERIFY(!failure);
        QCOMPARE(opened, OpenedWindow(WindowIdentity{expected, {}}));
    }

    void adjustMovesOnlyTheProgramsWindows_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<WindowChange>("change");
        QTest::addColumn<SessionWindows::Change>("expected");
        QTest::addColumn<QStringList>("requests");

        using C = SessionWindows::Change;
        QTest::newRow("park") << ownWindow << false << WindowChange::park << C::changed
                              << QStringList{QStringLiteral("minimise ") + ownWindow};
        QTest::newRow("park a parked window")
            << ownWindow << true << WindowChange::park << C::untouched << QStringList();
        QTest::newRow("focus") << ownWindow << true << WindowChange::focus << C::changed
                               << QStringList{QStringLiteral("activate ") + ownWindow};
        QTest::newRow("inspect") << ownWindow << false << WindowChange::inspect << C::untouched << QStringList();
        // Window systems reuse ids: a window of another program under the id is not ours.
        QTest::newRow("another program's window")
            << otherWindow << false << WindowChange::park << C::missing << QStringList();
        QTest::newRow("a window that closed")
            << "{gone}" << false << WindowChange::focus << C::missing << QStringList();
        QTest::newRow("no window") << "" << false << WindowChange::inspect << C::missing << QStringList();
    }
    void adjustMovesOnlyTheProgramsWindows()
    {
        QFETCH(QString, window);
        QFETCH(bool, minimised);
        QFETCH(WindowChange, change);

        ScriptedDesktop desktop;
        desktop.show(ownWindow, QStringLiteral("Pcmanfm"));
        desktop.show(otherWindow, QStringLiteral("XTerm"));
        desktop.windows.at(ownWindow).minimised = minimised;
        FileManagerAdapter adapter(&desktop, fileManager(), [](const QString &, const QStringList &) -> qint64 {
            throw FileError(QStringLiteral("nothing is started here"));
        });
        QTEST(adapter.adjust(AdjustRequest{window, change, {}, {}}), "expected");
        QTEST(desktop.requests, "requests");
        // The window system is the only place the owner could come from, and it does not say.
        QVERIFY(!adapter.windowOwner(window));
    }
};

QTEST_GUILESS_MAIN(TestHostRouting)
#include "tst_hostrouting.moc"
