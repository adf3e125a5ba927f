// How prompts, alerts and sheets are put on screen: the window a prompt without a parent belongs to
// (the quick panel, a main window on screen, or a main window brought back), the dialog hints every
// prompt gets, and where it sits over its window.
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "store/StoreHarness.h"
#include "support/RecordingDriver.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/quickpanel/QuickPanelWindows.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

namespace {

constexpr int waitLimit = 5000;

enum class MainWindow { onScreen, minimised, hidden };
enum class PromptKind { messageBoxOfNoWindow, messageBoxOfAView, sheetOfAView, fileDialogOfNoWindow };

// Whether the platform has given its own word on a window's state since the filter was set: it comes
// after the request, as an event of the window system.
class StateAnswer : public QObject {
public:
    explicit StateAnswer(QWindow *window) { window->installEventFilter(this); }
    bool answered = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::WindowStateChange && event->spontaneous())
            answered = true;
        return false;
    }
};

// A main window small enough for the offscreen screen (800×600), away from its centre, so that
// "centred over the window" and "centred on the screen" differ.
std::unique_ptr<WorkspaceWindow> mainWindow(MainWindow state, const QRect &geometry = QRect(40, 30, 460, 380))
{
    auto window = std::make_unique<WorkspaceWindow>();
    window->setMinimumSize(0, 0);
    window->setGeometry(geometry);
    if (state == MainWindow::hidden)
        return window;
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    if (state == MainWindow::minimised) {
        // The platform's answer to the request arrives later; a test must not race it.
        StateAnswer answer(window->windowHandle());
        window->showMinimized();
        if (!QTest::qWaitFor([&answer] { return answer.answered; }, waitLimit))
            return nullptr;
    }
    return window;
}

bool onScreen(const QWidget *window)
{
    return window->isVisible() && !window->isMinimized();
}

} // namespace

Q_DECLARE_METATYPE(MainWindow)
Q_DECLARE_METATYPE(PromptKind)

class TestPromptWindows : public QObject {
    Q_OBJECT

private slots:
    void ownerOfAPromptWithoutParent_data()
    {
        QTest::addColumn<QList<MainWindow>>("mainWindows");
        QTest::addColumn<bool>("panelShown");
        QTest::addColumn<int>("expected"); // index of the main window; -1 the panel, -2 none

        QTest::newRow("nothing open") << QList<MainWindow>{} << false << -2;
        QTest::newRow("main window on screen") << QList<MainWindow>{MainWindow::onScreen} << false << 0;
        QTest::newRow("quick panel over the main window") << QList<MainWindow>{MainWindow::onScreen} << true << -1;
        QTest::newRow("minimised main window comes back") << QList<MainWindow>{MainWindow::minimised} << false << 0;
        QTest::newRow("hidden main window comes back") << QList<MainWindow>{MainWindow::hidden} << false << 0;
        QTest::newRow("the main window on screen, not a hidden one")
            << QList<MainWindow>{MainWindow::hidden, MainWindow::onScreen} << false << 1;
        QTest::newRow("the main window on screen, not a minimised one")
            << QList<MainWindow>{MainWindow::minimised, MainWindow::onScreen} << false << 1;
        QTest::newRow("quick panel while the main window is hidden")
            << QList<MainWindow>{MainWindow::hidden} << true << -1;
        QTest::newRow("quick panel with no main window") << QList<MainWindow>{} << true << -1;
    }

    void ownerOfAPromptWithoutParent()
    {
        QFETCH(QList<MainWindow>, mainWindows);
        QFETCH(bool, panelShown);
        QFETCH(int, expected);

        std::vector<std::unique_ptr<WorkspaceWindow>> windows;
        for (MainWindow state : mainWindows) {
            windows.push_back(mainWindow(state));
            QVERIFY(windows.back());
        }
        StoreHarness harness;
        Project project;
        project.name = QStringLiteral("Atlas");
        QVERIFY(harness.writeLibrary(PersistedState{{project}, project.id, AppSettings{}}));
        std::unique_ptr<AppStore> store = harness.open();
        RecordingDriver driver;
        auto *session = new SessionController(store.get(), &driver);
        QuickPanelWindows panel(store.get(), session, {});
        if (panelShown) {
            panel.showReturn(project.id);
            QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
        }

        QWidget *owner = PromptWindows::owner();
        if (expected == -2) {
            QCOMPARE(owner, nullptr);
            return;
        }
        QWidget *wanted = expected == -1 ? panel.window() : windows[size_t(expected)].get();
        QCOMPARE(owner, wanted);
        // A prompt is shown with its window, so the window is on screen; the others stay as they were.
        QVERIFY(onScreen(owner));
        for (size_t i = 0; i < windows.size(); ++i) {
            if (windows[i].get() != owner)
                QCOMPARE(onScreen(windows[i].get()), mainWindows[qsizetype(i)] == MainWindow::onScreen);
        }
    }

    void promptIsADialogCentredOverItsWindow_data()
    {
        QTest::addColumn<PromptKind>("kind");
        QTest::newRow("message box of no window") << PromptKind::messageBoxOfNoWindow;
        QTest::newRow("message box of a view") << PromptKind::messageBoxOfAView;
        QTest::newRow("sheet of a view") << PromptKind::sheetOfAView;
        QTest::newRow("file dialog of no window") << PromptKind::fileDialogOfNoWindow;
    }

    void promptIsADialogCentredOverItsWindow()
    {
        QFETCH(PromptKind, kind);
        // Away from the screen's centre and large enough for every prompt to fit over it.
        std::unique_ptr<WorkspaceWindow> window = mainWindow(MainWindow::onScreen, QRect(10, 10, 700, 540));
        QVERIFY(window);
        auto *view = new QWidget;
        window->setCentralWidget(view);

        QWidget *prompt = nullptr;
        switch (kind) {
        case PromptKind::messageBoxOfNoWindow:
            prompt = new QMessageBox(QMessageBox::Question, QStringLiteral("Run Notes?"), QStringLiteral("make notes"));
            break;
        case PromptKind::messageBoxOfAView:
            prompt = new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete this project?"), QString(),
                                     QMessageBox::Cancel, view);
            break;
        case PromptKind::sheetOfAView: {
            auto *sheet = new QDialog(view);
            auto *layout = new QVBoxLayout(sheet);
            auto *content = new QWidget;
            content->setFixedSize(320, 200);
            layout->addWidget(content);
            prompt = sheet;
            break;
        }
        case PromptKind::fileDialogOfNoWindow:
            prompt = new QFileDialog(nullptr, QStringLiteral("Choose a Folder"), QDir::homePath());
            static_cast<QFileDialog *>(prompt)->setOption(QFileDialog::DontUseNativeDialog);
            prompt->resize(520, 380);
            break;
        }
        std::unique_ptr<QWidget> owned(prompt->parentWidget() ? nullptr : prompt);
        PromptWindows::attach(prompt);
        prompt->show();
        QVERIFY(QTest::qWaitForWindowExposed(prompt));

        const Qt::WindowFlags flags = prompt->windowFlags();
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
        QVERIFY(flags.testFlags(Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::FramelessWindowHint)));
        // Only what the application asks on its own stays above other programs' windows.
        QCOMPARE(flags.testFlag(Qt::WindowStaysOnTopHint), !prompt->parentWidget());
        QCOMPARE(prompt->windowHandle()->transientParent(), window->windowHandle());

        // Centred over the main window (which is away from the screen's centre).
        const QPoint offset = prompt->frameGeometry().center() - window->frameGeometry().center();
        QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("prompt %1,%2 %3×%4 over %5,%6 %7×%8")
                                                               .arg(prompt->x())
                                                               .arg(prompt->y())
                                                               .arg(prompt->width())
                                                               .arg(prompt->height())
                                                               .arg(window->x())
                                                               .arg(window->y())
                                                               .arg(window->width())
                                                               .arg(window->height())));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), prompt, waitLimit);

        // Shown again after the window moved, it comes back over the window's new place.
        prompt->hide();
        window->move(60, 40);
        prompt->show();
        QVERIFY(QTest::qWaitForWindowExposed(prompt));
        QVERIFY((prompt->frameGeometry().center() - window->frameGeometry().center()).manhattanLength() <= 2);
    }

    void aPromptOfAHiddenMainWindowBringsItBack()
    {
        std::unique_ptr<WorkspaceWindow> window = mainWindow(MainWindow::minimised);
        QVERIFY(window);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Run Notes?"), QString());
        PromptWindows::attach(&box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(onScreen(window.get()));
        QCOMPARE(box.windowHandle()->transientParent(), window->windowHandle());
        // Its own window, not a child of the main window: the main window closing leaves it answerable.
        QCOMPARE(box.parentWidget(), nullptr);
    }

    void centredInsideTheScreen_data()
    {
        QTest::addColumn<QRect>("parentFrame");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("over the middle of its window")
            << QRect(100, 50, 800, 600) << QSize(400, 200) << QRect(300, 250, 400, 200);
        QTest::newRow("window partly off the right edge")
            << QRect(1000, 100, 600, 400) << QSize(400, 200) << QRect(880, 200, 400, 200);
        QTest::newRow("window partly above the top")
            << QRect(200, -300, 600, 400) << QSize(300, 200) << QRect(350, 0, 300, 200);
        QTest::newRow("prompt larger than the screen keeps its top-left corner on it")
            << QRect(100, 100, 600, 400) << QSize(1400, 900) << QRect(0, 0, 1400, 900);
        QTest::newRow("odd sizes") << QRect(0, 0, 801, 601) << QSize(201, 101) << QRect(300, 250, 201, 101);
    }

    void centredInsideTheScreen()
    {
        QFETCH(QRect, parentFrame);
        QFETCH(QSize, frame);
        QFETCH(QRect, expected);
        QCOMPARE(PromptWindows::centred(parentFrame, frame, QRect(0, 0, 1280, 800)), expected);
    }
};

QTEST_MAIN(TestPromptWindows)
#include "tst_promptwindows.moc"
