// What `corvane` makes of its arguments.
#include "ui/main/CommandLine.h"

#include <QTest>

Q_DECLARE_METATYPE(CommandLine::Command)

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Command>("command");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<bool>("fails");

        using C = CommandLine::Command;
        QTest::newRow("nothing starts") << QStringList{} << C::start << "" << false << false << false;
        QTest::newRow("help") << QStringList{"--help"} << C::start << "" << true << false << false;
        QTest::newRow("short version") << QStringList{"-v"} << C::start << "" << false << true << false;
        QTest::newRow("list") << QStringList{"list"} << C::list << "" << false << false << false;
        QTest::newRow("resume by a name in words")
            << QStringList{"resume", "Atlas", "Rebrand"} << C::resume << "Atlas Rebrand" << false << false << false;
        QTest::newRow("resume by a quoted name")
            << QStringList{"resume", "Atlas Rebrand"} << C::resume << "Atlas Rebrand" << false << false << false;
        QTest::newRow("resume needs a project") << QStringList{"resume"} << C::resume << "" << false << false << true;
        QTest::newRow("resume of blanks needs a project")
            << QStringList{"resume", " "} << C::resume << " " << false << false << true;
        QTest::newRow("a project named like an option")
            << QStringList{"resume", "--help"} << C::resume << "--help" << false << false << false;
        QTest::newRow("break with a note") << QStringList{"break", "back", "after", "lunch"} << C::takeBreak
                                           << "back after lunch" << false << false << false;
        QTest::newRow("break without a note") << QStringList{"break"} << C::takeBreak << "" << false << false << false;
        QTest::newRow("a note in another script")
            << QStringList{"break", "обед 🍜"} << C::takeBreak << "обед 🍜" << false << false << false;
        QTest::newRow("return") << QStringList{"return"} << C::comeBack << "" << false << false << false;
        QTest::newRow("pause") << QStringList{"pause"} << C::pause << "" << false << false << false;
        QTest::newRow("capture") << QStringList{"capture"} << C::capture << "" << false << false << false;
        QTest::newRow("pause takes nothing") << QStringList{"pause", "now"} << C::pause << "" << false << false << true;
        QTest::newRow("unknown command") << QStringList{"explode"} << C::start << "" << false << false << true;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << C::start << "" << false << false << true;
        QTest::newRow("after --, a command") << QStringList{"--", "list"} << C::list << "" << false << false << false;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Command, command);
        QFETCH(QString, argument);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(bool, fails);

        const CommandLine line = CommandLine::parse(QStringList{"corvane"} + arguments);
        QCOMPARE(!line.error.isEmpty(), fails);
        if (fails)
            return;
        QCOMPARE(line.command, command);
        QCOMPARE(line.argument, argument);
        QCOMPARE(line.help, help);
        QCOMPARE(line.version, version);
    }

    // Texts that would reach the running copy are held to what its fields take, before it is asked.
    void refusal_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("refusal"); // empty: goes ahead

        const QString longest(32767, u'n');
        QTest::newRow("a note as long as the field takes") << QStringList{"break", longest} << "";
        QTest::newRow("a longer note") << QStringList{"break", longest + u'n'}
                                       << "The note is too long (more than 32,767 characters).";
        QTest::newRow("a longer note in words")
            << QStringList{"break", longest, "n"} << "The note is too long (more than 32,767 characters).";
        QTest::newRow("a name as long as the field takes") << QStringList{"resume", longest} << "";
        QTest::newRow("a longer name") << QStringList{"resume", longest + u'x'}
                                       << "The project’s name or id is too long (more than 32,767 characters).";
    }

    void refusal()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, refusal);
        const CommandLine line = CommandLine::parse(QStringList{"corvane"} + arguments);
        QVERIFY(line.error.isEmpty());
        QCOMPARE(line.refusal().value_or(QString()), refusal);
    }

    void aWrongWordIsEchoedShort_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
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
