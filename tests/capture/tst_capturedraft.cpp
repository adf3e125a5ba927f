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
        QTest::newRow("a blank folder title names the draft after the folder")
            << Candidates{folder("/home/u/notes", "  "), tab("https://notes.example/", "Notes")} << "notes"
            << QStringList{"/home/u/notes", "https://notes.example/"}
            << QStringList{"/home/u/notes", "https://notes.example/"};
        QTest::newRow("the home folder names nothing: the next folder does")
            << Candidates{folder("/home/u", "u"), tab("https://atlas.example/", "Atlas board"),
                          folder("/home/u/Atlas", "Atlas")}
            << "Atlas" << QStringList{"/home/u", "https://atlas.example/", "/home/u/Atlas"}
            << QStringList{"https://atlas.example/", "/home/u/Atlas"};
        QTest::newRow("home spelled with a trailing separator is still home")
            << Candidates{folder("/home/u/", "u"), tab("https://a.example/", "Rocket plans")} << "Rocket plans"
            << QStringList{"/home/u/", "https://a.example/"} << QStringList{"https://a.example/"};
        QTest::newRow("home and the root name nothing: the first titled page does")
            << Candidates{folder("/", "/"), folder("/home/u", "u"), tab("https://a.example/", " "),
                          tab("https://b.example/", "Rocket plans")}
            << "Rocket plans" << QStringList{"/", "/home/u", "https://a.example/", "https://b.example/"}
            << QStringList{"https://b.example/"};
        QTest::newRow("only untitled pages: the first one's host")
            << Candidates{tab("https://docs.rocket.example/a", ""), tab("https://other.org/", "")}
            << "docs.rocket.example" << QStringList{"https://docs.rocket.example/a", "https://other.org/"}
            << QStringList{"https://docs.rocket.example/a"};
        QTest::newRow("only the home folder: no name, nothing ticked")
            << Candidates{folder("/home/u", "u")} << "" << QStringList{"/home/u"} << QStringList{};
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

        const CaptureDraft draft = CaptureDraft::fromCandidates(candidates, QStringLiteral("/home/u"));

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

    // A long title is cut to the limit, never between the halves of a surrogate pair or between
    // a letter and its accent.
    void nameCut_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");

        const qsizetype limit = CaptureDraft::maxProposedNameLength;
        const QString grin = QString::fromUtf8("\xf0\x9f\x98\x80"); // one character, two UTF-16 units
        const QString accented = QString::fromUtf8("e\xcc\x81");    // e + combining acute accent
        QTest::newRow("short enough") << "Rocket plans"
                                      << "Rocket plans";
        QTest::newRow("exactly at the limit with a pair at the end")
            << QString(limit - 2, u'a') + grin << QString(limit - 2, u'a') + grin;
        QTest::newRow("a pair across the limit goes whole")
            << QString(limit - 1, u'a') + grin << QString(limit - 1, u'a');
        QTest::newRow("a letter and its accent across the limit go together")
            << QString(limit - 1, u'a') + accented << QString(limit - 1, u'a');
        QTest::newRow("plain text is cut at the limit") << QString(limit + 20, u'b') << QString(limit, u'b');
        QTest::newRow("a blank at the cut is trimmed")
            << QString(limit - 1, u'c') + QStringLiteral(" tail") << QString(limit - 1, u'c');
    }
    void nameCut()
    {
        QFETCH(QString, title);
        QFETCH(QString, name);
        const CaptureDraft draft =
            CaptureDraft::fromCandidates({tab("https://a.example/", title)}, QStringLiteral("/home/u"));
        QCOMPARE(draft.name, name);
        QVERIFY(draft.selected.contains(draft.items.front().id()));
    }

    // Steps: "rename:<name>", "tick:<value>", "untick:<value>"; then the ticked values.
    void rename_data()
    {
        QTest::addColumn<Candidates>("candidates");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("ticked");

        const Suggestion moonbase = folder("/srv/Moonbase", "Moonbase");
        const Suggestion docs = tab("https://docs.example/guide", "Moonbase docs");
        const Suggestion weather = tab("https://weather.example/", "Weather report");
        const Suggestion weatherly = tab("https://w.example/", "Weatherly news");
        const Suggestion api = tab("https://api.example/", "API reference");
        const Suggestion apiary = tab("https://bees.example/", "The apiary");
        const Candidates all{moonbase, docs, weather, weatherly, api, apiary};

        QTest::newRow("the new name ticks what shares a whole word, in any case")
            << all << QStringList{"rename:WEATHER log"} << QStringList{moonbase.value, docs.value, weather.value};
        QTest::newRow("what was ticked before the renaming stays ticked")
            << all << QStringList{"rename:Bees"} << QStringList{moonbase.value, docs.value, apiary.value};
        QTest::newRow("short words tick nothing") << Candidates{moonbase, tab("https://x.example/", "ab tools")}
                                                  << QStringList{"rename:ab"} << QStringList{moonbase.value};
        QTest::newRow("a half-typed name's ticks go when the name moves on")
            << all << QStringList{"rename:api", "rename:apia", "rename:apiary"}
            << QStringList{moonbase.value, docs.value, apiary.value};
        QTest::newRow("a tick the user made is never taken back")
            << all << QStringList{"tick:" + weatherly.value, "rename:Weather", "rename:Other"}
            << QStringList{moonbase.value, docs.value, weatherly.value};
        QTest::newRow("a tick the name gave becomes the user's once touched")
            << all << QStringList{"rename:api", "untick:" + api.value, "tick:" + api.value, "rename:Other"}
            << QStringList{moonbase.value, docs.value, api.value};
        QTest::newRow("what the user unticked stays unticked unless the name asks for it")
            << all << QStringList{"untick:" + docs.value, "rename:Weather"}
            << QStringList{moonbase.value, weather.value};
        QTest::newRow("clearing the name keeps the earlier ticks")
            << all << QStringList{"rename:"} << QStringList{moonbase.value, docs.value};
    }
    void rename()
    {
        QFETCH(Candidates, candidates);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, ticked);

        CaptureDraft draft = CaptureDraft::fromCandidates(candidates, QStringLiteral("/home/u"));
        const auto idOf = [&draft](const QString &value) {
            for (const Suggestion &item : draft.items) {
                if (item.value == value)
                    return item.id();
            }
            return QString();
        };
        QString lastName = draft.name;
        for (const QString &step : steps) {
            const QString argument = step.section(QLatin1Char(':'), 1);
            if (step.startsWith(QLatin1String("rename:"))) {
                draft.rename(argument);
                lastName = argument;
            } else {
                QVERIFY2(!idOf(argument).isEmpty(), qPrintable(step));
                draft.setTicked(idOf(argument), step.startsWith(QLatin1String("tick:")));
            }
        }
        QCOMPARE(draft.name, lastName);
        QStringList selected;
        for (const Suggestion &item : draft.items) {
            if (draft.selected.contains(item.id()))
                selected.append(item.value);
        }
        QCOMPARE(selected, ticked);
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
