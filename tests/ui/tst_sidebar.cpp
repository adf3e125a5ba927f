// The sidebar's project list over a library of hundreds of projects: editing the search builds only
// the rows on screen, and scrolling, the arrow keys and the selection still reach every project.
#include "library/LibraryFile.h"
#include "store/AppStore.h"
#include "support/IsolatedHome.h"
#include "ui/main/ProjectSidebarRow.h"
#include "ui/main/SidebarView.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr int projectCount = 400;

QString numbered(int index)
{
    return QStringLiteral("Project %1").arg(index, 4, 10, QLatin1Char('0'));
}

// A sidebar on its own, over "Project 0000" … "Project 0399", most recently opened first so the
// list is in name order.
struct Sidebar {
    IsolatedHome home;
    QTemporaryDir dir;
    std::vector<QUuid> ids;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<SidebarView> view;

    bool open()
    {
        PersistedState state;
        for (int i = 0; i < projectCount; ++i) {
            Project project;
            project.name = numbered(i);
            project.subtitle = QStringLiteral("Client work");
            project.symbol = QStringLiteral("folder.fill");
            project.lastOpened = 700000000.0 - i;
            ids.push_back(project.id);
            state.projects.push_back(std::move(project));
        }
        state.selectedProjectID = ids.front();
        const QString path = dir.path() + QStringLiteral("/Corvane/shelf.json");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(LibraryFile::encode(state)) < 0)
            return false;
        file.close();
        store = std::make_unique<AppStore>(path, AppStore::Services{});
        if (store->projects().size() != size_t(projectCount))
            return false;
        view = std::make_unique<SidebarView>(store.get(), nullptr);
        view->resize(300, 720);
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    QAbstractScrollArea *list() const { return view->findChild<QAbstractScrollArea *>(QStringLiteral("projectList")); }
    QScrollBar *scrollBar() const { return list()->verticalScrollBar(); }
    int viewportHeight() const { return list()->viewport()->height(); }
    // Row height plus the gap to the next row, from the first two rows.
    int pitch() const
    {
        const std::vector<ProjectSidebarRow *> rows = view->rows();
        return rows.size() < 2 ? 0 : rows[1]->y() - rows[0]->y();
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (const ProjectSidebarRow *row : view->rows())
            names.append(row->nameLabel()->text());
        return names;
    }
    ProjectSidebarRow *focusedRow() const { return qobject_cast<ProjectSidebarRow *>(QApplication::focusWidget()); }
    bool inView(const QWidget *row) const
    {
        const QRect shown(row->mapTo(list()->viewport(), QPoint(0, 0)), row->size());
        return list()->viewport()->rect().contains(shown);
    }
};

QStringList numberedRange(int first, int count)
{
    QStringList names;
    for (int i = first; i < first + count; ++i)
        names.append(numbered(i));
    return names;
}

} // namespace

class TestSidebar : public QObject {
    Q_OBJECT

private slots:
    void editingTheSearchBuildsOnlyTheRowsOnScreen_data();
    void editingTheSearchBuildsOnlyTheRowsOnScreen();
    void scrollingShowsTheProjectsThatComeIntoView_data();
    void scrollingShowsTheProjectsThatComeIntoView();
    void arrowKeysWalkPastTheScreenAndReturnSelects();
    void theFocusedRowKeepsItsProjectWhileScrolledAway();
};

enum class Edit { none, backspace, selectAllDelete };

void TestSidebar::editingTheSearchBuildsOnlyTheRowsOnScreen_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("matches");
    QTest::addColumn<int>("firstMatch");

    QTest::newRow("narrowing") << QStringLiteral("project 01") << int(Edit::none) << 100 << 100;
    QTest::newRow("a Backspace widens to every project")
        << QStringLiteral("project 01") << int(Edit::backspace) << projectCount << 0;
    QTest::newRow("select all and delete")
        << QStringLiteral("project 01") << int(Edit::selectAllDelete) << projectCount << 0;
    QTest::newRow("from no match to every project")
        << QStringLiteral("project 09") << int(Edit::backspace) << projectCount << 0;
    QTest::newRow("the last hundred") << QStringLiteral("project 03") << int(Edit::none) << 100 << 300;
}

void TestSidebar::editingTheSearchBuildsOnlyTheRowsOnScreen()
{
    QFETCH(QString, typed);
    QFETCH(int, edit);
    QFETCH(int, matches);
    QFETCH(int, firstMatch);

    Sidebar sidebar;
    QVERIFY(sidebar.open());
    QLineEdit *field = sidebar.view->searchField();
    field->setFocus();
    QTest::keyClicks(field, typed);
    switch (Edit(edit)) {
    case Edit::none:
        break;
    case Edit::backspace:
        QTest::keyClick(field, Qt::Key_Backspace);
        break;
    case Edit::selectAllDelete:
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        break;
    }
    QCoreApplication::processEvents();

    QCOMPARE(sidebar.view->sectionCountLabel()->text(), QString::number(matches));
    const int pitch = sidebar.pitch();
    QVERIFY(pitch > 0);
    // The list is filled from the top with the first matches, as far as the screen goes ...
    const int fits = int(std::ceil(double(sidebar.viewportHeight()) / pitch));
    QVERIFY(fits > 2 && fits < matches);
    QCOMPARE(sidebar.rowNames(), numberedRange(firstMatch, fits));
    // ... and no row widget exists for a match off screen (one more may hold the keyboard focus).
    const qsizetype built = sidebar.view->findChildren<ProjectSidebarRow *>().size();
    QVERIFY2(built <= fits + 1,
             qPrintable(QStringLiteral("%1 row widgets for %2 rows on screen").arg(built).arg(fits)));
    for (ProjectSidebarRow *row : sidebar.view->rows())
        QCOMPARE(row->isSelected(), row->projectID() == sidebar.ids.front());
}

void TestSidebar::scrollingShowsTheProjectsThatComeIntoView_data()
{
    QTest::addColumn<double>("position");
    QTest::addColumn<int>("selected");

    QTest::newRow("top") << 0.0 << 0;
    QTest::newRow("middle, the selection in view") << 0.5 << -1;
    QTest::newRow("bottom") << 1.0 << projectCount - 1;
}

void TestSidebar::scrollingShowsTheProjectsThatComeIntoView()
{
    QFETCH(double, position);
    QFETCH(int, selected);

    Sidebar sidebar;
    QVERIFY(sidebar.open());
    const int pitch = sidebar.pitch();
    QVERIFY(pitch > 0);
    QScrollBar *bar = sidebar.scrollBar();
    QVERIFY(bar->maximum() > 0);
    bar->setValue(int(std::lround(bar->maximum() * position)));
    QCoreApplication::processEvents();
    const int first = bar->value() / pitch;
    // -1: the third project on screen. Not select(): that would also move the project to the top
    // as the most recently opened.
    if (selected < 0)
        selected = first + 2;
    sidebar.store->setSelectedProjectID(sidebar.ids[size_t(selected)]);

    // The rows are the projects that the scrolled-to stretch of the list holds, in order, on screen.
    const QStringList names = sidebar.rowNames();
    QVERIFY(!names.isEmpty());
    QCOMPARE(names, numberedRange(first, int(names.size())));
    if (position == 1.0)
        QCOMPARE(names.back(), numbered(projectCount - 1));
    bool selectedShown = false;
    for (ProjectSidebarRow *row : sidebar.view->rows()) {
        QVERIFY(row->geometry().intersects(sidebar.list()->viewport()->rect()));
        QCOMPARE(row->isSelected(), row->projectID() == sidebar.ids[size_t(selected)]);
        selectedShown = selectedShown || row->isSelected();
    }
    QVERIFY(selectedShown);
    QVERIFY(sidebar.view->findChildren<ProjectSidebarRow *>().size() <= names.size() + 2);
}

void TestSidebar::arrowKeysWalkPastTheScreenAndReturnSelects()
{
    Sidebar sidebar;
    QVERIFY(sidebar.open());
    QLineEdit *field = sidebar.view->searchField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down);
    QVERIFY(sidebar.focusedRow());
    QCOMPARE(sidebar.focusedRow()->nameLabel()->text(), numbered(0));

    // Well past the first screen: the list scrolls along and the focused row is always fully in view.
    const int steps = int(sidebar.view->rows().size()) + 5;
    for (int step = 1; step <= steps; ++step) {
        QTest::keyClick(sidebar.focusedRow(), Qt::Key_Down);
        ProjectSidebarRow *row = sidebar.focusedRow();
        QVERIFY(row);
        QCOMPARE(row->nameLabel()->text(), numbered(step));
        QVERIFY(sidebar.inView(row));
    }
    QVERIFY(sidebar.scrollBar()->value() > 0);

    for (int step = steps - 1; step >= 0; --step)
        QTest::keyClick(sidebar.focusedRow(), Qt::Key_Up);
    QCOMPARE(sidebar.focusedRow()->nameLabel()->text(), numbered(0));
    QVERIFY(sidebar.inView(sidebar.focusedRow()));
    QCOMPARE(sidebar.scrollBar()->value(), 0);
    // Up on the first row stays there.
    QTest::keyClick(sidebar.focusedRow(), Qt::Key_Up);
    QCOMPARE(sidebar.focusedRow()->nameLabel()->text(), numbered(0));
    // Return selects the focused row's project.
    QTest::keyClick(sidebar.focusedRow(), Qt::Key_Down);
    QTest::keyClick(sidebar.focusedRow(), Qt::Key_Return);
    QCOMPARE(sidebar.store->selectedProjectID(), std::optional(sidebar.ids[1]));
    QVERIFY(sidebar.focusedRow()->isSelected());
    QCOMPARE(sidebar.focusedRow()->nameLabel()->text(), numbered(1));
}

void TestSidebar::theFocusedRowKeepsItsProjectWhileScrolledAway()
{
    Sidebar sidebar;
    QVERIFY(sidebar.open());
    ProjectSidebarRow *first = sidebar.view->row(sidebar.ids[2]);
    QVERIFY(first);
    first->setFocus();
    QScrollBar *bar = sidebar.scrollBar();
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();

    // The keyboard is still on "Project 0002", out of sight, and no row on screen shows it.
    ProjectSidebarRow *focused = sidebar.focusedRow();
    QVERIFY(focused);
    QCOMPARE(focused->projectID(), sidebar.ids[2]);
    QVERIFY(!sidebar.inView(focused));
    QVERIFY(!sidebar.rowNames().contains(numbered(2)));
    // The next key goes on from there and brings it back into view.
    QTest::keyClick(focused, Qt::Key_Down);
    QVERIFY(sidebar.focusedRow());
    QCOMPARE(sidebar.focusedRow()->nameLabel()->text(), numbered(3));
    QVERIFY(sidebar.inView(sidebar.focusedRow()));
    QVERIFY(sidebar.rowNames().contains(numbered(3)));
}

QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
