// Which open items a capture draft keeps, how it names itself, what it ticks, and the shelf it
// makes.
#include "capture/CaptureDraft.h"

#include <QTest>

namespace {

Suggestion folder(const QString &path, const QString &title)
{
    Suggestion candidate;
    candidate.kind = Suggestion::Kind::folder;
    candidate.value = path;
    candidate.title = title;
    return candidate;
}

Suggestion tab(const QString &address, const QString &title)
{
    Suggestion candidate;
    candidate.kind = Suggestion::Kind::tab;
    candidate.value = address;
    candidate.title = title;
    candidate.browser = QStringLiteral("Chromium");
    return candidate;
}

using Candidates = std::vector<Suggestion>;

} // namespace

Q_DECLARE_METATYPE(Candidates)

class TestCaptureDraft : public QObject {
    Q_OBJECT

private slots:
    void fromCandidates_data()
    {
        QTest::addColumn<Candidates>("candidates");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("items");  // values, in order
        QTest::addColumn<QStringList>("ticked"); // values

        const Suggestion moonbase = folder("/home/u/Moonbase", "Moonbase");
        const Suggestion docs = tab("https://docs.example/guide", "Moonbase docs");
        const Suggestion weather = tab("https://weather.example/", "Weather");
        QTest::newRow("the front folder names the shelf and ticks what shares a word")
            << Candidates{docs, moonbase, weather} << "Moonbase"
            << QStringList{docs.value, moonbase.value, weather.value} << QStringList{docs.value, moonbase.value};
        QTest::newRow("without a folder the first tab names it")
            << Candidates{tab("https://a.example/", " Rocket launch plan\n"), tab("https://b.example/rocket", "Specs"),
                          weather}
            << "Rocket launch plan" << QStringList{"https://a.example/", "https://b.example/rocket", weather.value}
            << QStringList{"https://a.example/", "https://b.example/rocket"};
        QTest::newRow("stop words tie nothing to the name")
            << Candidates{folder("/home/u/Home Page", "Home Page"), tab("https://home.example/page", "Home page")}
            << "Home Page" << QStringList{"/home/u/Home Page", "https://home.example/page"}
            << QStringList{"/home/u/Home Page"};
        QTest::newRow("short words tie nothing either")
            << Candidates{folder("/srv/ab", "ab"), tab("https://ab.example/", "ab")} << "ab"
            << QStringList{"/srv/ab", "https://ab.example/"} << QStringList{"/srv/ab"};
        QTest::newRow("pages that are not on the web, or carry a login, are left out")
            << Candidates{tab("file:///etc/hosts", "hosts"), tab("about:blank", "Blank"),
                          tab("https://user:secret@example.org/", "Secret"), tab("https:///nohost", "None"),
                          tab("ftp://files.example/", "Files"), tab("HTTP://Upper.example/", "Upper")}
            << "Upper" << QStringList{"HTTP://Upper.example/"} << QStringList{"HTTP://Upper.example/"};
        QTest::newRow("an address open twice is listed once")
            << Candidates{weather, tab(weather.value, "Weather again")} << "Weather" << QStringList{weather.value}
            << QStringList{weather.value};
        QTest::newRow("a blank folder title names the draft after its path")
            << Candidates{folder("/home/u/notes", "  "), tab("https://notes.example/", "Notes")} << "/home/u/notes"
            << QStringList{"/home/u/notes", "https://notes.example/"}
            << QStringList{"/home/u/notes", "https://notes.example/"};
        QTest::newRow("nothing open") << Candidates{} << "" << QStringList{} << QStringList{};
        QTest::newRow("an empty path never becomes an item")
            << Candidates{folder("", "Empty")} << "" << QStringList{} << QStringList{};
    }

    void fromCandidates()
    {
        QFETCH(Candidates, candidates);
        QFETCH(QString, name);
        QFETCH(QStringList, items);
        QFETCH(QStringList, ticked);

        const CaptureDraft draft = CaptureDraft::fromCandidates(candidates);

        QCOMPARE(draft.name, name);
        QStringList values;
        QStringList selected;
        for (const Suggestion &item : draft.items) {
            values.append(item.value);
            if (draft.selected.contains(item.id()))
                selected.append(item.value);
        }
        QCOMPARE(values, items);
        QCOMPARE(selected, ticked);
        QCOMPARE(draft.selected.size(), size_t(ticked.size()));
    }

    void projectFromDraft()
    {
        const Suggestion docs = tab("https://docs.example/guide", "  Moonbase docs ");
        const Suggestion untitled = tab("https://docs.example/raw", " ");
        const Suggestion moonbase = folder("/home/u/Moonbase", " Moonbase");
        CaptureDraft draft = CaptureDraft::fromCandidates({docs, untitled, moonbase});
        draft.selected.insert(untitled.id());
        draft.selected.insert(QStringLiteral("an id that matches nothing"));
        draft.name = QStringLiteral("  Moon work\t");

        const std::optional<Project> shelf = draft.project(AccentColor::mint, 42);

        QVERIFY(shelf);
        QCOMPARE(shelf->name, QStringLiteral("Moon work"));
        QCOMPARE(shelf->subtitle, QStringLiteral("Captured workspace"));
        QCOMPARE(shelf->symbol, QStringLiteral("square.stack.3d.up.fill"));
        QCOMPARE(shelf->accent, AccentColor::mint);
        QCOMPARE(shelf->lastOpened, Timestamp(42));
        QVERIFY(!shelf->continuity && !shelf->documentHistory && shelf->commands.empty() && shelf->clips.empty());
        QCOMPARE(shelf->links.size(), size_t(2));
        QCOMPARE(shelf->links[0].title, QStringLiteral("Moonbase docs"));
        QCOMPARE(shelf->links[1].title, untitled.value);
        for (const LinkItem &link : shelf->links) {
            QCOMPARE(link.browser, std::optional<QString>("Chromium"));
            QCOMPARE(link.symbol, QStringLiteral("safari.fill"));
            QCOMPARE(link.openOnResume, std::optional<bool>(true));
        }
        QCOMPARE(shelf->folders.size(), size_t(1));
        QCOMPARE(shelf->folders[0].name, QStringLiteral(" Moonbase")); // as the reader titled it
        QCOMPARE(shelf->folders[0].path, moonbase.value);
        // Every item gets an id of its own.
        QVERIFY(shelf->links[0].id != shelf->links[1].id && shelf->links[0].id != shelf->folders[0].id);
    }

    void projectNeedsANameAndATick_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("blank name") << " \n\t" << QStringList{"tick"};
        QTest::newRow("nothing ticked") << "Moonbase" << QStringList{};
        QTest::newRow("only ids of nothing") << "Moonbase" << QStringList{"an id that matches nothing"};
    }

    void projectNeedsANameAndATick()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, selected);
        CaptureDraft draft = CaptureDraft::fromCandidates({folder("/home/u/Moonbase", "Moonbase")});
        draft.name = name;
        draft.selected.clear();
        for (const QString &id : selected)
            draft.selected.insert(id == QLatin1String("tick") ? draft.items.front().id() : id);
        QVERIFY(!draft.project(AccentColor::electric, 0));
    }
};

QTEST_GUILESS_MAIN(TestCaptureDraft)
#include "tst_capturedraft.moc"
