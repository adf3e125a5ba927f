// What `corvane` makes of its arguments.
#include "ui/main/CommandLine.h"

#include <QTest>

// Table-driven tests for CommandLine::parse, CommandLine::helpText and CommandLine::refusal. Each
// _data slot lists argument vectors with the fields parsing should yield. The matching slot puts a
// program name in front, parses, and compares fields, with /home/me as the folder relative paths
// resolve against where paths matter. Errors are compared exactly or by prefix and suffix.
// refusal() covers length limits and NUL characters on lines that parse itself accepts. The
// metatype declarations let the two enums travel through QTest data columns.
Q_DECLARE_METATYPE(CommandLine::Command)
Q_DECLARE_METATYPE(AddItemKind)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Columns: the expected command, its single joined argument, the help and version flags, and
    // whether parse must report an error. Failing rows never have their other columns compared.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Command>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<bool>("fails");

        using C = CommandLine::Command;
        // No arguments means start, with no error and no flags.
        QTest::newRow("nothing starts") << QStringList{} << C::start << "" << false << false << false;
        QTest::newRow("help") << QStringList{"--help"} << C::start << "" << true << false << false;
        QTest::newRow("short version") << QStringList{"-v"} << C::start << "" << false << true << false;
        QTest::newRow("list") << QStringList{"list"} << C::list << "" << false << false << false;
        // Words after the verb are joined with single spaces, so two words and one quoted word
        // both give "Atlas Rebrand".
        QTest::newRow("resume by a name in words")
            << QStringList{"resume", "Atlas", "Rebrand"} << C::resume << "Atlas Rebrand" << false << false << false;
        QTest::newRow("resume by a quoted name")
            << QStringList{"resume", "Atlas Rebrand"} << C::resume << "Atlas Rebrand" << false << false << false;
        QTest::newRow("resume needs a project") << QStringList{"resume"} << C::resume << "" << false << false << true;
        // A name of blanks only counts as missing and is an error.
        QTest::newRow("resume of blanks needs a project")
            << QStringList{"resume", " "} << C::resume << " " << false << false << true;
        // After a verb that takes a name, a word that looks like an option is taken as the name
        // instead.
        QTest::newRow("a project named like an option")
            << QStringList{"resume", "--help"} << C::resume << "--help" << false << false << false;
        QTest::newRow("break with a note") << QStringList{"break", "back", "after", "lunch"} << C::takeBreak
                                           << "back after lunch" << false << false << false;
        QTest::newRow("break without a note") << QStringList{"break"} << C::takeBreak << "" << false << false << false;
        // Non-Latin text and emoji pass through unchanged.
        QTest::newRow("a note in another script")
            << QStringList{"break", "обед 🍜"} << C::takeBreak << "обед 🍜" << false << false << false;
        QTest::newRow("return") << QStringList{"return"} << C::comeBack << "" << false << false << false;
        QTest::newRow("pause") << QStringList{"pause"} << C::pause << "" << false << false << false;
        QTest::newRow("capture") << QStringList{"capture"} << C::capture << "" << false << false << false;
        QTest::newRow("doctor") << QStringList{"doctor"} << C::doctor << "" << false << false << false;
        // doctor and pause take no words at all.
        QTest::newRow("doctor takes no arguments")
            << QStringList{"doctor", "x"} << C::doctor << "" << false << false << true;
        QTest::newRow("pause takes nothing") << QStringList{"pause", "now"} << C::pause << "" << false << false << true;
        QTest::newRow("unknown command") << QStringList{"explode"} << C::start << "" << false << false << true;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << C::start << "" << false << false << true;
        // -- ends option reading, and the word after it is still read as the command.
        QTest::newRow("after --, a command") << QStringList{"--", "list"} << C::list << "" << false << false << false;
        QTest::newRow("new in words") << QStringList{"new", "Tax", "2026"} << C::newProject << "Tax 2026" << false
                                      << false << false;
        QTest::newRow("remove") << QStringList{"remove", "0b7e"} << C::remove << "0b7e" << false << false << false;
        QTest::newRow("open") << QStringList{"open", "0b7e"} << C::open << "0b7e" << false << false << false;
        QTest::newRow("show the selected") << QStringList{"show"} << C::show << "" << false << false << false;
        QTest::newRow("show by a name in words")
            << QStringList{"show", "Atlas", "Rebrand"} << C::show << "Atlas Rebrand" << false << false << false;
        // --yes is accepted before or after the name and is not part of the argument.
        QTest::newRow("delete with --yes after")
            << QStringList{"delete", "Atlas", "--yes"} << C::deleteProject << "Atlas" << false << false << false;
        QTest::newRow("delete with --yes before")
            << QStringList{"delete", "--yes", "Atlas"} << C::deleteProject << "Atlas" << false << false << false;
        // Relative paths are resolved against /home/me: copy.json becomes /home/me/copy.json, and
        // ../copy.json collapses to /home/copy.json.
        QTest::newRow("export a relative file") << QStringList{"export", "copy.json"} << C::exportLibrary
                                                << "/home/me/copy.json" << false << false << false;
        QTest::newRow("export through ..") << QStringList{"export", "../copy.json"} << C::exportLibrary
                                           << "/home/copy.json" << false << false << false;
        // The help verb is a command of its own, unlike --help, which sets the help flag and
        // leaves the command at start.
        QTest::newRow("help") << QStringList{"help"} << C::help << "" << false << false << false;
        QTest::newRow("help for a verb") << QStringList{"help", "add"} << C::help << "add" << false << false << false;
        QTest::newRow("help for the doctor")
            << QStringList{"help", "doctor"} << C::help << "doctor" << false << false << false;
        // --help after a verb turns the line into help for that verb and drops its other words:
        // show x --help gives help with the argument show.
        QTest::newRow("a verb's --help") << QStringList{"show", "x", "--help"} << C::help << "show" << false << false
                                         << false;
        // Verb flags such as --print and --json are accepted; these columns do not report them.
        QTest::newRow("capture --print") << QStringList{"capture", "--print"} << C::capture << "" << false << false
                                         << false;
        QTest::newRow("list --json") << QStringList{"list", "--json"} << C::list << "" << false << false << false;
        QTest::newRow("remove needs an id") << QStringList{"remove"} << C::remove << "" << false << false << true;
        QTest::newRow("remove takes one id")
            << QStringList{"remove", "a", "b"} << C::remove << "" << false << false << true;
        QTest::newRow("export needs a file")
            << QStringList{"export"} << C::exportLibrary << "" << false << false << true;
        // --subtitle takes x as its value, which leaves new with no name.
        QTest::newRow("new needs a name")
            << QStringList{"new", "--subtitle", "x"} << C::newProject << "" << false << false << true;
        QTest::newRow("help for no verb") << QStringList{"help", "explode"} << C::help << "" << false << false << true;
        // An option that delete accepts is refused on list.
        QTest::newRow("list takes no --yes") << QStringList{"list", "--yes"} << C::list << "" << false << false << true;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Command, command);
        QFETCH(QString, argument);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(bool, fails);

        // The first element stands for the program name, ahead of the tested arguments.
        const CommandLine line = CommandLine::parse(QStringList{"corvane"} + arguments, QStringLiteral("/home/me"));
        // Passes when the emptiness of error matches the expectation; the error text is shown on
        // failure.
        QVERIFY2(line.error.isEmpty() != fails, qPrintable(line.error));
        if (fails)
            return;
        QCOMPARE(line.command, command);
        QCOMPARE(line.argument, argument);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
    }

    // `add`: the kind, its value and every flag, and the combinations that make no sense.
    void add_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error"); // empty: parsed; else the start of the usage error
        QTest::addColumn<AddItemKind>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("workdir");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QStringList>("switches"); // background, noSuspend, manual that are on

        using K = AddItemKind;
        const QStringList none;
        // A relative path is joined to /home/me, and "." becomes /home/me itself.
        QTest::newRow("a folder, relative")
            << QStringList{"add", "folder", "src/app"} << "" << K::folder << "/home/me/src/app"
            << ""
            << ""
            << ""
            << "" << none;
        QTest::newRow("a folder, here") << QStringList{"add", "folder", "."} << "" << K::folder << "/home/me"
                                        << ""
                                        << ""
                                        << ""
                                        << "" << none;
        // A leading ~ is not expanded by the parser; the value stays as typed.
        QTest::newRow("a folder under ~ is the app's to expand")
            << QStringList{"add", "folder", "~/notes"} << "" << K::folder << "~/notes"
            << ""
            << ""
            << ""
            << "" << none;
        // A URL is kept as typed and is not joined to the working folder.
        QTest::newRow("a file URL is kept")
            << QStringList{"add", "document", "file:///tmp/a.pdf"} << "" << K::document << "file:///tmp/a.pdf"
            << ""
            << ""
            << ""
            << "" << none;
        // After --, a value that starts with - is taken as the path and resolved like any other.
        QTest::newRow("a folder named like an option, after --")
            << QStringList{"add", "folder", "--", "-notes"} << "" << K::folder << "/home/me/-notes"
            << ""
            << ""
            << ""
            << "" << none;
        // Options may come before the kind or after the value, and --project and --title fill
        // their own fields.
        QTest::newRow("a title and a project")
            << QStringList{"add", "--project", "Atlas", "document", "/tmp/brief.pdf", "--title", "Brief"} << ""
            << K::document << "/tmp/brief.pdf"
            << "Brief"
            << "Atlas"
            << ""
            << "" << none;
        // --name=value is read the same as --name value.
        QTest::newRow("flags with =") << QStringList{"add", "folder", "/srv", "--title=Server", "--project=Ops"} << ""
                                      << K::folder << "/srv"
                                      << "Server"
                                      << "Ops"
                                      << ""
                                      << "" << none;
        // A link's value is not resolved as a path, so example.com stays as is.
        QTest::newRow("a link, its browser, by hand")
            << QStringList{"add", "link", "example.com", "--browser", "firefox", "--manual"} << "" << K::link
            << "example.com"
            << ""
            << ""
            << ""
            << "firefox" << QStringList{"manual"};
        // After --, the remaining words form the command joined by spaces, so -j4 is not read as
        // an option.
        QTest::newRow("a command in words")
            << QStringList{"add", "command", "--", "make", "-j4", "test"} << "" << K::command << "make -j4 test"
            << ""
            << ""
            << ""
            << "" << none;
        // --workdir is resolved like a path, so web becomes /home/me/web.
        QTest::newRow("a background command that keeps running")
            << QStringList{"add", "command", "npm run dev", "--background", "--no-suspend", "--workdir", "web"} << ""
            << K::command << "npm run dev"
            << ""
            << ""
            << "/home/me/web"
            << "" << QStringList{"background", "noSuspend"};
        // --terminal has no column of its own; only manual is expected among the switches.
        QTest::newRow("a command in a terminal, by hand")
            << QStringList{"add", "command", "htop", "--terminal", "--manual"} << "" << K::command << "htop"
            << ""
            << ""
            << ""
            << "" << QStringList{"manual"};

        // Refused rows fill every other column with placeholders, because add() returns right
        // after checking the error.
        const auto refused = [&](const char *name, const QStringList &arguments, const QString &error) {
            QTest::newRow(name) << arguments << error << K::folder << ""
                                << ""
                                << ""
                                << ""
                                << "" << none;
        };
        // A path that begins with - must come after --, and the error says so.
        refused("a folder path that looks like an option", {"add", "folder", "--x"},
                "“--x” is not an option; put “--” before a value that starts with “-”.");
        refused("a short option", {"add", "folder", "-x"}, "“-x” is not an option;");
        refused("no kind", {"add"}, "“add” needs a kind");
        refused("an unknown kind", {"add", "printer", "x"}, "“printer” is not a kind of item");
        refused("no value", {"add", "folder"}, "“add folder” needs a path.");
        refused("two paths", {"add", "folder", "a", "b"}, "“add folder” takes one path;");
        refused("a title without its value", {"add", "folder", "/srv", "--title"}, "“--title” needs a value.");
        refused("a switch with a value", {"add", "command", "x", "--manual=yes"}, "“--manual” takes no value.");
        // --no-suspend without --background is refused, since such a command counts as running in
        // a terminal.
        refused("terminal and background", {"add", "command", "x", "--terminal", "--background"},
                "A command runs either in a terminal or in the background, not both.");
        refused("no-suspend in a terminal", {"add", "command", "x", "--no-suspend"},
                "“--no-suspend” is for a command that runs in the background.");
        // Options are checked against the kind. In the accepted rows, --browser appears only with
        // a link, --workdir and --no-suspend with a command, and --manual with a link or a
        // command.
        refused("a browser for a folder", {"add", "folder", "/srv", "--browser", "firefox"},
                "“--browser” is not for a folder.");
        refused("a working folder for a link", {"add", "link", "x.org", "--workdir", "/"},
                "“--workdir” is not for a link.");
        refused("manual for a document", {"add", "document", "/a.pdf", "--manual"},
                "“--manual” is not for a document.");
        refused("an option add does not know", {"add", "folder", "/srv", "--yes"}, "“add” takes no option “--yes”.");
    }

    void add()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QFETCH(AddItemKind, kind);
        QFETCH(QString, value);
        QFETCH(QString, title);
        QFETCH(QString, project);
        QFETCH(QString, workdir);
        QFETCH(QString, browser);
        QFETCH(QStringList, switches);

        const CommandLine line = CommandLine::parse(QStringList{"corvane"} + arguments, QStringLiteral("/home/me"));
        if (!error.isEmpty()) {
            // Errors are checked by their start and by the fixed pointer to the add help at the
            // end, so the text in between is not pinned.
            QVERIFY2(line.error.startsWith(error), qPrintable(line.error));
            QVERIFY2(line.error.endsWith(QStringLiteral("See “corvane help add”.")), qPrintable(line.error));
            return;
        }
        QVERIFY2(line.error.isEmpty(), qPrintable(line.error));
        QCOMPARE(line.command, CommandLine::Command::add);
        QCOMPARE(line.kind, kind);
        QCOMPARE(line.value, value);
        QCOMPARE(line.title, title);
        QCOMPARE(line.project, project);
        QCOMPARE(line.workingDirectory, workdir);
        QCOMPARE(line.browser, browser);
        // Each switch is checked both ways: on when listed, off otherwise.
        QCOMPARE(line.background, switches.contains("background"));
        QCOMPARE(line.noSuspend, switches.contains("noSuspend"));
        QCOMPARE(line.manual, switches.contains("manual"));
    }

    // A usage error says what is wrong and where to read more, in one line.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // The message quotes the joined name words.
        QTest::newRow("delete without --yes") << QStringList{"delete", "Atlas", "Rebrand"}
                                              << "Deleting a project cannot be undone. Add --yes to delete “Atlas "
                                                 "Rebrand”. See “corvane help delete”.";
        QTest::newRow("delete without a project")
            << QStringList{"delete", "--yes"} << "“delete” needs a project’s name or id. See “corvane help delete”.";
        QTest::newRow("pause takes nothing")
            << QStringList{"pause", "now"} << "“pause” takes no arguments. See “corvane help pause”.";
        QTest::newRow("show has no --yes")
            << QStringList{"show", "--yes"} << "“show” takes no option “--yes”. See “corvane help show”.";
        QTest::newRow("a subtitle without its text")
            << QStringList{"new", "X", "--subtitle"} << "“--subtitle” needs a value. See “corvane help new”.";
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        // The whole error must match exactly here, and parse is called without a working folder.
        QCOMPARE(CommandLine::parse(QStringList{"corvane"} + arguments).error, error);
    }

    // The list names every verb, and each verb's own help gives its usage and flags.
    void help_data()
    {
        QTest::addColumn<QString>("verb");
        QTest::addColumn<QStringList>("shows");
        QTest::newRow("add") << "add"
                             << QStringList{
                                    "Usage: corvane add folder PATH | link URL | command COMMAND | document PATH",
                                    "--title",
                                    "--project",
                                    "--workdir",
                                    "--background",
                                    "--terminal",
                                    "--no-suspend",
                                    "--manual",
                                    "--browser"};
        QTest::newRow("show") << "show" << QStringList{"Usage: corvane show [PROJECT] [--json]", "--json"};
        QTest::newRow("delete") << "delete" << QStringList{"Usage: corvane delete PROJECT --yes", "--yes"};
        QTest::newRow("capture") << "capture" << QStringList{"Usage: corvane capture [--print]", "--print"};
        QTest::newRow("doctor") << "doctor" << QStringList{"Usage: corvane doctor"};
    }

    void help()
    {
        QFETCH(QString, verb);
        QFETCH(QStringList, shows);
        // helpText with an unknown verb returns an empty optional, which the check against explode
        // below relies on.
        const std::optional<QString> text = CommandLine::helpText(verb);
        QVERIFY(text);
        // Each expected piece only needs to appear somewhere in the verb's help.
        for (const QString &part : shows)
            QVERIFY2(text->contains(part), qPrintable(part + QStringLiteral(" is missing from\n") + *text));
        QVERIFY(!CommandLine::helpText(QStringLiteral("explode")));
    }

    void helpListsEveryVerb()
    {
        // With no verb, helpText gives the overall list. Each verb must start a line indented by
        // two spaces there and also have its own help.
        const QString text = CommandLine::helpText();
        for (const char *verb : {"list", "show", "new", "add", "remove", "delete", "open", "resume", "pause", "break",
                                 "return", "capture", "export", "help"}) {
            const QString line = QStringLiteral("\n  ") + QLatin1String(verb);
            QVERIFY2(text.contains(line) && CommandLine::helpText(QLatin1String(verb)),
                     qPrintable(QLatin1String(verb)));
        }
        // The doctor entry is checked as a whole line, including the spaces that pad the verb to
        // its description.
        QVERIFY(text.contains(QStringLiteral("\n  doctor          print what Corvane can do on this desktop\n")));
    }

    // Texts that would reach the running copy are held to what its fields take, before it is asked.
    void refusal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refusal"); // empty: goes ahead

        // Notes and names accept at most 32767 characters. One more, whether appended or given as
        // an extra word joined with a space, is refused.
        const QString longest(32767, u'n');
        QTest::newRow("a note as long as the field takes") << QStringList{"break", longest} << "";
        QTest::newRow("a longer note") << QStringList{"break", longest + u'n'}
                                       << "The note is too long (more than 32,767 characters).";
        QTest::newRow("a longer note in words")
            << QStringList{"break", longest, "n"} << "The note is too long (more than 32,767 characters).";
        QTest::newRow("a name as long as the field takes") << QStringList{"resume", longest} << "";
        QTest::newRow("a longer name") << QStringList{"resume", longest + u'x'}
                                       << "The project’s name or id is too long (more than 32,767 characters).";
        // A path may be one character longer: "/" plus 32767 (32768 in all) is accepted, and "/"
        // plus 32768 is refused, matching the message.
        QTest::newRow("a path as long as the field takes")
            << QStringList{"add", "folder", "/" + QString(32767, u'p')} << "";
        QTest::newRow("a longer path") << QStringList{"add", "folder", "/" + QString(32768, u'p')}
                                       << "The path is too long (more than 32,768 characters).";
        // QStringLiteral keeps the embedded NUL, giving a four-character string with the NUL in
        // the middle.
        QTest::newRow("a NUL in a command")
            << QStringList{"add", "command", QStringLiteral("ls\0x")} << "A command can’t contain a NUL character.";
        // Titles have a smaller limit; 1025 characters is one past it.
        QTest::newRow("a longer title") << QStringList{"add", "link", "x.org", "--title", QString(1025, u't')}
                                        << "The name is too long (more than 1,024 characters).";
        QTest::newRow("a longer project to show")
            << QStringList{"show", longest + u'x'}
            << "The project’s name or id is too long (more than 32,767 characters).";
    }

    void refusal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        // parse accepts every row here. refusal() is the separate check, and it returns an empty
        // optional when the line may go ahead.
        const CommandLine line = CommandLine::parse(QStringList{"corvane"} + arguments);
        QVERIFY(line.error.isEmpty());
        QCOMPARE(line.refusal().value_or(QString()), refusal);
    }

    void aWrongWordIsEchoedShort_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        // The echo keeps the first 60 UTF-16 units of the word and then adds an ellipsis. A
        // command shows the 59 w plus one x, and an option shows the dash plus the 59 w. When the
        // 60th unit is the first half of an emoji's surrogate pair, the cut steps back to the 59
        // w.
        const QString start(59, u'w');
        QTest::newRow("a command") << QStringList{start + QString(100000, u'x')}
                                   << "Unknown command “" + start + "x…”. See “corvane --help”.";
        QTest::newRow("an option") << QStringList{"-" + start + QString(100000, u'x')}
                                   << "Unknown option “-" + start + "…”. See “corvane --help”.";
        QTest::newRow("an emoji on the cut")
            << QStringList{start + QStringLiteral("🍜🍜")} << "Unknown command “" + start + "…”. See “corvane --help”.";
    }

    void aWrongWordIsEchoedShort()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QCOMPARE(CommandLine::parse(QStringList{"corvane"} + arguments).error, error);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
