// Which new window shows a document just handed to the desktop: told by the process that owns
// it, never by arrival, and never one that was there before.
#include "windows/DocumentWindows.h"

#include <QTest>
#include <map>

using DocumentWindows::Window;
using Parents = std::map<qint64, qint64>;
using Pids = QList<qint64>;
using Windows = QList<Window>;
using Ids = QList<DocumentWindows::WindowId>;
using MaybeId = std::optional<DocumentWindows::WindowId>;

// Registering these types lets QTest carry them as data columns and lets pick read them back with
// QFETCH.
Q_DECLARE_METATYPE(Parents)
Q_DECLARE_METATYPE(Windows)
Q_DECLARE_METATYPE(MaybeId)

namespace {
// Pid that the tests treat as launched: Family is rooted at it, and rows name it as a window owner
// or an ancestor.
constexpr qint64 launched = 100;

// The window's id is the decimal text of id, so owned(2, launched) is window "2" owned by pid 100;
// nullopt means the window has no owning process.
Window owned(int id, std::optional<qint64> owner)
{
    return Window{QString::number(id), owner};
}

// Turns numbers into window ids by decimal text, so {1, 5} becomes "1" and "5".
Ids ids(std::initializer_list<int> numbers)
{
    Ids result;
    for (const int number : numbers)
        result.append(QString::number(number));
    return result;
}

// Wraps one number's text as the window that a row expects pick to choose.
MaybeId id(int number)
{
    return QString::number(number);
}
} // namespace

class TestViewerWindows : public QObject {
    Q_OBJECT

private slots:
    // In each row, before holds the windows that existed before the launch and now holds the
    // windows present afterwards; expected is empty when no window may be picked.
    void pick_data()
    {
        QTest::addColumn<Ids>("before");
        QTest::addColumn<Windows>("now");
        // Parents seen while waiting (the family grows from these), then parents as they are now.
        QTest::addColumn<Parents>("seen");
        QTest::addColumn<Parents>("parents");
        QTest::addColumn<Pids>("holders"); // processes that hold the document open
        QTest::addColumn<MaybeId>("expected");

        const Parents none;
        QTest::newRow("the launched process's window")
            << ids({1}) << Windows{owned(1, 50), owned(2, launched)} << none << none << Pids{} << id(2);
        // Window 5 is owned by launched, but it is listed in before, so ownership alone does not
        // select it.
        QTest::newRow("a window that was there before is never taken")
            << ids({5}) << Windows{owned(5, launched)} << none << none << Pids{} << MaybeId();
        // Traced through processes.parent: 300's parent is 200, and 200's parent is 100, which is
        // launched, so window 7 belongs to the family.
        QTest::newRow("a grandchild through living parents")
            << ids({}) << Windows{owned(7, 300)} << none << Parents{{300, 200}, {200, launched}} << Pids{} << id(7);
        // xdg-open hands the file on and ends; its child goes to another parent.
        QTest::newRow("a child seen before its launcher ended")
            << ids({}) << Windows{owned(8, 300)} << Parents{{300, 200}, {200, launched}} << Parents{{300, 1}} << Pids{}
            << id(8);
        // Pid 300 has the same current parent as in the previous row, but the seen table is empty,
        // so family.grow never linked it to launched.
        QTest::newRow("an orphan never seen with its launcher")
            << ids({}) << Windows{owned(8, 300)} << none << Parents{{300, 1}} << Pids{} << MaybeId();
        QTest::newRow("another program's new window")
            << ids({}) << Windows{owned(9, 500)} << none << Parents{{500, 1}} << Pids{} << MaybeId();
        QTest::newRow("a window without an owner")
            << ids({}) << Windows{owned(10, std::nullopt)} << none << none << Pids{} << MaybeId();
        // Pid 400 is outside the family but holds the document; window 11 existed before, so its
        // new window 12 is chosen.
        QTest::newRow("a running viewer that holds the file opened it")
            << ids({11}) << Windows{owned(11, 400), owned(12, 400)} << none << Parents{{400, 1}} << Pids{400} << id(12);
        // Both 13 (a holder's window) and 14 (launched's window) are new, and 14 is expected.
        QTest::newRow("the family's window comes before a holder's")
            << ids({}) << Windows{owned(13, 400), owned(14, launched)} << none << Parents{{400, 1}} << Pids{400}
            << id(14);
        QTest::newRow("a holder's window that was there before")
            << ids({15}) << Windows{owned(15, 400)} << none << Parents{{400, 1}} << Pids{400} << MaybeId();
        // 600 and 601 are each other's parent and neither reaches launched; pick must still
        // return, with no window.
        QTest::newRow("parents that loop")
            << ids({}) << Windows{owned(16, 600)} << none << Parents{{600, 601}, {601, 600}} << Pids{} << MaybeId();
    }
    void pick()
    {
        QFETCH(Ids, before);
        QFETCH(Windows, now);
        QFETCH(Parents, seen);
        QFETCH(Parents, parents);
        QFETCH(Pids, holders);
        QFETCH(MaybeId, expected);

        DocumentWindows::Family family(launched);
        // Children listed before their parents: the table comes in pid order.
        QList<DocumentWindows::Process> table;
        // std::map iterates in ascending pid order, so prepending reverses it: {200→100, 300→200}
        // becomes [300→200, 200→100], with the child first.
        for (const auto &[pid, parent] : seen)
            table.prepend({pid, parent});
        family.grow(table);
        DocumentWindows::Processes processes;
        // Pids missing from parents (such as 100 and 1 here) give nullopt, which ends any walk up
        // the ancestry.
        processes.parent = [&parents](qint64 pid) -> std::optional<qint64> {
            const auto found = parents.find(pid);
            return found == parents.end() ? std::nullopt : std::optional(found->second);
        };
        // Only pids listed in the row's holders count as holding the document.
        processes.holdsDocument = [&holders](qint64 pid) { return holders.contains(pid); };

        QCOMPARE(DocumentWindows::pick(before, now, family, processes), expected);
    }
};

QTEST_GUILESS_MAIN(TestViewerWindows)
#include "tst_viewerwindows.moc"
