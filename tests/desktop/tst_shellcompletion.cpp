// The bash completion as installed: bash sources it and calls its function the way a Tab press does,
// with COMP_WORDS set. Project names come from a Corvane running on a private bus, and only then.
#include "library/LibraryFile.h"
#include "support/PrivateSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

Project project(const QString &name)
{
    Project result;
    result.id = QUuid::createUuid();
    result.name = name;
    result.symbol = QStringLiteral("folder.fill");
    return result;
}

QString idOf(const Project &project)
{
    return project.id.toString(QUuid::WithoutBraces);
}

// The candidates bash offers for words (the last one is being completed), run in folder with
// environment; the program word is CORVANE_EXECUTABLE, so `list` reaches the real command.
QStringList complete(const QStringList &words, const QString &folder,
                     const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    const QString script = QStringLiteral("source \"$1\" || exit 3\n"
                                          "shift\n"
                                          "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
                                          "COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
                                          "_corvane || exit 4\n"
                                          "printf '%s\\n' \"${COMPREPLY[@]}\"\n");
    QProcess bash;
    bash.setProcessEnvironment(environment);
    bash.setWorkingDirectory(folder);
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"), script, QStringLiteral("bash"), QStringLiteral(COMPLETION_SCRIPT),
                           QStringLiteral(CORVANE_EXECUTABLE)} +
                   words);
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0) {
        qWarning() << "bash failed:" << bash.exitCode() << bash.readAllStandardError();
        return {QStringLiteral("<failed>")};
    }
    QStringList candidates = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'));
    candidates.removeAll(QString());
    candidates.sort();
    return candidates;
}

} // namespace

class TestShellCompletion : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder; // holds "notes.txt" and the folders "docs" and "drafts"

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(QStringLiteral(COMPLETION_SCRIPT)));
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("docs")));
        QVERIFY(QDir(m_folder.path()).mkpath(QStringLiteral("drafts")));
        QFile notes(m_folder.path() + QStringLiteral("/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
    }

    void wordsWithoutProjects_data()
    {
        QTest::addColumn<QStringList>("words"); // after the program; the last is being completed
        QTest::addColumn<QStringList>("candidates");

        const QStringList verbs{"add", "break", "capture", "delete", "doctor", "export", "help", "list",
                                "new", "open",  "pause",   "remove", "resume", "return", "show"};
        QTest::newRow("every verb") << QStringList{""} << verbs;
        QTest::newRow("verbs by their start") << QStringList{"re"} << QStringList{"remove", "resume", "return"};
        QTest::newRow("options before a verb") << QStringList{"--"} << QStringList{"--help", "--version"};
        QTest::newRow("help names a verb") << QStringList{"help", "d"} << QStringList{"delete", "doctor"};
        QTest::newRow("item kinds") << QStringList{"add", ""} << QStringList{"command", "document", "folder", "link"};
        QTest::newRow("flags of add") << QStringList{"add", "command", "make", "--"}
                                      << QStringList{"--background", "--browser",    "--help",
                                                     "--manual",     "--no-suspend", "--project",
                                                     "--terminal",   "--title",      "--workdir"};
        QTest::newRow("flags of show") << QStringList{"show", "--j"} << QStringList{"--json"};
        QTest::newRow("flags of delete") << QStringList{"delete", "Atlas", "--"} << QStringList{"--help", "--yes"};
        QTest::newRow("flags of capture") << QStringList{"capture", "--p"} << QStringList{"--print"};
        QTest::newRow("flags of new") << QStringList{"new", "Atlas", "--s"} << QStringList{"--subtitle"};
        QTest::newRow("a folder to add") << QStringList{"add", "folder", "d"} << QStringList{"docs", "drafts"};
        QTest::newRow("a document to add") << QStringList{"add", "document", "n"} << QStringList{"notes.txt"};
        QTest::newRow("a file to export to") << QStringList{"export", ""} << QStringList{"docs", "drafts", "notes.txt"};
        QTest::newRow("a working folder")
            << QStringList{"add", "command", "make", "--workdir", ""} << QStringList{"docs", "drafts"};
        QTest::newRow("a title is the user's") << QStringList{"add", "folder", "--title", ""} << QStringList{};
        QTest::newRow("a link is the user's") << QStringList{"add", "link", ""} << QStringList{};
        QTest::newRow("after a flag's value, the kind")
            << QStringList{"add", "--title", "Notes", "d"} << QStringList{"document"};
    }

    // Outside any session with Corvane in it: verbs, kinds, flags and files.
    void wordsWithoutProjects()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, candidates);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No bus at all: project names are simply not offered.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        QCOMPARE(complete(words, m_folder.path(), environment), candidates);
    }

    // Project names and ids come from the running copy; with none running, a Tab press offers none
    // and starts nothing.
    void projectNames()
    {
        const Project film = project(QStringLiteral("Weekend Film"));
        const Project atlas = project(QStringLiteral("Atlas Rebrand"));
        PrivateSession session(LibraryFile::encode(PersistedState{{film, atlas}, film.id, AppSettings{}}));
        QVERIFY(session.ready());

        QCOMPARE(complete({QStringLiteral("resume"), QStringLiteral("W")}, m_folder.path(), session.environment()),
                 QStringList{});
        // Give a copy that was started by mistake time to show up.
        QTest::qWait(1000);
        QVERIFY2(session.copies().isEmpty(), "completion started Corvane");

        const auto [status, output] = session.corvane({QStringLiteral("list")});
        QVERIFY2(status == 0, qPrintable(output));

        const auto offered = [&](const QStringList &words) {
            return complete(words, m_folder.path(), session.environment());
        };
        // Spaces escaped, as bash would insert them; inside an opened quote, as they are.
        QCOMPARE(offered({QStringLiteral("resume"), QStringLiteral("W")}), QStringList{"Weekend\\ Film"});
        QCOMPARE(offered({QStringLiteral("resume"), QStringLiteral("Weekend\\ F")}), QStringList{"Weekend\\ Film"});
        QCOMPARE(offered({QStringLiteral("show"), QStringLiteral("\"Wee")}), QStringList{"Weekend Film"});
        QCOMPARE(offered({QStringLiteral("delete"), idOf(film).left(8)}), QStringList{idOf(film)});
        QCOMPARE(offered({QStringLiteral("add"), QStringLiteral("link"), QStringLiteral("https://example.org"),
                          QStringLiteral("--project"), QStringLiteral("A")}),
                 QStringList{"Atlas\\ Rebrand"});
        QStringList everything{QStringLiteral("Atlas\\ Rebrand"), QStringLiteral("Weekend\\ Film"), idOf(atlas),
                               idOf(film)};
        everything.sort();
        QCOMPARE(offered({QStringLiteral("show"), QString()}), everything);
        // Only the first word after the verb names a project.
        QCOMPARE(offered({QStringLiteral("delete"), QStringLiteral("Atlas"), QStringLiteral("W")}), QStringList{});
        QCOMPARE(session.copies().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestShellCompletion)
#include "tst_shellcompletion.moc"
