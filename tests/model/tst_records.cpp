/*
 * Qt Test cases for the JSON coding of the app's records. Records are built either as C++ values
 * (richProject, richSettings) or from JSON fixtures, written with JsonWriter through Json::write,
 * and read back with Json::decode. The helpers writtenBytes, writtenObject and roundTrip all go
 * through the written bytes, so a test can check the exact bytes, the written JSON object, or
 * equality after decoding. Each data-driven slot pairs a _data table of fixtures with a body that
 * picks the record type by a name in the table and then checks which keys are written or which
 * DecodingError message is thrown. The other slots cover position labels, enumeration raw values,
 * suggestion identifiers, and equality and hashing.
 */
#include "base/Errors.h"
#include "model/JsonCoding.h"
#include "model/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Builds a distinct, predictable UUID from a small number. The number is padded in decimal to the
// twelve digits of the last group, so id(1) ends in 000000000001 and id(10) ends in 000000000010.
QUuid id(int n)
{
    // Decimal digits are also hex digits, so every padded result is a well-formed UUID string for
    // n from 0 up to twelve digits.
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Parses a JSON fixture that must be an object, for tests that decode a hand-written record.
QJsonObject parse(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    // A malformed fixture aborts the run here rather than quietly yielding an empty object, which
    // would make a later failure look like a decoding bug.
    if (error.error != QJsonParseError::NoError)
        qFatal("fixture is not JSON: %s", qPrintable(error.errorString()));
    // If the fixture is an array, this returns an empty object.
    return doc.object();
}

// A project with every optional field set and every list filled, nested records included.
Project richProject()
{
    // Sets every optional field and fills every list, using awkward values: non-ASCII and quote
    // characters in text, shell operators in a command, a newline in a clip, and dates with long
    // fractional parts that the writer must keep exactly.
    Project p;
    p.id = id(1);
    p.name = QStringLiteral("Atlas “Rebrand” ✓");
    p.subtitle = QStringLiteral("Identity & launch");
    p.symbol = QStringLiteral("globe.americas.fill");
    p.accent = AccentColor::amber;
    p.folders = {
        FolderItem{id(2), QStringLiteral("Brand"), QStringLiteral("/home/me/Brand"), QStringLiteral("folder.fill")}};
    // The two links differ on purpose: the first sets browser and openOnResume, the second leaves
    // both unset. This gives both the present and the absent form of each optional key.
    p.links = {LinkItem{id(3), QStringLiteral("Board"), QStringLiteral("https://example.com/a?b=c"),
                        QStringLiteral("Google Chrome"), QStringLiteral("safari"), false},
               LinkItem{id(4), QStringLiteral("Docs"), QStringLiteral("https://example.com/docs"), std::nullopt,
                        QStringLiteral("book"), std::nullopt}};
    p.commands = {CommandItem{id(5), QStringLiteral("Build"), QStringLiteral("make -j2 && echo 'done'"),
                              QStringLiteral("/home/me/src"), true, true, false}};
    p.clips = {ClipboardClip{id(6), QStringLiteral("line one\nline two"), 787654321.123456}};
    // The PDF gets a page position and the film gets a seconds position with an empty note, so
    // both alternatives of the position variant are written.
    DocumentItem pdf{id(7), QStringLiteral("Guide.pdf"), QStringLiteral("/home/me/Guide.pdf"), 700000000.5,
                     std::nullopt};
    pdf.spot = DocumentSpot{DocumentSpot::Position::page(12), QStringLiteral("the table")};
    DocumentItem film{id(8), QStringLiteral("Cut.mov"), QStringLiteral("/home/me/Cut.mov"), 700000001.25, std::nullopt};
    film.spot = DocumentSpot{DocumentSpot::Position::seconds(65.5), QString()};
    p.documents = {pdf, film};
    p.snapshots = {ProjectSnapshot{
        id(9), QStringLiteral("Snapshot 1"), 786000000.0, QStringLiteral("note"), {id(3), id(4)}, {id(2)}}};
    p.lastOpened = 787000000.987654321;
    p.focusNote = QStringLiteral("Finalize launch typography");
    p.isFavorite = true;

    Continuity c;
    // The checkpoint fills its two lists and both of its maps: document path to date, and
    // repository path to ref.
    c.checkpoint = Checkpoint{786500000.0,
                              QStringLiteral("focus"),
                              QStringLiteral("Opened Board"),
                              {QStringLiteral("https://example.com/a?b=c")},
                              {QStringLiteral("/home/me/Brand")},
                              {{QStringLiteral("/home/me/Guide.pdf"), 700000000.5}},
                              {{QStringLiteral("/home/me/Brand"), QStringLiteral("refs/heads/main")}}};
    c.lastAction = QStringLiteral("Build exited with status 0");
    c.returnMarker = ReturnMarker{QStringLiteral("halfway through"), id(7), true};
    c.lastWorkID = id(3);
    c.active = true;
    c.learning = true;
    // One window has a folder path and no owner, the other has an owner and no folder path, so
    // each optional member of ManagedWindow appears both set and unset.
    c.windows = {ManagedWindow{id(2), WindowHost::fileManager, QStringLiteral("0x1a00003"), 786000001.5, true,
                               QStringLiteral("/home/me/Brand"), std::nullopt},
                 ManagedWindow{id(5), WindowHost::terminal, QStringLiteral("0x2c00007|/dev/pts/3"), 786000002.0, false,
                               std::nullopt, WindowOwner{4242, 918273}}};
    c.suggestions = {Suggestion{Suggestion::Kind::tab, QStringLiteral("https://example.com/x"), QStringLiteral("X"),
                                QStringLiteral("Safari"), QStringLiteral("Seen often")},
                     Suggestion{Suggestion::Kind::folder, QStringLiteral("/home/me/Other"), QStringLiteral("Other"),
                                std::nullopt, QStringLiteral("Opened nearby")}};
    // Given out of order so the writer's sorting shows: the writing test expects "a" before "b".
    c.dismissed = {QStringLiteral("b"), QStringLiteral("a")};
    c.sightings = {{QStringLiteral("a"), 786000003.0}};
    p.continuity = c;
    p.documentHistory = std::vector<DocumentVisit>{
        DocumentVisit{id(10),
                      787000001.0,
                      DocumentVisit::Source::windows,
                      {DocumentReference{QStringLiteral("Guide.pdf"), QStringLiteral("/home/me/Guide.pdf")}}}};
    return p;
}

// Assigns every settings field explicitly, including the ones that may be left unset, so the round
// trip covers each key with a value.
AppSettings richSettings()
{
    AppSettings s;
    s.launchAtLogin = true;
    s.showInTray = false;
    s.clipboardCaptureOptIn = true;
    s.confirmBeforeRunningCommands = false;
    s.documentHistoryEnabled = false;
    s.observeDocumentWindows = true;
    s.restoreDocuments = false;
    s.restoreLinks = true;
    s.restoreFolders = false;
    return s;
}

// The bytes the library file's writer gives for one record.
template <typename T> QByteArray writtenBytes(const T &value)
{
    // A fresh writer per call, so the bytes hold this one record and nothing else.
    JsonWriter out;
    Json::write(out, value);
    return out.take();
}

// The record as written, read back as a plain JSON object.
template <typename T> QJsonObject writtenObject(const T &value)
{
    // Invalid bytes would give an empty object here. Tests then see missing keys rather than a
    // parse error.
    return QJsonDocument::fromJson(writtenBytes(value)).object();
}

template <typename T> T roundTrip(const T &value)
{
    // Through bytes, as the library file does, not just through the in-memory object.
    const QByteArray bytes = writtenBytes(value);
    // Any problem in the written JSON shows up as a DecodingError or as a mismatch in the caller's
    // comparison.
    return Json::decode<T>(QJsonDocument::fromJson(bytes).object());
}

} // namespace

// A Qt Test class: every private slot below runs as one test function, and each slot with a _data
// partner runs once per table row.
class RecordsTest : public QObject {
    Q_OBJECT

private slots:
    void everyRecordSurvivesARoundTrip()
    {
        // The whole project is compared first, so a mismatch anywhere in the tree fails this slot.
        const Project project = richProject();
        QCOMPARE(roundTrip(project), project);
        QCOMPARE(roundTrip(richSettings()), richSettings());
        // A default settings value round-trips too, which covers the case where the optional
        // settings are left unset.
        QCOMPARE(roundTrip(AppSettings{}), AppSettings{});
        // Each nested record on its own, so a failure points at the record.
        QCOMPARE(roundTrip(*project.continuity), *project.continuity);
        QCOMPARE(roundTrip(*project.continuity->checkpoint), *project.continuity->checkpoint);
        QCOMPARE(roundTrip(project.continuity->windows[0]), project.continuity->windows[0]);
        QCOMPARE(roundTrip(project.documents[0]), project.documents[0]);
        QCOMPARE(roundTrip(project.documents[1]), project.documents[1]);
        QCOMPARE(roundTrip(project.snapshots[0]), project.snapshots[0]);
        QCOMPARE(roundTrip((*project.documentHistory)[0]), (*project.documentHistory)[0]);
    }

    void writingIsDeterministicAndUsesCanonicalForms()
    {
        // Determinism is checked across two separately built but equal projects, not just by
        // writing one object twice.
        const Project project = richProject();
        const QByteArray first = writtenBytes(project);
        // Byte equality rules out key order, number formatting or sorting that depends on anything
        // other than the values.
        QCOMPARE(writtenBytes(richProject()), first);

        const QJsonObject continuity = writtenObject(*project.continuity);
        QCOMPARE(continuity.value(QStringLiteral("dismissed")).toArray(),
                 QJsonArray({QStringLiteral("a"), QStringLiteral("b")}));
        // Identifiers are written upper-case and read in either case.
        QCOMPARE(writtenObject(project).value(QStringLiteral("id")).toString(),
                 QStringLiteral("00000000-0000-4000-8000-000000000001"));
        // Starts from a correctly written folder and swaps in a lower-case id, so only the id's
        // case differs from valid writer output.
        QJsonObject lower = writtenObject(project.folders[0]);
        lower[QStringLiteral("id")] = QStringLiteral("0000000a-0000-4000-8000-0000000000ff");
        // Uuid::text renders the decoded id in upper case whatever the case of the input.
        QCOMPARE(Uuid::text(Json::decode<FolderItem>(lower).id),
                 QStringLiteral("0000000A-0000-4000-8000-0000000000FF"));
        // The spot's tagged form: {"page": {"_0": 12}}.
        QCOMPARE(writtenObject(*project.documents[0].spot).value(QStringLiteral("position")).toObject(),
                 parse(R"({"page": {"_0": 12}})"));
    }

    // Each row gives a record type, a minimal JSON fixture that leaves out or nulls optional keys,
    // and the keys that must then be absent from the rewritten JSON.
    void optionalKeys_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("absentAfterWrite");

        QTest::newRow("project without continuity and history")
            << "project"
            << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","name":"A","subtitle":"","symbol":"s",
                "accent":"sky","folders":[],"links":[],"commands":[],"clips":[],"documents":[],"snapshots":[],
                "lastOpened":1,"focusNote":"","isFavorite":false})")
            << QStringList{"continuity", "documentHistory"};
        // Explicit nulls for optional records must decode as unset and then be left out on
        // writing, just like missing keys.
        QTest::newRow("nulls read as not set")
            << "project"
            << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","name":"A","subtitle":"","symbol":"s",
                "accent":"sky","folders":[],"links":[],"commands":[],"clips":[],"documents":[],"snapshots":[],
                "lastOpened":1,"focusNote":"","isFavorite":false,"continuity":null,"documentHistory":null})")
            << QStringList{"continuity", "documentHistory"};
        QTest::newRow("link without browser and open flag")
            << "link"
            << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","url":"u","symbol":"s"})")
            << QStringList{"browser", "openOnResume"};
        QTest::newRow("command without directory and job flag")
            << "command"
            << QByteArray(
                   R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","command":"ls","runOnRestore":true})")
            << QStringList{"workingDirectory", "managedJob", "suspendOnPause"};
        // Only the required settings keys are given; the three opt-in style keys are left out and
        // must stay out after writing.
        QTest::newRow("settings with only the required keys")
            << "settings"
            << QByteArray(R"({"launchAtLogin":false,"showMenuBar":true,"confirmBeforeRunningCommands":true,
                "restoreDocuments":true,"restoreLinks":true,"restoreFolders":true})")
            << QStringList{"clipboardCaptureOptIn", "documentHistoryEnabled", "observeDocumentWindows"};
        QTest::newRow("continuity without the four optional keys")
            << "continuity"
            << QByteArray(
                   R"({"active":false,"learning":false,"windows":[],"suggestions":[],"dismissed":[],"sightings":{}})")
            << QStringList{"checkpoint", "lastAction", "returnMarker", "lastWorkID"};
        // Only the target is optional here; note and pending are required.
        QTest::newRow("return marker without target")
            << "returnMarker" << QByteArray(R"({"note":"","pending":true})") << QStringList{"target"};
        QTest::newRow("window without folder path")
            << "window" << QByteArray(R"({"resource":"00000000-0000-4000-8000-000000000001","host":"com.apple.Safari",
                "identifier":"1","launch":0,"parked":false})")
            << QStringList{"folderPath", "owner"};
        QTest::newRow("checkpoint without last action")
            << "checkpoint"
            << QByteArray(R"({"date":0,"focus":"","tabs":[],"folders":[],"documents":{},"repositories":{}})")
            << QStringList{"lastAction"};
        QTest::newRow("suggestion without browser")
            << "suggestion" << QByteArray(R"({"kind":"folder","value":"/a","title":"a","reason":"r"})")
            << QStringList{"browser"};
    }

    void optionalKeys()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QStringList, absentAfterWrite);
        // fromJson gives an empty document for bad input, hence the check below that a fixture
        // actually parsed.
        const QJsonObject object = QJsonDocument::fromJson(json).object();
        QVERIFY(!object.isEmpty());

        QJsonObject written;
        // Dispatches on the table's record name because each row needs a different decode type. A
        // name that is not listed fails the row instead of passing without a check.
        if (record == u"project")
            written = writtenObject(Json::decode<Project>(object));
        else if (record == u"link")
            written = writtenObject(Json::decode<LinkItem>(object));
        else if (record == u"command")
            written = writtenObject(Json::decode<CommandItem>(object));
        else if (record == u"settings")
            written = writtenObject(Json::decode<AppSettings>(object));
        else if (record == u"continuity")
            written = writtenObject(Json::decode<Continuity>(object));
        else if (record == u"returnMarker")
            written = writtenObject(Json::decode<ReturnMarker>(object));
        else if (record == u"window")
            written = writtenObject(Json::decode<ManagedWindow>(object));
        else if (record == u"checkpoint")
            written = writtenObject(Json::decode<Checkpoint>(object));
        else if (record == u"suggestion")
            written = writtenObject(Json::decode<Suggestion>(object));
        else
            QFAIL("unknown record in table");

        // An unset optional must be left out of the written JSON, not written as an empty value.
        for (const QString &key : absentAfterWrite)
            QVERIFY2(!written.contains(key), qPrintable(key));
        // The writer must not write null for any key. Together with the loop above, this means
        // unset optionals are omitted.
        for (auto it = written.constBegin(); it != written.constEnd(); ++it)
            QVERIFY2(!it.value().isNull(), qPrintable(it.key()));
    }

    // Checks what the accessors report when optional keys are absent, which the optionalKeys table
    // alone does not show.
    void unsetOptionalsReadWithTheirDefaults()
    {
        const auto link = Json::decode<LinkItem>(
            parse(R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","url":"u","symbol":"s"})"));
        // An absent openOnResume reads as "open on resume".
        QVERIFY(link.opensOnResume());
        QVERIFY(!link.browser);
        const auto command = Json::decode<CommandItem>(
            parse(R"({"id":"00000000-0000-4000-8000-000000000001","title":"T","command":"ls","runOnRestore":false})"));
        // An absent managedJob reads as not a managed job.
        QVERIFY(!command.isManagedJob());
        const auto settings = Json::decode<AppSettings>(
            parse(R"({"launchAtLogin":false,"showMenuBar":true,"confirmBeforeRunningCommands":true,
                      "restoreDocuments":true,"restoreLinks":true,"restoreFolders":true})"));
        // With the optional settings keys left out, clipboard capture is off, document history is
        // on and document-window observing is off.
        QVERIFY(!settings.captureClipboardOnSwitch());
        QVERIFY(settings.recordsDocumentHistory());
        QVERIFY(!settings.observesDocumentWindows());

        // Setting the opt-in alone turns capture on, so the opt-in is what gates it here.
        AppSettings optedIn = settings;
        optedIn.clipboardCaptureOptIn = true;
        QVERIFY(optedIn.captureClipboardOnSwitch());
        // An explicit false keeps a link closed.
        LinkItem closed;
        closed.openOnResume = false;
        QVERIFY(!closed.opensOnResume());
    }

    // Each row gives JSON that must fail to decode and the exact DecodingError description
    // expected, so the error texts are part of what is tested.
    void strictFailures_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");

        // A valid minimal project. Each project row below breaks it with one substring
        // replacement, so the failure comes from that edit alone.
        const QByteArray project = R"({"id":"00000000-0000-4000-8000-000000000001","name":"A","subtitle":"",
            "symbol":"s","accent":"sky","folders":[],"links":[],"commands":[],"clips":[],"documents":[],
            "snapshots":[],"lastOpened":1,"focusNote":"","isFavorite":false})";
        // QByteArray::replace changes every occurrence. Each `from` below occurs once in the base
        // fixture, so one field is edited.
        auto withProject = [&](const char *from, const char *to) {
            QByteArray json = project;
            json.replace(from, to);
            return json;
        };
        QTest::newRow("project missing clips")
            << "project" << withProject(R"("clips":[],)", "") << "project: missing key 'clips'";
        QTest::newRow("accent outside the six")
            << "project" << withProject(R"("sky")", R"("teal")") << "project: unknown accent 'teal'";
        QTest::newRow("name is a number")
            << "project" << withProject(R"("name":"A")", R"("name":7)") << "project: key 'name' must be a string";
        QTest::newRow("favourite is a string")
            << "project" << withProject(R"("isFavorite":false)", R"("isFavorite":"no")")
            << "project: key 'isFavorite' must be true or false";
        QTest::newRow("date is a string") << "project" << withProject(R"("lastOpened":1)", R"("lastOpened":"1")")
                                          << "project: key 'lastOpened' must be a number";
        QTest::newRow("folders is an object") << "project" << withProject(R"("folders":[])", R"("folders":{})")
                                              << "project: key 'folders' must be a list";
        // The three UUID rows show that only the plain hyphenated form is accepted: braces, a
        // missing hyphen and a non-hex digit are all refused.
        QTest::newRow("uuid with braces")
            << "project"
            << withProject("00000000-0000-4000-8000-000000000001", "{00000000-0000-4000-8000-000000000001}")
            << "project: key 'id' is not a valid UUID";
        QTest::newRow("uuid without hyphens")
            << "project" << withProject("00000000-0000-4000-8000-000000000001", "00000000000040008000000000000001")
            << "project: key 'id' is not a valid UUID";
        QTest::newRow("uuid with a non-hex digit")
            << "project" << withProject("00000000-0000-4000-8000-000000000001", "00000000-0000-4000-8000-00000000000g")
            << "project: key 'id' is not a valid UUID";
        QTest::newRow("a null required key") << "project" << withProject(R"("focusNote":"")", R"("focusNote":null)")
                                             << "project: key 'focusNote' must be a string";
        // An error inside a nested record surfaces under the nested record's own label, not the
        // project's.
        QTest::newRow("a bad nested record fails the project")
            << "project"
            << withProject(R"("commands":[])",
                           R"("commands":[{"id":"00000000-0000-4000-8000-000000000002","title":"T","command":"ls"}])")
            << "command: missing key 'runOnRestore'";
        // Keys are checked in member order, not in the sorted order they are written in.
        QTest::newRow("two problems: the first member is named")
            << "project" << withProject(R"("name":"A")", R"("name":7)").replace(R"("clips":[],)", "")
            << "project: key 'name' must be a string";
        // This fixture has two faults, 'windows' as an object and 'sightings' missing. The message
        // names 'windows', the member checked first.
        QTest::newRow("two problems in a nested record")
            << "continuity"
            << QByteArray(R"({"active":false,"learning":false,"windows":{},"suggestions":[],"dismissed":[]})")
            << "continuity: key 'windows' must be a list";
        QTest::newRow("continuity missing sightings")
            << "continuity"
            << QByteArray(R"({"active":false,"learning":false,"windows":[],"suggestions":[],"dismissed":[]})")
            << "continuity: missing key 'sightings'";
        QTest::newRow("unknown window host")
            << "window"
            << QByteArray(R"({"resource":"00000000-0000-4000-8000-000000000001","host":"org.mozilla.firefox",
                "identifier":"1","launch":0,"parked":false})")
            << "window: unknown host 'org.mozilla.firefox'";
        // pid must be a whole number of at least 1; 1.5 fails on wholeness even though it is above
        // the bound.
        QTest::newRow("window owner with a pid that is not whole")
            << "window" << QByteArray(R"({"resource":"00000000-0000-4000-8000-000000000001","host":"com.apple.Safari",
                "identifier":"1","launch":0,"parked":false,"owner":{"pid":1.5,"started":0}})")
            << "window owner: key 'pid' must be a whole number of at least 1";
        QTest::newRow("window owner with a negative start")
            << "window" << QByteArray(R"({"resource":"00000000-0000-4000-8000-000000000001","host":"com.apple.Safari",
                "identifier":"1","launch":0,"parked":false,"owner":{"pid":7,"started":-1}})")
            << "window owner: key 'started' must be a whole number of at least 0";
        // The position is a tagged object that must hold exactly one key, a known tag. Both two
        // known keys and one unknown key fail with the same message.
        QTest::newRow("spot with both keys")
            << "spot" << QByteArray(R"({"position":{"page":{"_0":1},"seconds":{"_0":2}},"note":""})")
            << "Invalid number of keys found, expected one.";
        QTest::newRow("spot with no known key") << "spot" << QByteArray(R"({"position":{"minute":{"_0":1}},"note":""})")
                                                << "Invalid number of keys found, expected one.";
        QTest::newRow("page that is not whole") << "spot" << QByteArray(R"({"position":{"page":{"_0":1.5}},"note":""})")
                                                << "spot position: key '_0' must be a whole page number";
        QTest::newRow("unknown suggestion kind")
            << "suggestion" << QByteArray(R"({"kind":"file","value":"/a","title":"a","reason":"r"})")
            << "suggestion: unknown kind 'file'";
        QTest::newRow("visit with an unknown source")
            << "visit"
            << QByteArray(R"({"id":"00000000-0000-4000-8000-000000000001","date":0,"source":"disk","documents":[]})")
            << "document visit: unknown source 'disk'";
        // The only row whose JSON is an array, for which the body below wraps the array as the
        // value.
        QTest::newRow("record that is not an object")
            << "settings" << QByteArray("[1]") << "settings: expected an object";
    }

    void strictFailures()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        // The value stays an array when the document is not an object, so decode's own "expected
        // an object" check runs.
        const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        try {
            // The decode results are discarded; only whether a DecodingError is thrown, and its
            // text, matter.
            if (record == u"project")
                Json::decode<Project>(value);
            else if (record == u"continuity")
                Json::decode<Continuity>(value);
            else if (record == u"window")
                Json::decode<ManagedWindow>(value);
            else if (record == u"spot")
                Json::decode<DocumentSpot>(value);
            else if (record == u"suggestion")
                Json::decode<Suggestion>(value);
            else if (record == u"visit")
                Json::decode<DocumentVisit>(value);
            else if (record == u"settings")
                Json::decode<AppSettings>(value);
            else
                QFAIL("unknown record in table");
        } catch (const DecodingError &error) {
            // Exact string match, so a change to any error message's wording fails its row.
            QCOMPARE(error.description(), message);
            return;
        }
        // Reached only when decoding threw nothing. A QFAIL for an unknown record returns before
        // this point.
        QFAIL("decoding succeeded");
    }

    void unknownKeysAreIgnored()
    {
        // "colour" and "x" are not ReturnMarker keys and are skipped without error. The absent
        // target decodes as unset.
        const auto marker = Json::decode<ReturnMarker>(parse(R"({"note":"n","pending":false,"colour":"teal","x":{}})"));
        QCOMPARE(marker, (ReturnMarker{QStringLiteral("n"), std::nullopt, false}));
    }

    void suggestionIdentity()
    {
        // Expects the suggestion id to be a digest string compared against fixed reference values.
        const Suggestion folder{Suggestion::Kind::folder, QStringLiteral("/Users/me/Design"), QStringLiteral("Design"),
                                std::nullopt, QStringLiteral("r")};
        // Reference digests computed independently of this code.
        QCOMPARE(folder.id(), QStringLiteral("180f44f3a30e2a6f6847b2cf7f9e086a7af1d3a1804cdb2535cafbf605a5368b"));
        const Suggestion tab{Suggestion::Kind::tab, QStringLiteral("https://example.com/é"), QString(), std::nullopt,
                             QString()};
        QCOMPARE(tab.id(), QStringLiteral("90face793fa9e87253306e4ec5553a4b610f99cf7c932708f60a9e816f308888"));

        // Changing title, reason and browser leaves the id unchanged though the records compare
        // unequal, so the id depends on kind and value only.
        Suggestion renamed = folder;
        renamed.title = QStringLiteral("Other title");
        renamed.reason = QStringLiteral("other reason");
        renamed.browser = QStringLiteral("Safari");
        QCOMPARE(renamed.id(), folder.id());
        QVERIFY(renamed != folder);

        // Same value with a different kind gives a different id, so kind is part of the digest
        // input.
        Suggestion asTab = folder;
        asTab.kind = Suggestion::Kind::tab;
        QVERIFY(asTab.id() != folder.id());
    }

    // Page rows print "Page N". Seconds rows print minutes and zero-padded seconds after rounding
    // to the nearest second: 65 gives 1:05, 3600 gives 60:00 because minutes never roll into
    // hours, and 59.6 rounds to 60 and so gives 1:00.
    void positionLabel_data()
    {
        QTest::addColumn<bool>("isPage");
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("label");
        QTest::newRow("page 12") << true << 12.0 << "Page 12";
        QTest::newRow("page 1") << true << 1.0 << "Page 1";
        QTest::newRow("65 s") << false << 65.0 << "1:05";
        QTest::newRow("zero") << false << 0.0 << "0:00";
        QTest::newRow("under a minute") << false << 9.0 << "0:09";
        QTest::newRow("an hour stays in minutes") << false << 3600.0 << "60:00";
        QTest::newRow("rounds to the nearest second") << false << 59.6 << "1:00";
    }

    void positionLabel()
    {
        QFETCH(bool, isPage);
        QFETCH(double, amount);
        QFETCH(QString, label);
        // Page amounts arrive as whole doubles in the table and are truncated to int here.
        const auto position =
            isPage ? DocumentSpot::Position::page(int(amount)) : DocumentSpot::Position::seconds(amount);
        QCOMPARE(position.label(), label);
    }

    void secondsKeepTheirFraction()
    {
        // 65.0 is a whole number, so this checks that a seconds position is not read back as a
        // page.
        const DocumentSpot spot{DocumentSpot::Position::seconds(65.0), QString()};
        const DocumentSpot read = roundTrip(spot);
        QVERIFY(std::holds_alternative<DocumentSpot::Seconds>(read.position.value));
        QCOMPARE(read.position.label(), QStringLiteral("1:05"));
        // 0.1 + 0.2 is not exactly 0.3 as a double, so exact equality after the round trip shows
        // the writer keeps every bit of the value.
        const DocumentSpot precise{DocumentSpot::Position::seconds(0.1 + 0.2), QString()};
        QCOMPARE(roundTrip(precise), precise);
    }

    void windowHosts_data()
    {
        // The host is stored as int in the table and cast back to WindowHost in the body.
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("display");
        QTest::newRow("finder") << int(WindowHost::fileManager) << "com.apple.finder"
                                << "The file manager";
        QTest::newRow("chrome") << int(WindowHost::chromium) << "com.google.Chrome"
                                << "The browser";
        QTest::newRow("safari") << int(WindowHost::firefox) << "com.apple.Safari"
                                << "Firefox";
        QTest::newRow("terminal") << int(WindowHost::terminal) << "com.apple.Terminal"
                                  << "The terminal";
    }

    void windowHosts()
    {
        QFETCH(int, host);
        QFETCH(QString, raw);
        QFETCH(QString, display);
        // Each row checks three ways: enum to raw value, enum to display name, and raw value back
        // to the same enum.
        QCOMPARE(WindowHosts::rawValue(WindowHost(host)), raw);
        QCOMPARE(WindowHosts::displayName(WindowHost(host)), display);
        QCOMPARE(WindowHosts::fromRawValue(raw), std::optional(WindowHost(host)));
        // Raw values are matched case-sensitively: the upper-cased string is refused.
        QVERIFY(!WindowHosts::fromRawValue(raw.toUpper()));
    }

    // A document's window is stored under the file manager's value, which every reader of the
    // library knows, and comes back as the viewer's by its item; other windows keep their host.
    void documentWindowsAreToldByTheirItem()
    {
        Project project;
        project.name = QStringLiteral("Thesis");
        DocumentItem paper;
        paper.name = QStringLiteral("Paper.pdf");
        paper.path = QStringLiteral("/home/ann/Paper.pdf");
        FolderItem drafts;
        drafts.name = QStringLiteral("Drafts");
        drafts.path = QStringLiteral("/home/ann/Drafts");
        project.documents = {paper};
        project.folders = {drafts};
        Continuity continuity;
        // Three windows: a viewer window on a document, a file-manager window on a folder, and a
        // terminal window whose resource is also the document.
        continuity.windows = {
            {paper.id, WindowHost::viewer, QStringLiteral("1"), 1, true, std::nullopt, WindowOwner{10, 20}},
            {drafts.id, WindowHost::fileManager, QStringLiteral("2"), 2, false, drafts.path, std::nullopt},
            {paper.id, WindowHost::terminal, QStringLiteral("3|/dev/pts/1"), 3, false, std::nullopt, std::nullopt},
        };
        project.continuity = continuity;

        // Viewer and file manager share one raw value, so the written JSON alone cannot tell them
        // apart.
        QCOMPARE(WindowHosts::rawValue(WindowHost::viewer), QStringLiteral("com.apple.finder"));
        Project read = roundTrip(project);
        // After reading, the document's window has the file-manager host; only markDocumentWindows
        // changes it back.
        QCOMPARE(read.continuity->windows[0].host, WindowHost::fileManager);
        markDocumentWindows(read);
        // Full equality shows that only the document's file-manager window became a viewer window.
        // The terminal window on the same item and the folder's window keep their hosts.
        QCOMPARE(read, project);
    }

    void enumerationsListAndParseTheirCases()
    {
        QStringList accents;
        // allCases fixes the order, and the comparison below checks both the order and the raw
        // values.
        for (AccentColor accent : AccentColors::allCases())
            accents << AccentColors::rawValue(accent);
        QCOMPARE(accents, (QStringList{"electric", "coral", "mint", "violet", "amber", "sky"}));
        QCOMPARE(AccentColors::fromRawValue(QStringLiteral("mint")), std::optional(AccentColor::mint));
        // Accent raw values are matched case-sensitively.
        QVERIFY(!AccentColors::fromRawValue(QStringLiteral("Mint")));
        const auto coral = AccentColors::color(AccentColor::coral);
        // Exact compares of double literals: the colour components are expected to equal these
        // literals exactly.
        QCOMPARE(coral.red, 1.0);
        QCOMPARE(coral.green, 0.38);
        QCOMPARE(coral.blue, 0.43);

        QStringList titles;
        for (ProjectSection section : Sections::allCases())
            titles << Sections::title(section);
        QCOMPARE(titles, (QStringList{"Overview", "Folders", "Browser Tabs", "Commands", "Clipboard", "Documents",
                                      "Snapshots"}));
        // The raw value "tabs" differs from its title "Browser Tabs", and the check below shows a
        // title is not accepted as a raw value.
        QCOMPARE(Sections::fromRawValue(QStringLiteral("tabs")), std::optional(ProjectSection::tabs));
        QCOMPARE(Sections::symbol(ProjectSection::clipboard), QStringLiteral("doc.on.clipboard.fill"));
        QVERIFY(!Sections::fromRawValue(QStringLiteral("Overview")));
    }

    void equalityAndHashCoverEveryField()
    {
        const Project base = richProject();
        // Two equal but separately built projects must hash the same.
        QCOMPARE(qHash(base), qHash(richProject()));

        Project reordered = base;
        // Lists are compared in order, so the same links in swapped positions make the projects
        // unequal.
        std::swap(reordered.links[0], reordered.links[1]);
        QVERIFY(reordered != base);

        Project deep = base;
        // A flag two levels deep, inside an optional continuity and a list, still changes both
        // equality and the hash.
        deep.continuity->windows[1].parked = true;
        QVERIFY(deep != base);
        QVERIFY(qHash(deep) != qHash(base));

        Project unsetFlag = base;
        // Unset and explicit false are different values for equality and hashing, even though both
        // read as "not open on resume" only in the false case.
        unsetFlag.links[0].openOnResume = std::nullopt;
        QVERIFY(unsetFlag != base);
        QVERIFY(qHash(unsetFlag) != qHash(base));

        AppSettings a;
        AppSettings b;
        b.documentHistoryEnabled = true; // set to the value that "not set" means is still a difference
        QVERIFY(a != b);
        QVERIFY(qHash(a) != qHash(b));
    }
};

// Runs every slot with a non-GUI application object, as these tests need no windows.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
