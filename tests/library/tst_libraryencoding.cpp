// The library's direct writer must give exactly the bytes Qt's JSON writer gives for the same
// state, or the first save after an upgrade would rewrite (and back up) every library, and an
// unchanged save would stop recognising the file as unchanged.
#include "base/Errors.h"
#include "library/FastDecoder.h"
#include "library/LibraryEncoder.h"
#include "library/LibraryFile.h"
#include "support/ReferenceJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// The encoding as it was built before: a QJsonObject tree printed by QJsonDocument.
QByteArray qtEncoding(const PersistedState &state)
{
    // The projects array keeps the state's order, while QJsonObject stores its keys sorted, so the
    // root keys come out alphabetically whatever order they are inserted in. An unset selection
    // leaves the selectedProjectID key out entirely rather than writing null.
    QJsonArray projects;
    for (const Project &project : state.projects)
        projects.append(ReferenceJson::encode(project));
    QJsonObject root;
    root.insert(QStringLiteral("projects"), projects);
    if (state.selectedProjectID)
        root.insert(QStringLiteral("selectedProjectID"), Uuid::text(*state.selectedProjectID));
    root.insert(QStringLiteral("settings"), ReferenceJson::encode(state.settings));
    // Indented output puts each value on its own line, indented by four spaces per level; this is
    // the exact layout the writer under test has to reproduce byte for byte.
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Dereferences the parse result without checking it, so callers pass only well-formed literal UUID
// text.
QUuid uuid(const char *text)
{
    return *Uuid::parse(QString::fromLatin1(text));
}

// Reads a zero-terminated UTF-16 literal, so the text ends at the first zero unit.
QString text(const char16_t *units)
{
    return QString::fromUtf16(units);
}
// The length comes from the list rather than from a terminator, so zero units and lone surrogates
// given as numbers survive; the cast relies on QChar having the same layout as char16_t.
QString units(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar *>(list.begin()), qsizetype(list.size()));
}

// One project with every record kind and every optional set, each text field, set element
// and map key taken from `texts`, and every number set to `number`.
PersistedState fullState(const QStringList &texts, double number)
{
    // QStringList::value returns an empty string when the index is out of range, so an empty list
    // gives empty first, last and joined. With {"a","b"}, joined is "ab", first is "a" and last is
    // "b"; with a single text, first and last are equal.
    const QString joined = texts.join(QString());
    const QString first = texts.value(0);
    const QString last = texts.value(texts.size() - 1);

    Project project;
    project.id = uuid("0f2b6d7e-1c3a-4b5d-8e9f-a0b1c2d3e4f5");
    project.name = joined;
    project.subtitle = first;
    project.symbol = last;
    project.accent = AccentColor::amber;
    // Each pair of records below sets its optional fields in the first record and leaves them as
    // std::nullopt in the second, so both the written and the left-out form of every optional key
    // appear.
    project.folders = {{uuid("11111111-2222-3333-4444-555555555555"), first, joined, last}};
    project.links = {{uuid("21111111-2222-3333-4444-555555555555"), joined, first, last, joined, true},
                     {uuid("31111111-2222-3333-4444-555555555555"), last, joined, std::nullopt, first, std::nullopt}};
    project.commands = {
        {uuid("41111111-2222-3333-4444-555555555555"), first, joined, last, true, false},
        {uuid("51111111-2222-3333-4444-555555555555"), joined, last, std::nullopt, false, std::nullopt}};
    project.clips = {{uuid("61111111-2222-3333-4444-555555555555"), joined, number}};
    // Three documents cover a page position, a seconds position and no spot at all.
    DocumentItem pdf{uuid("71111111-2222-3333-4444-555555555555"), first, joined, number, std::nullopt};
    pdf.spot = DocumentSpot{DocumentSpot::Position::page(7), joined};
    DocumentItem media{uuid("81111111-2222-3333-4444-555555555555"), last, first, number, std::nullopt};
    media.spot = DocumentSpot{DocumentSpot::Position::seconds(number), last};
    DocumentItem unmarked{uuid("91111111-2222-3333-4444-555555555555"), joined, last, number, std::nullopt};
    project.documents = {pdf, media, unmarked};
    // The snapshot refers to the two link ids above and has an empty final list, so an empty array
    // is written inside a record.
    project.snapshots = {{uuid("a1111111-2222-3333-4444-555555555555"),
                          joined,
                          number,
                          first,
                          {uuid("21111111-2222-3333-4444-555555555555"), uuid("31111111-2222-3333-4444-555555555555")},
                          {}}};
    project.lastOpened = number;
    project.focusNote = joined;
    project.isFavorite = true;

    Continuity continuity;
    Checkpoint checkpoint;
    checkpoint.date = number;
    checkpoint.focus = joined;
    checkpoint.lastAction = first;
    // Every text becomes a set element and a map key. Duplicate texts, such as the two empty
    // strings in one row, collapse to a single key because insert and emplace keep the first
    // entry.
    for (const QString &value : texts) {
        checkpoint.tabs.insert(value);
        // Appending last makes the folder elements differ from the tab elements whenever last is
        // not empty.
        checkpoint.folders.insert(value + last);
        checkpoint.documents.emplace(value, number);
        checkpoint.repositories.emplace(value, joined);
        continuity.dismissed.insert(value);
        continuity.sightings.emplace(value, number);
    }
    continuity.checkpoint = checkpoint;
    continuity.lastAction = last;
    // The marker reuses the pdf document's id, and the first window below reuses the folder id, so
    // ids repeat across record kinds.
    continuity.returnMarker = ReturnMarker{joined, uuid("71111111-2222-3333-4444-555555555555"), true};
    continuity.lastWorkID = uuid("b1111111-2222-3333-4444-555555555555");
    continuity.active = true;
    continuity.learning = false;
    continuity.windows = {
        {uuid("11111111-2222-3333-4444-555555555555"), WindowHost::chromium, joined, number, true, first},
        {uuid("c1111111-2222-3333-4444-555555555555"), WindowHost::terminal, last, number, false, std::nullopt}};
    continuity.suggestions = {{Suggestion::Kind::tab, joined, first, last, joined},
                              {Suggestion::Kind::folder, first, last, std::nullopt, QString()}};
    project.continuity = continuity;
    project.documentHistory = std::vector<DocumentVisit>{
        {uuid("d1111111-2222-3333-4444-555555555555"),
         number,
         DocumentVisit::Source::windows,
         {{first, joined}, {last, first}}},
        {uuid("e1111111-2222-3333-4444-555555555555"), number, DocumentVisit::Source::shelf, {}},
    };

    PersistedState state;
    state.projects = {project};
    // The selection is set so that the optional root key is written.
    state.selectedProjectID = project.id;
    state.settings.launchAtLogin = true;
    state.settings.clipboardCaptureOptIn = false;
    state.settings.documentHistoryEnabled = true;
    state.settings.observeDocumentWindows = false;
    state.settings.restoreLinks = false;
    return state;
}

// Text from arbitrary UTF-16 units: surrogates alone, in pairs and reversed, controls, and
// characters of every UTF-8 length.
QString randomText(QRandomGenerator &random)
{
    // Units are drawn independently from this pool, so any pairing can arise, including a low
    // surrogate before a high one.
    static const char16_t pool[] = {u'a',   u'Z',   u'/',   u'"',   u'\\',  0x00,   0x01,   0x1f,
                                    0x7f,   0x80,   0xe9,   0x7ff,  0x800,  0x2028, 0x2029, 0xfeff,
                                    0xfffe, 0xffff, 0xd83d, 0xde00, 0xdbff, 0xdfff, 0xd800, 0xdc00};
    QString result;
    // bounded(12) yields 0 to 11 units, so empty text occurs too.
    const int length = int(random.bounded(12));
    for (int i = 0; i < length; ++i)
        result.append(QChar(pool[random.bounded(int(std::size(pool)))]));
    return result;
}

PersistedState randomState(quint32 seed)
{
    QRandomGenerator random(seed);
    PersistedState state;
    for (int p = 0; p < 3; ++p) {
        QStringList texts;
        for (int i = 0; i < 8; ++i)
            texts << randomText(random);
        // Fractions, integers and huge or tiny magnitudes, both signs.
        const double number = (random.bounded(2) ? -1.0 : 1.0) * random.generateDouble() *
                              std::pow(10.0, double(random.bounded(-30, 30)));
        // One state in three truncates toward zero to get integral values; small magnitudes
        // truncate to 0 or -0.
        PersistedState one = fullState(texts, random.bounded(3) == 0 ? std::trunc(number) : number);
        // Each of the three projects gets a fresh id; their inner record ids stay the fixed ones
        // from fullState.
        one.projects[0].id = Uuid::fresh();
        state.projects.push_back(one.projects[0]);
    }
    state.settings.observeDocumentWindows = true;
    return state;
}

} // namespace
// Registering the type lets QTest::addColumn and QFETCH carry whole states as row data.
Q_DECLARE_METATYPE(PersistedState)

namespace {

// How a save's snapshot differs from the one before it; unchanged projects stay shared.
enum class Step { unchanged, editOne, editSmall, reorder, add, remove, sameProjectTwice, settings, selection, allNew };

// The snapshot is taken by value, and its projects are shared pointers to const. A copy therefore
// shares every project, and only the entries a step replaces get new pointers. The indices 1 and 3
// need at least four projects, which the test below always builds.
LibrarySnapshot apply(Step step, LibrarySnapshot snapshot)
{
    // Copies the project and changes only the focus note, giving new content behind a new pointer.
    auto edited = [](const std::shared_ptr<const Project> &project, const QString &note) {
        Project copy = *project;
        copy.focusNote = note;
        return std::make_shared<const Project>(std::move(copy));
    };
    switch (step) {
    case Step::unchanged:
        break;
    case Step::editOne:
        snapshot.projects[1] = edited(snapshot.projects[1], QStringLiteral("a new note, “longer” than before"));
        break;
    case Step::editSmall:
        // Index 3 is the small project in the test below; its note becomes an empty string.
        snapshot.projects[3] = edited(snapshot.projects[3], QString());
        break;
    case Step::reorder:
        // The same pointers in reverse order, so the test expects no project to be encoded again.
        std::reverse(snapshot.projects.begin(), snapshot.projects.end());
        break;
    case Step::add: {
        Project added;
        added.id = Uuid::fresh();
        added.name = QStringLiteral("Added");
        // A project with only an id and a name is inserted at position 1, between kept projects.
        snapshot.projects.insert(snapshot.projects.begin() + 1, std::make_shared<const Project>(added));
        break;
    }
    case Step::remove:
        snapshot.projects.erase(snapshot.projects.begin());
        break;
    case Step::sameProjectTwice:
        // One pointer now appears twice; the test expects it to be encoded zero times.
        snapshot.projects.push_back(snapshot.projects.front());
        break;
    case Step::settings:
        snapshot.settings.observeDocumentWindows = true;
        snapshot.settings.restoreLinks = false;
        break;
    case Step::selection:
        snapshot.selectedProjectID.reset();
        break;
    case Step::allNew:
        // Rebuilding from state() gives equal content behind new pointers. The test expects all
        // four projects to be encoded again, so equal content in new copies is not reused.
        snapshot = LibrarySnapshot::of(snapshot.state());
        break;
    }
    return snapshot;
}

} // namespace
// Registration needed for Step to be used as a data column.
Q_DECLARE_METATYPE(Step)

class TestLibraryEncoding : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsQt_data()
    {
        QTest::addColumn<PersistedState>("state");

        // No projects, no selection and default settings.
        QTest::newRow("empty library") << PersistedState{};
        PersistedState bare;
        bare.projects.resize(2);
        bare.projects[0].id = uuid("00000000-0000-0000-0000-000000000000");
        bare.projects[0].lastOpened = 0;
        // Continuity and history are present but empty, so empty objects and arrays must be
        // written as Qt writes them.
        bare.projects[1].continuity = Continuity{};
        bare.projects[1].documentHistory = std::vector<DocumentVisit>{};
        bare.projects[1].lastOpened = 1;
        // All nine settings are given positionally, so none is left at its constructed value.
        bare.settings = AppSettings{false, false, true, false, true, true, false, false, false};
        QTest::newRow("empty records, lists, maps and sets") << bare;

        // The number carries more digits than a double holds, so the writer must print the rounded
        // value exactly as Qt does.
        QTest::newRow("plain text") << fullState({QStringLiteral("Thesis"), QStringLiteral("/home/ann/a b"),
                                                  QStringLiteral("https://example.org/p?a=1&b=2")},
                                                 712345678.987654321);
        QTest::newRow("empty strings") << fullState({QString(), QString()}, 1);

        QString controls;
        // Collects every unit from 0 up to 0x1f.
        for (char16_t u = 0; u < 0x20; ++u)
            controls.append(QChar(u));
        QTest::newRow("every control character")
            << fullState({controls, text(u"\x7f"), text(u"a\tb\nc\rd\be\ff")}, 0.5);
        QTest::newRow("quotes, backslashes and slashes")
            << fullState({text(u"\"quoted\""), text(u"C:\\path\\"), text(u"</script>/"), text(u"\\\"")}, 2);
        QTest::newRow("line and paragraph separators")
            << fullState({text(u"a\u2028b"), text(u"\u2029"), text(u"\u0085")}, 3);
        QTest::newRow("two- and three-byte characters") << fullState(
            {text(u"Café — “quoted” ’ …"), text(u"\u0080\u00a0\u00ff\u07ff"), text(u"\u0800中文\ufeff\ufffe\uffff")},
            4);
        QTest::newRow("astral characters") << fullState(
            {text(u"😀"), text(u"\U0010FFFF"), text(u"𝄞 music"), text(u"ab😀"), text(u"ab！"), text(u"！")}, 5);
        // A lone high surrogate, a lone low one after a letter, a reversed pair, a high surrogate
        // followed by a letter, and an extra high surrogate before a valid pair.
        QTest::newRow("broken surrogates")
            << fullState({units({0xd800}), units({u'x', 0xdc00}), units({0xdc00, 0xd800}), units({0xd83d, u'a'}),
                          units({0xdbff, 0xdbff, 0xdfff})},
                         6);
        // Map keys sort by UTF-16 unit: an astral character comes before U+FF01.
        QTest::newRow("map keys in every range")
            << fullState({QString(), text(u"A"), text(u"a"), text(u"abc"), text(u"é"), text(u"😀"), text(u"！"),
                          text(u"ab😀"), text(u"ab！"), units({0}), text(u"\x7f"), units({0xd800})},
                         7);
        // Five thousand repeats make text far longer than any small buffer.
        QTest::newRow("long text") << fullState({QString(text(u"long line é😀\n")).repeated(5000)}, 8);

        // Fixed seeds make every random row reproducible.
        for (quint32 seed : {1u, 2u, 3u, 4u})
            QTest::addRow("random text and numbers, seed %u", seed) << randomState(seed);
    }
    void sameBytesAsQt()
    {
        QFETCH(PersistedState, state);
        const QByteArray expected = qtEncoding(state);
        const QByteArray actual = LibraryFile::encode(state);
        // Finds the first differing byte; if one output is a prefix of the other, at stops at the
        // shorter length.
        if (actual != expected) {
            qsizetype at = 0;
            while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
                ++at;
            // Shows 80 bytes starting 40 before the difference; mid clamps at the end. A cut
            // inside a multi-byte sequence shows as replacement characters.
            QFAIL(qPrintable(QStringLiteral("differs at byte %1:\nQt:     %2\nwriter: %3")
                                 .arg(at)
                                 .arg(QString::fromUtf8(expected.mid(qMax<qsizetype>(0, at - 40), 80)),
                                      QString::fromUtf8(actual.mid(qMax<qsizetype>(0, at - 40), 80)))));
        }
    }

    // Libraries an earlier build wrote: one with every key of every record set, one with each
    // optional key left out. Both readers must read them alike, and writing what they read must
    // give the very same bytes, with or without kept project encodings.
    void goldenBytes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("every key set") << QStringLiteral("every-key.json");
        QTest::newRow("optional keys left out") << QStringLiteral("optional-keys-left-out.json");
    }
    void goldenBytes()
    {
        QFETCH(QString, file);
        // QFINDTESTDATA locates the golden file relative to the test's source or build directory.
        const QString path = QFINDTESTDATA(QStringLiteral("golden/") + file);
        QFile golden(path);
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(file));
        const QByteArray bytes = golden.readAll();
        // The strict reader sets the expected state. The fast reader must agree with it, and both
        // writers must give back the file's own bytes.
        const PersistedState state = LibraryFile::strictDecode(bytes);
        QCOMPARE(FastDecoder::decode(bytes), std::optional(state));
        QCOMPARE(LibraryFile::encode(state), bytes);
        QCOMPARE(LibraryEncoder().encode(LibrarySnapshot::of(state)).joined(), bytes);
    }

    void numbersAsQtWritesThem_data()
    {
        QTest::addColumn<double>("number");
        // From 2^53 upward, doubles no longer hold every integer, so the rows around it test how
        // integral values near that limit are printed.
        const double twoTo53 = 9007199254740992.0;
        const struct {
            const char *name;
            double value;
        } rows[] = {
            {"zero", 0.0},
            {"negative zero", -0.0},
            {"one", 1.0},
            {"minus one", -1.0},
            {"half", 0.5},
            {"negative fraction", -712345678.25},
            {"0.1 + 0.2", 0.1 + 0.2},
            {"a third", 1.0 / 3.0},
            {"date with microseconds", 712000000.000001},
            {"integral date", 700000000.0},
            {"1e-4", 1e-4},
            {"1e-5", 1e-5},
            {"1e-7", 1e-7},
            {"1e15", 1e15},
            {"1e16", 1e16},
            {"1e20", 1e20},
            {"1e21", 1e21},
            {"1e22", 1e22},
            {"-1e21", -1e21},
            {"2^53 - 1", twoTo53 - 1},
            {"2^53", twoTo53},
            {"2^53 + 1 (rounds to 2^53)", 9007199254740993.0},
            {"2^53 + 2", twoTo53 + 2},
            {"integral above 2^53 ending in zeros", 9007199254741000.0},
            {"integral below 2^53 ending in zeros", 9007199254740000.0},
            {"9e15, just below 2^53", 9e15},
            {"9.5e15, just above 2^53", 9.5e15},
            {"-(2^53 + 2)", -(twoTo53 + 2)},
            {"2^52 + 0.5", 4503599627370496.5},
            {"2^63", 9223372036854775808.0},
            {"-2^63", -9223372036854775808.0},
            {"1e300", 1e300},
            {"largest double", DBL_MAX},
            {"lowest double", -DBL_MAX},
            {"smallest normal", DBL_MIN},
            {"smallest subnormal", std::numeric_limits<double>::denorm_min()},
        };
        for (const auto &row : rows)
            QTest::newRow(row.name) << row.value;
    }
    void numbersAsQtWritesThem()
    {
        QFETCH(double, number);
        // The number fills every numeric field of one project.
        const PersistedState state = fullState({QStringLiteral("n")}, number);
        QCOMPARE(LibraryFile::encode(state), qtEncoding(state));
        // And the bytes read back to the same state, so a reload saves nothing.
        QCOMPARE(LibraryFile::decode(LibraryFile::encode(state)), state);
    }

    void pageNumbersAsQtWritesThem_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("first") << 1;
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -3;
        QTest::newRow("largest") << std::numeric_limits<int>::max();
        QTest::newRow("smallest") << std::numeric_limits<int>::min();
    }
    void pageNumbersAsQtWritesThem()
    {
        QFETCH(int, page);
        PersistedState state = fullState({QStringLiteral("p")}, 1.5);
        // documents[0] is the pdf item, whose spot holds a page position, so only the page number
        // changes.
        state.projects[0].documents[0].spot->position = DocumentSpot::Position::page(page);
        QCOMPARE(LibraryFile::encode(state), qtEncoding(state));
    }

    // The encoder that keeps each project's bytes must write exactly what the full encoder
    // writes, and encode only the projects it has not seen.
    void keptEncodingsGiveTheSameBytes_data()
    {
        QTest::addColumn<Step>("step");
        // The number of projects the encoder must encode anew for the step.
        QTest::addColumn<size_t>("encoded");
        QTest::newRow("nothing changed") << Step::unchanged << size_t(0);
        QTest::newRow("one large project edited") << Step::editOne << size_t(1);
        QTest::newRow("one small project edited") << Step::editSmall << size_t(1);
        QTest::newRow("projects reordered") << Step::reorder << size_t(0);
        QTest::newRow("project added") << Step::add << size_t(1);
        QTest::newRow("project removed") << Step::remove << size_t(0);
        QTest::newRow("one project listed twice") << Step::sameProjectTwice << size_t(0);
        QTest::newRow("settings changed") << Step::settings << size_t(0);
        QTest::newRow("selection cleared") << Step::selection << size_t(0);
        QTest::newRow("equal projects, new copies") << Step::allNew << size_t(4);
    }
    void keptEncodingsGiveTheSameBytes()
    {
        QFETCH(Step, step);
        QFETCH(size_t, encoded);
        // Large projects (kept as pieces of their own) and a small one (copied in).
        PersistedState state = fullState({QStringLiteral("Thesis"), QStringLiteral("/home/ann/a b é😀\n")}, 7.5);
        PersistedState second = fullState({QStringLiteral("\"quoted\""), text(u"\u2028")}, 0.25);
        second.projects[0].id = Uuid::fresh();
        // Repeating the text 2000 times makes this project large.
        PersistedState third = fullState({QString(text(u"long é😀\n")).repeated(2000)}, 3);
        third.projects[0].id = Uuid::fresh();
        // A project with only an id and a name; it is the one the small-edit step changes.
        Project small;
        small.id = Uuid::fresh();
        small.name = QStringLiteral("Small");
        state.projects.push_back(second.projects[0]);
        state.projects.push_back(third.projects[0]);
        state.projects.push_back(small);

        LibraryEncoder encoder;
        const LibrarySnapshot first = LibrarySnapshot::of(state);
        QCOMPARE(encoder.encode(first).joined(), LibraryFile::encode(state));
        // A new encoder has kept nothing, so all four projects are encoded.
        QCOMPARE(encoder.lastEncodedCount(), size_t(4));

        const LibrarySnapshot next = apply(step, first);
        const ByteChain bytes = encoder.encode(next);
        QCOMPARE(bytes.joined(), LibraryFile::encode(next.state()));
        // The chain's total size must equal the length of its joined bytes.
        QCOMPARE(bytes.size(), bytes.joined().size());
        QCOMPARE(encoder.lastEncodedCount(), encoded);
        // And once more from what it kept: no project encoded again.
        QCOMPARE(encoder.encode(next).joined(), LibraryFile::encode(next.state()));
        QCOMPARE(encoder.lastEncodedCount(), size_t(0));
    }

    // A refused encoding leaves what was kept intact for the next save.
    void refusedEncodingKeepsTheKeptBytes()
    {
        PersistedState state = fullState({QStringLiteral("one")}, 1.5);
        LibraryEncoder encoder;
        const LibrarySnapshot good = LibrarySnapshot::of(state);
        (void)encoder.encode(good);

        LibrarySnapshot bad = good;
        Project broken = *good.projects[0];
        // Continuity is always set by fullState, so the NaN goes into an existing sightings map.
        broken.continuity->sightings[QStringLiteral("z")] = std::numeric_limits<double>::quiet_NaN();
        bad.projects.push_back(std::make_shared<const Project>(broken));
        // The bad snapshot shares the good one's projects and adds one broken copy.
        QVERIFY_THROWS_EXCEPTION(LibraryError, encoder.encode(bad));

        // Encoding the good snapshot again finds every project still kept, so nothing is
        // re-encoded.
        QCOMPARE(encoder.encode(good).joined(), LibraryFile::encode(state));
        QCOMPARE(encoder.lastEncodedCount(), size_t(0));
    }

    void nonFiniteNumbersAreRefused_data()
    {
        QTest::addColumn<double>("number");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(double, number);
        // Only one number, deep inside, is not finite; text that reads like null is no reason.
        PersistedState state = fullState({QStringLiteral("null"), QStringLiteral("null,\n")}, 1.25);
        // The state must encode equally before one value is made non-finite, so the throw below is
        // caused by that value alone.
        QCOMPARE(LibraryFile::encode(state), qtEncoding(state));
        state.projects[0].continuity->sightings[QStringLiteral("z")] = number;
        QVERIFY_THROWS_EXCEPTION(LibraryError, LibraryFile::encode(state));
    }
};

// Runs the tests under QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLibraryEncoding)
#include "tst_libraryencoding.moc"
