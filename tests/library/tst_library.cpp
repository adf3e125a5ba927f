// The library file: its encoding, and the load/save rules that keep the user's shelf safe
// from unreadable files, other programs and half-finished writes.
#include "base/Errors.h"
#include "library/FastDecoder.h"
#include "library/LibraryFile.h"
#include "library/LibrarySaver.h"
#include "support/IsolatedHome.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Tests how the library is encoded to JSON and read back, and how load and save guard the file on
// disk against damage, other writers, a second running copy and interrupted writes. Builder
// functions make states that reach every field, addBadInputRows supplies damaged byte strings
// shared by three tests, and small helpers stand in for a second process holding the lock, a
// per-process file size limit and a sync tool renaming its own file into place. The same binary is
// also its own child: main runs a save loop when given "--save-forever" or "--save-counted" and a
// path, and the kill tests start it through QProcess and SIGKILL it mid-save. Each test function
// and data row gets its own not-yet-existing folder from init. The umask is cleared for the whole
// run, so every file mode checked comes from the library code alone.
const QString openFirstMessage = QStringLiteral("Open a readable shelf library before saving.");
// Exact text of the refusal when the file is no longer what this object last read or wrote;
// changedOnDisk, the racing writer test and the background failure test compare it whole.
const QString changedOnDiskMessage =
    QStringLiteral("The library changed on disk. Save a copy of your edits before reopening it.");
// Description of UnreadableLibraryError when the library cannot be decoded and no backup answers
// for it; the decoder's own words travel separately in reason().
const QString noBackupMessage = QStringLiteral("The shelf library could not be read and there is no usable backup.");

// The parse result is dereferenced unchecked, so every caller passes a well-formed literal.
QUuid uuid(const char *text)
{
    return *Uuid::parse(QString::fromLatin1(text));
}

// Fills every field the encoder knows, with optionals both set and unset, non-ASCII letters,
// quotes, ampersands, newlines and tabs, and dates with many digits, so the round trip reaches
// each branch of the encoder and decoder. Rows in fastAndStrictReadersAgree_data and
// addBadInputRows find their targets by the exact encoded text of values set here. Changing such a
// value makes the replace find nothing, and the row then silently tests the good library.
Project richProject()
{
    Project project;
    project.id = uuid("0F2B6D7E-1C3A-4B5D-8E9F-A0B1C2D3E4F5");
    project.name = QStringLiteral("Thesis — chapter 3");
    project.subtitle = QStringLiteral("Café notes, “quoted” and ’apostrophes’ …");
    project.symbol = QStringLiteral("book.fill");
    project.accent = AccentColor::violet;
    project.folders = {{uuid("11111111-2222-3333-4444-555555555555"), QStringLiteral("Drafts"),
                        QStringLiteral("/home/ann/Thesis/Drafts"), QStringLiteral("folder.fill")}};
    project.links = {
        {uuid("21111111-2222-3333-4444-555555555555"), QStringLiteral("Paper"),
         QStringLiteral("https://example.org/p?a=1&b=2"), QStringLiteral("Google Chrome"), QStringLiteral("globe"),
         false},
        {uuid("31111111-2222-3333-4444-555555555555"), QStringLiteral("Notes"), QStringLiteral("https://example.org/n"),
         std::nullopt, QStringLiteral("link"), std::nullopt},
    };
    project.commands = {
        {uuid("41111111-2222-3333-4444-555555555555"), QStringLiteral("Build"),
         QStringLiteral("make -j2 && ./run \"x\""), QStringLiteral("/home/ann/Thesis"), true, true},
        {uuid("51111111-2222-3333-4444-555555555555"), QStringLiteral("Shell"), QStringLiteral("bash"), std::nullopt,
         false, std::nullopt},
    };
    // This clip's date encodes as "capturedAt": 700000000.125, the text four reader rows replace.
    // Its fraction is an exact binary fraction, so it prints without rounding digits.
    project.clips = {
        {uuid("61111111-2222-3333-4444-555555555555"), QStringLiteral("line one\nline\ttwo"), 700000000.125}};
    // 712345678.987654321 has more significant digits than a double holds. The round trip passes
    // only if the encoder writes enough digits to read back the very same double, and re-encoding
    // it then gives the same bytes.
    DocumentItem pdf{uuid("71111111-2222-3333-4444-555555555555"), QStringLiteral("paper.pdf"),
                     QStringLiteral("/home/ann/paper.pdf"), 712345678.987654321, std::nullopt};
    // A page position encodes under "page" as "_0": 12. Rows rewrite that text into a fractional
    // page, a page beyond int, and a second position beside it.
    pdf.spot = DocumentSpot{DocumentSpot::Position::page(12), QStringLiteral("figure 4")};
    DocumentItem talk{uuid("81111111-2222-3333-4444-555555555555"), QStringLiteral("talk.mp4"),
                      QStringLiteral("/home/ann/talk.mp4"), 1.0 / 3.0, std::nullopt};
    // The second document uses the seconds form and an empty note, so both position kinds and an
    // empty string are round-tripped; encodeRefusesNumbersThatCannotBeRead puts NaN here.
    talk.spot = DocumentSpot{DocumentSpot::Position::seconds(65.25), QString()};
    project.documents = {pdf, talk};
    // The snapshot lists this project's link and folder ids plus one id (A111…) that matches
    // nothing in it. The round trip compares equal only if such references are stored as given,
    // neither refused nor pruned.
    project.snapshots = {
        {uuid("91111111-2222-3333-4444-555555555555"),
         QStringLiteral("Snapshot 1"),
         699999999.5,
         QStringLiteral("before the rewrite"),
         {uuid("21111111-2222-3333-4444-555555555555")},
         {uuid("11111111-2222-3333-4444-555555555555"), uuid("A1111111-2222-3333-4444-555555555555")}}};
    // Fifteen significant digits: a number format that writes fewer would change this date and
    // break the byte-for-byte re-encoding.
    project.lastOpened = 712000000.000001;
    project.focusNote = QStringLiteral("Rewrite the related-work section.");
    project.isFavorite = true;

    Continuity continuity;
    Checkpoint checkpoint;
    checkpoint.date = 711111111.5;
    checkpoint.focus = project.focusNote;
    checkpoint.lastAction = QStringLiteral("Opened Drafts");
    checkpoint.tabs = {QStringLiteral("https://example.org/p?a=1&b=2"), QStringLiteral("https://example.org/n")};
    checkpoint.folders = {QStringLiteral("/home/ann/Thesis/Drafts")};
    checkpoint.documents = {{QStringLiteral("/home/ann/paper.pdf"), 711000000.25}};
    checkpoint.repositories = {{QStringLiteral("/home/ann/Thesis"), QStringLiteral("refs/heads/main")}};
    continuity.checkpoint = checkpoint;
    continuity.lastAction = QStringLiteral("Opened paper.pdf");
    // The return marker points at the pdf document's id and the last work id at the folder's;
    // these references too must come back unchanged.
    continuity.returnMarker =
        ReturnMarker{QStringLiteral("check the proof"), uuid("71111111-2222-3333-4444-555555555555"), true};
    continuity.lastWorkID = uuid("11111111-2222-3333-4444-555555555555");
    continuity.active = true;
    continuity.learning = true;
    // Three windows, one without an owner and two with. The second's owner encodes as "pid": 31337
    // and "started": 4567890, texts that rows replace. QByteArray::replace changes every match, so
    // the row turning "\"owner\": {" into null affects both owners at once.
    continuity.windows = {
        {uuid("11111111-2222-3333-4444-555555555555"), WindowHost::fileManager, QStringLiteral("4194310"), 710000000.5,
         true, QStringLiteral("/home/ann/Thesis/Drafts"), std::nullopt},
        {uuid("41111111-2222-3333-4444-555555555555"), WindowHost::terminal, QStringLiteral("62914566|/dev/pts/3"),
         710000001, false, std::nullopt, WindowOwner{31337, 4567890}},
        {uuid("71111111-2222-3333-4444-555555555555"), WindowHost::viewer, QStringLiteral("73400323"), 700000000.25,
         true, std::nullopt, WindowOwner{4242, 98765}},
    };
    // The second suggestion leaves its application unset, which leftOutOptionals expects to be
    // omitted, not written as null.
    continuity.suggestions = {
        {Suggestion::Kind::tab, QStringLiteral("https://example.org/s"), QStringLiteral("Survey"),
         QStringLiteral("Safari"), QStringLiteral("Open often")},
        {Suggestion::Kind::folder, QStringLiteral("/home/ann/Data"), QStringLiteral("Data"), std::nullopt,
         QStringLiteral("Seen twice")},
    };
    // dismissed is a set filled out of alphabetical order. encodingIsDeterministic rebuilds it in
    // yet another order and expects "alpha", "mike", "zulu" in that order in the bytes.
    continuity.dismissed = {QStringLiteral("zulu"), QStringLiteral("alpha"), QStringLiteral("mike")};
    // The "sightings" key these produce is required: the bad-input row that renames it to
    // "sighted" must be refused with a message naming sightings.
    continuity.sightings = {{QStringLiteral("b"), 710000002.75}, {QStringLiteral("a"), 710000003}};
    project.continuity = continuity;

    // documentHistory is an optional list. It is set here, reset in the "no selection, no
    // continuity" row, and given as an object in a message row that expects "must be a list".
    project.documentHistory = std::vector<DocumentVisit>{
        {uuid("B1111111-2222-3333-4444-555555555555"),
         712000001.5,
         DocumentVisit::Source::windows,
         {{QStringLiteral("paper.pdf"), QStringLiteral("/home/ann/paper.pdf")},
          {QStringLiteral("notes.txt"), QStringLiteral("/home/ann/notes.txt")}}},
    };
    return project;
}

// Two projects: the rich one first, then a plain one with its optionals unset. The plain one is
// selected, and four settings are moved off their defaults. Rows address parts by position:
// projects[0] is the only violet accent, projects[1]'s lastOpened becomes infinity, and the
// selection encodes as "selectedProjectID": "C1111111-2222-3333-4444-555555555555".
PersistedState richState()
{
    PersistedState state;
    Project plain;
    plain.id = uuid("C1111111-2222-3333-4444-555555555555");
    plain.name = QStringLiteral("Plain");
    plain.symbol = QStringLiteral("folder");
    plain.accent = AccentColor::sky;
    plain.lastOpened = 600000000;
    state.projects = {richProject(), plain};
    // The selected id's text "C1111111…" is what the selection rows in addBadInputRows replace by
    // exact string.
    state.selectedProjectID = plain.id;
    state.settings.launchAtLogin = true;
    state.settings.clipboardCaptureOptIn = true;
    state.settings.documentHistoryEnabled = false;
    state.settings.restoreLinks = false;
    return state;
}

// Two namedState encodings differ only in the name, so tests tell saves apart by reading the bytes
// ("one", "two", "mine", "theirs").
PersistedState namedState(const QString &name)
{
    PersistedState state;
    Project project;
    project.id = uuid("D1111111-2222-3333-4444-555555555555");
    project.name = name;
    project.symbol = QStringLiteral("star");
    project.lastOpened = 700000000;
    state.projects = {project};
    return state;
}

// A path that cannot be opened reads as the marker "<unreadable>". Two reads of an absent file
// therefore compare equal, and writesOnlyWhatItCanReadBack expects that marker when no library was
// ever written.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// A failing QVERIFY2 or QCOMPARE returns from this helper only; the caller keeps running. Opening
// an existing file with Truncate rewrites the same inode, which changedOnDisk relies on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A zero-filled result whose st_ino of 0 marks a path that cannot be stat'ed. Inode comparisons
// and unchangedSaveWritesNothing's nonzero check read it that way. stat follows a symbolic link to
// its target.
struct stat statOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        info.st_ino = 0;
    return info;
}

// Keeps the permission bits plus setuid, setgid and sticky, and masks off the file type. A private
// plain file, directory or FIFO therefore all read as 0600.
int modeOf(const QString &path)
{
    return int(statOf(path).st_mode & 07777);
}

// Lists only plain files (hidden ones included) named like a set-aside copy. A directory or FIFO
// moved aside is missing from this list, so unreadableFileTriesTheBackup lists those with its own
// filter.
QStringList setAsideCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("shelf-unreadable-*.json")}, QDir::Files | QDir::Hidden);
}

// Everything in the folder that is not one of the library's own files: leftover temporary files.
QStringList strayFiles(const QString &folder)
{
    // Set-aside copies count as the library's own files here. A kept outside version named
    // "shelf-from-another-program-…" is therefore the one name this returns after a racing rename.
    QStringList stray;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (name != u"shelf.json" && name != u"shelf.json.backup" && name != u"shelf.json.lock" &&
            !name.startsWith(u"shelf-unreadable-"))
            stray << name;
    }
    return stray;
}

// What the writer names its temporary copies of the library and of the backup.
QStringList writerTemporaries(const QString &folder)
{
    // Matches ".shelf.json." or ".shelf.json.backup." followed by exactly six letters or digits
    // and nothing more. ".shelf.json.Ab3xZ9" matches; ".shelf.json.lock.Ab3xZ9" does not, because
    // "lock.Ab3xZ9" holds a dot. The entry's kind is never checked, and System adds special
    // entries, so directories, links and FIFOs of that name count too.
    static const QRegularExpression pattern(QStringLiteral("^\\.shelf\\.json(\\.backup)?\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : entries) {
        if (pattern.match(name).hasMatch())
            found << name;
    }
    return found;
}

// The flag main turns into a call of saveForever; temporaryLeftByAKilledSave starts this binary
// with it.
const char saveForeverMode[] = "--save-forever";

// The helper process: saves large states in a loop until it is killed.
int saveForever(const QString &path)
{
    // Loads first, which takes the lock and makes saving allowed, then saves without end. Each
    // round writes a 4 Mi-character focus note in a letter that changes per round, so each save
    // differs from the last and a write lasts long enough for a kill to find its temporary. It
    // returns only when load or save throws, printing the reason and exiting with 1.
    try {
        LibraryFile library(path);
        library.load();
        for (int round = 0;; ++round) {
            PersistedState state;
            Project project;
            project.name = QStringLiteral("round %1").arg(round);
            // 'a' + round % 26 cycles through the lower-case letters: round 27 writes 'b'.
            project.focusNote = QString(4 * 1024 * 1024, QLatin1Char('a' + round % 26));
            state.projects = {project};
            library.save(state);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// The flag for saveCounted, used by killedSavesLoseNothing.
const char saveCountedMode[] = "--save-counted";

// The state of the n-th counted save; sizeable, so that kills land inside writes too.
PersistedState countedState(int round)
{
    // Three projects with fixed ids, focus note "save N" and a 60 Ki-character clip whose letter
    // depends on both the round and the project. The whole state follows from its round alone:
    // round 27's second project (i = 1) gets 'a' + 28 % 26, which is 'c'. A load that returned
    // parts of two saves therefore differs from countedState of its own round.
    PersistedState state;
    for (int i = 0; i < 3; ++i) {
        Project project;
        // The index becomes the last hex digit of the id, which stays a valid UUID for these
        // single digits.
        project.id = *Uuid::parse(QStringLiteral("00000000-0000-4000-8000-00000000000%1").arg(i));
        project.name = QStringLiteral("project %1").arg(i);
        project.focusNote = QStringLiteral("save %1").arg(round);
        project.lastOpened = 1000;
        project.clips = {{*Uuid::parse(QStringLiteral("10000000-0000-4000-8000-00000000000%1").arg(i)),
                          QString(60 * 1024, QLatin1Char('a' + (round + i) % 26)), 1.5}};
        state.projects.push_back(project);
    }
    return state;
}

int roundOf(const PersistedState &state)
{
    // "save 27".mid(5) is "27", so the round is 27. An empty state gives 0, as does a note whose
    // tail is not a number.
    return state.projects.empty() ? 0 : state.projects.front().focusNote.mid(5).toInt();
}

// Saves one state after another through the background writer, as the application does, and
// prints the number of each save it was told is done, until it is killed.
int saveCounted(int argc, char **argv)
{
    // It continues counting from the round it finds on disk, so after a kill the next child picks
    // up at the round the library holds. The application object exists before the library and
    // saver are made.
    QCoreApplication app(argc, argv);
    try {
        LibraryFile library(QFile::decodeName(argv[2]));
        const auto loaded = library.load();
        // With no library yet the count starts at 0, so the first save is countedState(1).
        int round = loaded.state ? roundOf(*loaded.state) : 0;
        LibrarySaver saver(library);
        for (;;) {
            // Each save is waited for before the next is queued, so none here is ever dropped in
            // favour of a newer one.
            saver.save(LibrarySnapshot::of(countedState(++round)));
            std::vector<LibrarySaver::Result> results;
            // takeResults hands back the results finished so far. Polling every 100 µs waits for
            // this save's result without running an event loop.
            while ((results = saver.takeResults()).empty())
                ::usleep(100);
            // Any reported error ends the child with exit code 1. The parent sees a normal exit,
            // treats it as a failure and prints the standard error.
            if (results.back().error) {
                std::fprintf(stderr, "%s\n", qPrintable(*results.back().error));
                return 1;
            }
            // The round goes straight to write(2) on standard output only after the saver reported
            // it done, so each printed number is a completed save. A stdio buffer would hold the
            // text on a pipe, and SIGKILL would lose it.
            const QByteArray line = QByteArray::number(round) + '\n';
            if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
                return 1;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// deeplyNested(3) gives "[[[]]]": well-formed JSON whose only trouble is its depth.
QByteArray deeplyNested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// A library whose only project name holds the given raw bytes.
QByteArray libraryWithName(const QByteArray &rawName)
{
    QByteArray bytes = LibraryFile::encode(namedState(QStringLiteral("@@NAME@@")));
    return bytes.replace("@@NAME@@", rawName);
}

// The ways a library file can be damaged; each must be refused, never crash, and never be
// read as a different state.
void addBadInputRows()
{
    // Each row is a byte string plus a fragment the decoder's message must contain; the empty
    // fragment of "top level is a number" matches any message. The rows serve
    // decodeRefusesBadInput, recoversFromBackup and unreadableWithoutBackup.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fragment");

    const QByteArray good = LibraryFile::encode(richState());
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("JSON");
    QTest::newRow("not JSON") << QByteArray("shelf = { projects }") << QStringLiteral("JSON");
    // Half of the good encoding, cut inside its structure; the message must name JSON, not a
    // missing key.
    QTest::newRow("truncated") << good.left(good.size() / 2) << QStringLiteral("JSON");
    QTest::newRow("trailing garbage") << good + "}" << QStringLiteral("JSON");
    // In the four UTF-8 rows, byte sequences that are not valid UTF-8 sit inside an otherwise
    // valid name, so the refusal has to come from the text check and names UTF-8.
    QTest::newRow("invalid byte in a name") << libraryWithName("Caf\xff") << QStringLiteral("UTF-8");
    QTest::newRow("cut multibyte sequence") << libraryWithName("Euro \xe2\x82") << QStringLiteral("UTF-8");
    // The literal is split after "\xaf" because a C++ hex escape takes every hex digit that
    // follows; "\xafb" would be a single escape.
    QTest::newRow("overlong slash") << libraryWithName("a\xc0\xaf"
                                                       "b")
                                    << QStringLiteral("UTF-8");
    QTest::newRow("encoded surrogate") << libraryWithName("\xed\xa0\x80") << QStringLiteral("UTF-8");
    // 200000 levels of arrays: the decoder must refuse by depth, naming JSON, and the test process
    // must survive it.
    QTest::newRow("deep arrays") << deeplyNested(200000) << QStringLiteral("JSON");
    QTest::newRow("deep objects") << QByteArray("{\"a\":").repeated(100000) + "1" + QByteArray("}").repeated(100000)
                                  << QStringLiteral("JSON");
    // Depth under a key the decoder otherwise ignores still counts.
    QTest::newRow("deep value under an unknown key")
        << QByteArray("{\"projects\":[],\"settings\":{},\"x\":" + deeplyNested(5000) + "}") << QStringLiteral("JSON");
    QTest::newRow("top level is an array") << QByteArray("[]") << QStringLiteral("object");
    // A bare number is valid JSON but no object; the empty fragment leaves the wording open.
    QTest::newRow("top level is a number") << QByteArray("42") << QStringLiteral("");
    QTest::newRow("missing projects") << QByteArray(R"({"settings":{}})") << QStringLiteral("projects");
    QTest::newRow("projects not a list") << QByteArray(R"({"projects":{},"settings":{}})")
                                         << QStringLiteral("projects");
    QTest::newRow("missing settings") << QByteArray(R"({"projects":[]})") << QStringLiteral("settings");
    QTest::newRow("settings lack a required key")
        << QByteArray(R"({"projects":[],"settings":{"launchAtLogin":false}})") << QStringLiteral("settings");
    // The target is found only because the encoder writes ": " with one space before the
    // upper-case id; the leading Z makes it fail UUID parsing.
    QTest::newRow("selection is not a UUID")
        << QByteArray(good).replace("\"selectedProjectID\": \"C1111111", "\"selectedProjectID\": \"Z1111111")
        << QStringLiteral("selectedProjectID");
    QTest::newRow("selection is a number")
        << QByteArray(good).replace("\"selectedProjectID\": \"C1111111-2222-3333-4444-555555555555\"",
                                    "\"selectedProjectID\": 7")
        << QStringLiteral("selectedProjectID");
    // "violet" belongs to projects[0] alone, so the message must name that index.
    QTest::newRow("project with an unknown accent")
        << QByteArray(good).replace("\"violet\"", "\"teal\"") << QStringLiteral("projects[0]");
    // Renaming the key leaves the continuity record without its required sightings.
    QTest::newRow("continuity without sightings")
        << QByteArray(good).replace("\"sightings\"", "\"sighted\"") << QStringLiteral("sightings");
    // Far larger than any shelf, and still not a library.
    QTest::newRow("very large") << QByteArray("{\"projects\":[],\"x\":\"" + QByteArray(24 * 1024 * 1024, 'a') + "\"}")
                                << QStringLiteral("settings");
}

// Holds the lock file from another process, the way a second running copy would.
class LockHolder {
public:
    // Forks a child that opens the lock file (creating it with mode 0600), flocks it exclusively,
    // answers 'y' or 'n' on one pipe, and then blocks on a second pipe until the parent closes it.
    // The lock lives in the child's own open file description. The test process neither holds it
    // nor keeps the file open, which processHoldsOpen checks. The child calls only open, flock,
    // read, write and _exit, which remain usable after fork in a threaded process, and _exit skips
    // the parent's exit handlers.
    explicit LockHolder(const QString &lockPath)
    {
        const QByteArray path = QFile::encodeName(lockPath);
        int ready[2];
        int release[2];
        // If a pipe cannot be made, no child is started and locked() stays false, which the
        // caller's QVERIFY reports.
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        // The child closes its copy of release's write end. Without that, the parent's later close
        // could never reach the child as end of file.
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
            // flock without LOCK_NB waits until the lock is free; 'n' reports a failed open or
            // flock.
            char answer = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
            if (::write(ready[1], &answer, 1) != 1)
                ::_exit(1);
            char ignored;
            // read returns 0 once the parent closes its end, which ends the child; only an
            // interrupted read is retried. Process exit then closes the descriptor and frees the
            // lock.
            while (::read(release[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        // The parent keeps only the write end of the release pipe; closing it in stop() tells the
        // child to let go.
        m_release = release[1];
        char answer = 'n';
        // m_pid is -1 if fork failed, and the answer then stays 'n'. The read blocks until the
        // child has answered, so the constructor returns only once the other process holds the
        // lock or has failed to take it.
        if (m_pid > 0 && ::read(ready[0], &answer, 1) == 1)
            m_locked = answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { stop(); }
    // Closes the release pipe and then reaps the child, so the lock is free when stop returns. The
    // fields are reset, so a second call, such as the destructor's after an explicit stop, does
    // nothing.
    void stop()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    // True only if the child reported 'y'.
    bool locked() const { return m_locked; }

private:
    // The child's pid; -1 when none was started or it has been reaped.
    pid_t m_pid = -1;
    // Write end of the release pipe; -1 once closed.
    int m_release = -1;
    bool m_locked = false;
};

// Stops writes beyond a size, for root too: a way to make one write fail part-way.
class FileSizeLimit {
public:
    // Lowers the soft RLIMIT_FSIZE of the whole test process, keeps the hard limit, and the
    // destructor restores the saved limits. A write past the limit would raise SIGXFSZ;
    // initTestCase ignores that signal, so the write fails with EFBIG. The limit covers every
    // write in the process, so failedSaveKeepsTheLibrary ends its scope before the checks that
    // follow.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

// Opens without O_CREAT, so a missing lock file counts as not free. flock locks belong to open
// file descriptions, so this probe conflicts even with a lock held by a LibraryFile in this same
// process. A successful probe's own lock goes away with the close.
bool lockIsFree(const QString &lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Linux-specific: compares each link in /proc/self/fd with the canonical path. A missing file has
// an empty canonical path and is never reported as held.
bool processHoldsOpen(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QStringList fds =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) == target)
            return true;
    }
    return false;
}

// Which part of a save failedSaveKeepsTheLibrary makes fail.
enum class Failure { backupIsDirectory, backupTooLarge, libraryTooLarge, setAsideTooLarge };

// How a sync tool saves: its own file, renamed over the library.
bool renameIntoPlace(const QString &path, const QByteArray &bytes)
{
    // Writes the bytes under a name of its own beside the library, then renames that file over
    // shelf.json. The library path then holds complete new contents under a new inode, arriving in
    // one step. A staging file left behind by a failed write would show in strayFiles.
    const QString staging = path + QStringLiteral(".sync-staging");
    QFile file(staging);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    return ::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) == 0;
}

// Where the library's folder holds exactly these bytes, by file name.
QStringList filesHolding(const QString &folder, const QByteArray &bytes)
{
    // Compares the whole contents of every plain file in the folder, hidden ones included;
    // readBytes' "<unreadable>" marker never equals an encoded state.
    QStringList found;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (readBytes(folder + u'/' + name) == bytes)
            found << name;
    }
    return found;
}

// The form a kept outside version's name must have: a fixed prefix, an upper-case UUID, then
// .json.
const QRegularExpression outsideVersionName(
    QStringLiteral("^shelf-from-another-program-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"));

// How the library object stands when the racing rename lands: after a normal save, before the
// first save of a new library, or after a load that fell back to the backup.
enum class Before { saved, absent, recovered };

} // namespace
// These declarations let QTest data columns and QFETCH carry the enums, save steps, states and
// optional UUIDs the rows use.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(LibraryFile::SaveStep)
Q_DECLARE_METATYPE(PersistedState)
Q_DECLARE_METATYPE(std::optional<QUuid>)

class TestLibrary : public QObject {
    Q_OBJECT

private:
    // Removed with everything in it when the test object is destroyed; every test folder lies
    // under it.
    QTemporaryDir m_root;
    // Set by init for each test function and row.
    QString m_folder;
    // The library path inside m_folder; backupPath and lockPath add the suffixes that
    // defaultLocationTouchesNothing expects.
    QString m_path;
    // The umask in effect before initTestCase, put back by cleanupTestCase.
    mode_t m_savedUmask = 0;

    QString backupPath() const { return m_path + QStringLiteral(".backup"); }
    QString lockPath() const { return m_path + QStringLiteral(".lock"); }

    // A library that has been loaded and saved once with `state`.
    void prepareSaved(LibraryFile &library, const PersistedState &state)
    {
        // The load must come first: a save by an object that has not loaded is refused with
        // openFirstMessage. The load also takes the lock, which the object keeps until it is
        // closed or destroyed.
        library.load();
        library.save(state);
    }

private slots:
    void initTestCase()
    {
        // Nothing else can run if the temporary root could not be made.
        QVERIFY(m_root.isValid());
        // With no umask, only the code's own modes keep the files private.
        m_savedUmask = ::umask(0);
        // Ignoring SIGXFSZ means a write past a FileSizeLimit fails with EFBIG instead of ending
        // the process through the signal's default action.
        std::signal(SIGXFSZ, SIG_IGN);
    }
    void cleanupTestCase() { ::umask(m_savedUmask); }

    // Runs before each test function and again before each data row, giving each its own path
    // below m_root. The data tag is turned into a number, so row names with spaces and commas
    // never become path text.
    void init()
    {
        // A folder that does not exist yet: load and save create it.
        m_folder = m_root.path() + QStringLiteral("/") + QString::fromLatin1(QTest::currentTestFunction()) +
                   QStringLiteral("/") + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag()))) +
                   QStringLiteral("/Corvane");
        // Removing it makes each test start with the folder absent, which firstStart relies on to
        // see load create it.
        QDir(m_folder).removeRecursively();
        m_path = m_folder + QStringLiteral("/shelf.json");
    }

    // --- encoding ---

    void roundTrip_data()
    {
        // Each row must encode, decode to an equal state with an equal hash, and encode back to
        // the very same bytes.
        QTest::addColumn<PersistedState>("state");
        QTest::newRow("rich") << richState();
        // A default state: no projects, no selection, default settings.
        QTest::newRow("empty library") << PersistedState{};
        PersistedState noSelection = richState();
        // Unsetting these optionals checks that keys left out when writing come back unset, not as
        // empty values.
        noSelection.selectedProjectID.reset();
        noSelection.projects[0].continuity.reset();
        noSelection.projects[0].documentHistory.reset();
        QTest::newRow("no selection, no continuity") << noSelection;
        // Strings that look like JSON null, commas and colons must stay text.
        PersistedState nullish = namedState(QStringLiteral("null"));
        nullish.projects[0].focusNote = QStringLiteral("null,\nnull\n: null");
        nullish.projects[0].subtitle = QStringLiteral("null,");
        QTest::newRow("text that reads like null") << nullish;
        // A command holding a NUL never runs, but the library that keeps it still loads whole.
        PersistedState withNul = richState();
        // QChar(0) sits inside the QString without ending it. The round trip's equality fails if
        // any step treats the string as NUL-terminated.
        withNul.projects[0].commands[0].command = QStringLiteral("rm -rf ~/data") + QChar(0) + QStringLiteral("/cache");
        withNul.projects[0].commands[0].workingDirectory = QStringLiteral("/srv") + QChar(0) + QStringLiteral("/x");
        QTest::newRow("a command and a folder holding NUL") << withNul;
    }
    void roundTrip()
    {
        QFETCH(PersistedState, state);
        const QByteArray bytes = LibraryFile::encode(state);
        const PersistedState decoded = LibraryFile::decode(bytes);
        QCOMPARE(decoded, state);
        // Equal states must hash equally; the hash is compared as well as the state.
        QCOMPARE(qHash(decoded), qHash(state));
        // Re-encoding what was read gives the very same bytes, or an unchanged save would write.
        QCOMPARE(LibraryFile::encode(decoded), bytes);
    }

    // richState has many unset optionals. With the selection removed too, none may appear as a key
    // or as null anywhere in the bytes.
    void leftOutOptionals()
    {
        PersistedState state = richState();
        state.selectedProjectID.reset();
        const QByteArray bytes = LibraryFile::encode(state);
        QVERIFY(!bytes.contains("selectedProjectID"));
        QVERIFY(!bytes.contains("null"));
    }

    // Each row differs from richState in one place and must be both unequal and differently
    // hashed.
    void hashFollowsEveryField_data()
    {
        QTest::addColumn<PersistedState>("changed");
        PersistedState other = richState();
        other.selectedProjectID = richState().projects[0].id;
        QTest::newRow("selection") << other;
        other = richState();
        other.settings.restoreFolders = false;
        QTest::newRow("settings") << other;
        other = richState();
        // The same projects in the other order: order counts for equality and for the hash.
        std::swap(other.projects[0], other.projects[1]);
        QTest::newRow("project order") << other;
    }
    void hashFollowsEveryField()
    {
        QFETCH(PersistedState, changed);
        // Written as !(==), so only operator== is needed.
        QVERIFY(!(changed == richState()));
        QVERIFY(qHash(changed) != qHash(richState()));
    }

    void encodingIsDeterministic()
    {
        // second holds the same dismissed set but inserted as mike, zulu, alpha; the bytes must
        // not depend on insertion order.
        const PersistedState first = richState();
        PersistedState second = richState();
        // Same set, built in another order.
        second.projects[0].continuity->dismissed.clear();
        for (const char *id : {"mike", "zulu", "alpha"})
            second.projects[0].continuity->dismissed.insert(QString::fromLatin1(id));
        const QByteArray bytes = LibraryFile::encode(first);
        QCOMPARE(LibraryFile::encode(second), bytes);

        // Sets are written sorted, keys are sorted, one key per line.
        const qsizetype alpha = bytes.indexOf("\"alpha\"");
        // Offsets in the bytes show the set sorted and the top-level keys in alphabetical order:
        // projects, selectedProjectID, settings.
        const qsizetype mike = bytes.indexOf("\"mike\"");
        const qsizetype zulu = bytes.indexOf("\"zulu\"");
        QVERIFY(alpha > 0 && alpha < mike && mike < zulu);
        const qsizetype projects = bytes.indexOf("\"projects\"");
        const qsizetype selected = bytes.indexOf("\"selectedProjectID\"");
        const qsizetype settings = bytes.indexOf("\"settings\":");
        QVERIFY(projects > 0 && projects < selected && selected < settings);
        // Four spaces per level: top-level keys at four, a project's keys at twelve (top object,
        // projects array, project object).
        QVERIFY(bytes.startsWith("{\n    \""));
        QVERIFY(bytes.contains("\n            \"accent\": \"violet\",\n"));
        QVERIFY(QByteArrayView(bytes).isValidUtf8());
        QVERIFY(bytes.contains("Thesis — chapter 3"));
    }

    // JSON has no form for NaN or infinity, so encode itself refuses such a state.
    void encodeRefusesNumbersThatCannotBeRead_data()
    {
        QTest::addColumn<PersistedState>("state");
        PersistedState state = richState();
        // documents[1] is the talk, the one with a seconds position.
        state.projects[0].documents[1].spot->position =
            DocumentSpot::Position::seconds(std::numeric_limits<double>::quiet_NaN());
        QTest::newRow("NaN media time") << state;
        state = richState();
        // projects[1] is the plain project.
        state.projects[1].lastOpened = std::numeric_limits<double>::infinity();
        QTest::newRow("infinite date") << state;
    }
    void encodeRefusesNumbersThatCannotBeRead()
    {
        QFETCH(PersistedState, state);
        QVERIFY_THROWS_EXCEPTION(LibraryError, LibraryFile::encode(state));

        // And a save of such a state leaves the library as it was.
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("kept")));
        const QByteArray before = readBytes(m_path);
        // The save fails the same way before anything on disk changes: the file still holds "kept"
        // byte for byte and still decodes.
        QVERIFY_THROWS_EXCEPTION(LibraryError, library.save(state));
        QCOMPARE(readBytes(m_path), before);
        QCOMPARE(LibraryFile::decode(readBytes(m_path)), namedState(QStringLiteral("kept")));
    }

    void decodeAccepts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<QUuid>>("selection");
        // An empty library with one key added in front.
        const auto withKey = [](const QByteArray &key) {
            // Puts one key in front of "projects" in the encoded empty library, relying on the
            // encoder's "{\n    \"projects\"" opening: withKey("\"a\": 1") gives {"a": 1,
            // "projects" …
            return LibraryFile::encode(PersistedState{}).replace("{\n    \"projects\"", "{" + key + ", \"projects\"");
        };
        // Null stands for no selection.
        QTest::newRow("null selection") << withKey("\"selectedProjectID\": null") << std::optional<QUuid>();
        // Lower-case hex is accepted and compared as a QUuid, so it equals the upper-case literal;
        // the final "a" checks a letter digit too.
        QTest::newRow("lower-case selection")
            << withKey("\"selectedProjectID\": \"c1111111-2222-3333-4444-55555555555a\"")
            << std::optional(uuid("C1111111-2222-3333-4444-55555555555A"));
        // Unknown keys are skipped, nested values included.
        QTest::newRow("unknown keys ignored")
            << withKey("\"version\": 3, \"extra\": {\"a\": [1, 2]}") << std::optional<QUuid>();
    }
    void decodeAccepts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<QUuid>, selection);
        const PersistedState state = LibraryFile::decode(bytes);
        QVERIFY(state.projects.empty());
        QCOMPARE(state.selectedProjectID, selection);
        // The empty library's encoding carries default settings, which must decode back to
        // AppSettings{}.
        QCOMPARE(state.settings, AppSettings{});
    }

    // The fast reader and the strict one must agree on everything: what is accepted, the state
    // it gives, and (through the strict one) the message for what is not.
    void fastAndStrictReadersAgree_data()
    {
        // fastReads says whether FastDecoder::decode returns a state. When it declines,
        // LibraryFile::strictDecode alone decides acceptance and the message.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fastReads"); // else the strict reader answers alone
        const QByteArray good = LibraryFile::encode(richState());
        QTest::newRow("a full library") << good << true;
        // replace doubles every focusNote key, in both projects; both readers must take the later
        // value, the original note.
        QTest::newRow("a repeated key: the last one counts")
            << QByteArray(good).replace("\"focusNote\": ", "\"focusNote\": \"first\", \"focusNote\": ") << true;
        QTest::newRow("an escaped key") << QByteArray(good).replace("\"focusNote\"", "\"focus\\u004eote\"") << true;
        // A high surrogate escaped with no low one after it: the fast reader declines and the
        // strict answer stands.
        QTest::newRow("an escaped lone surrogate") << libraryWithName("a\\ud800b") << false;
        // A high and a low surrogate escaped as a pair make one character, which the fast reader
        // handles itself.
        QTest::newRow("an escaped pair") << libraryWithName("\\ud83d\\ude00") << true;
        // -0 as a date, read by both.
        QTest::newRow("minus zero") << QByteArray(good).replace("\"capturedAt\": 700000000.125", "\"capturedAt\": -0")
                                    << true;
        // A 30-digit integer that fits no integer type: the fast reader declines.
        QTest::newRow("beyond 64-bit integers")
            << QByteArray(good).replace("\"capturedAt\": 700000000.125",
                                        "\"capturedAt\": 123456789012345678901234567890")
            << false;
        // The largest unsigned 64-bit integer: the fast reader reads it and must give the same
        // double as the strict one.
        QTest::newRow("above 2^63") << QByteArray(good).replace("\"capturedAt\": 700000000.125",
                                                                "\"capturedAt\": 18446744073709551615")
                                    << true;
        // 1e999 overflows a double.
        QTest::newRow("too large for a double")
            << QByteArray(good).replace("\"capturedAt\": 700000000.125", "\"capturedAt\": 1e999") << false;
        // A UTF-8 byte order mark before the object.
        QTest::newRow("a byte order mark") << QByteArray("\xef\xbb\xbf") + good << false;
        QTest::newRow("a raw control character in a string") << libraryWithName("a\tb") << false;
        // The note's text stays as the value of an added unknown key, so the JSON stays valid:
        // "focusNote": "Rewrite…" becomes "focusNote": null, "x": "Rewrite…".
        QTest::newRow("null for a required key")
            << QByteArray(good).replace("\"focusNote\": \"", "\"focusNote\": null, \"x\": \"") << false;
        // Null for the optional spot, whose old object moves under "x"; both readers accept it.
        QTest::newRow("null for an optional record")
            << QByteArray(good).replace("\"spot\": {", "\"spot\": null, \"x\": {") << true;
        QTest::newRow("a page number that is not whole")
            << QByteArray(good).replace("\"_0\": 12", "\"_0\": 12.5") << false;
        // 4294967296 is 2^32, beyond a 32-bit int.
        QTest::newRow("a page number beyond int")
            << QByteArray(good).replace("\"_0\": 12", "\"_0\": 4294967296") << false;
        QTest::newRow("a window owner's pid that is not whole")
            << QByteArray(good).replace("\"pid\": 31337", "\"pid\": 31337.5") << false;
        // pid 0 is not accepted for an owner.
        QTest::newRow("a window owner's pid of 0") << QByteArray(good).replace("\"pid\": 31337", "\"pid\": 0") << false;
        // 18014398509481984 is 2^54, past 2^53, above which not every integer has an exact double.
        QTest::newRow("a window owner's start beyond exact doubles")
            << QByteArray(good).replace("\"started\": 4567890", "\"started\": 18014398509481984") << false;
        // Renaming "started" leaves the owner without its start.
        QTest::newRow("a window owner without its start")
            << QByteArray(good).replace("\"started\": 4567890", "\"startedAt\": 4567890") << false;
        // Both windows' owners become null, since replace changes every match.
        QTest::newRow("a null window owner")
            << QByteArray(good).replace("\"owner\": {", "\"owner\": null, \"x\": {") << true;
        // A "seconds" position added beside the pdf spot's "page" gives one position with both
        // kinds.
        QTest::newRow("both spot positions")
            << QByteArray(good).replace("\"page\": {", "\"seconds\": {\"_0\": 1}, \"page\": {") << false;
        // Nesting under an unknown key, which the fast reader declines.
        QTest::newRow("deeply nested unknown key")
            << QByteArray(good).replace("{\n    \"projects\"", "{\"x\": " + deeplyNested(100) + ", \"projects\"")
            << false;
        // Whitespace after the object is allowed.
        QTest::newRow("trailing whitespace") << good + " \n\t" << true;
    }
    // Three readers are compared. The strict result or its refusal message is recorded first. The
    // fast reader must read exactly when the row says, and then give the strict state. A fast read
    // of bytes the strict one refuses fails against the empty strict result. LibraryFile::decode
    // must give the strict state, or throw with the strict message.
    void fastAndStrictReadersAgree()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fastReads);
        std::optional<PersistedState> strict;
        QString refusal;
        try {
            strict = LibraryFile::strictDecode(bytes);
        } catch (const DecodingError &error) {
            refusal = error.description();
        }
        const std::optional<PersistedState> fast = FastDecoder::decode(bytes);
        QCOMPARE(fast.has_value(), fastReads);
        if (fast)
            QCOMPARE(fast, strict);
        try {
            // Wrapped in optional so it compares with strict, which is empty when the strict
            // reader refused.
            QCOMPARE(std::optional(LibraryFile::decode(bytes)), strict);
        } catch (const DecodingError &error) {
            QCOMPARE(error.description(), refusal);
            QVERIFY(!strict);
        }
    }

    void decodeRefusesBadInput_data() { addBadInputRows(); }
    void decodeRefusesBadInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fragment);
        try {
            LibraryFile::decode(bytes);
            QFAIL("a damaged library was read");
        } catch (const DecodingError &error) {
            // Every message starts with "library", the root of the path the decoder reports.
            QVERIFY2(error.description().startsWith(u"library"), qPrintable(error.description()));
            QVERIFY2(error.description().contains(fragment), qPrintable(error.description()));
        }
    }

    // The whole text, not a fragment: it is what the user is shown for a damaged library.
    void decodeMessageNamesWhereAndWhat_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");

        // Compact hand-written settings and project records for the rows below, so each row
        // changes one thing and can predict the whole message.
        const QByteArray settings = R"({"launchAtLogin":false,"showMenuBar":true,"confirmBeforeRunningCommands":true,
            "restoreDocuments":true,"restoreLinks":true,"restoreFolders":true})";
        const QByteArray project = R"({"id":"00000000-0000-4000-8000-000000000001","name":"A","subtitle":"",
            "symbol":"s","accent":"sky","folders":[],"links":[],"commands":[],"clips":[],"documents":[],
            "snapshots":[],"lastOpened":1,"focusNote":"","isFavorite":false})";
        // rest goes between the projects list and settings and must end with its own comma, e.g.
        // R"("selectedProjectID":7,)".
        const auto library = [&](const QByteArray &projects, const QByteArray &rest = {}) {
            return "{\"projects\":[" + projects + "]," + rest + "\"settings\":" + settings + "}";
        };
        // Edits the single project's text, for instance adding a key after "isFavorite":false.
        const auto withProject = [&](const char *from, const char *to) {
            return library(QByteArray(project).replace(from, to));
        };

        QTest::newRow("missing projects")
            << "{\"settings\":" + settings + "}" << QStringLiteral("library: missing key 'projects'");
        QTest::newRow("projects not a list") << "{\"projects\":{},\"settings\":" + settings + "}"
                                             << QStringLiteral("library: key 'projects' is not an array");
        QTest::newRow("missing settings")
            << QByteArray(R"({"projects":[]})") << QStringLiteral("library: missing key 'settings'");
        // "settings" appears twice in the path: once for the key and once for the record decoded
        // from it.
        QTest::newRow("settings lack a required key")
            << QByteArray(R"({"projects":[],"settings":{"launchAtLogin":false}})")
            << QStringLiteral("library: settings: settings: missing key 'showMenuBar'");
        QTest::newRow("selection is not a UUID")
            << library({}, R"("selectedProjectID":"Z1111111-2222-3333-4444-555555555555",)")
            << QStringLiteral("library: key 'selectedProjectID' is not a UUID");
        QTest::newRow("selection is a number") << library({}, R"("selectedProjectID":7,)")
                                               << QStringLiteral("library: key 'selectedProjectID' is not a string");
        // Two projects, the second with an unknown accent, so the message's index is 1.
        QTest::newRow("second project has an unknown accent")
            << library(project + "," + QByteArray(project).replace(R"("sky")", R"("teal")"))
            << QStringLiteral("library: projects[1]: project: unknown accent 'teal'");
        QTest::newRow("history is not a list")
            << withProject(R"("isFavorite":false)", R"("isFavorite":false,"documentHistory":{})")
            << QStringLiteral("library: projects[0]: project: key 'documentHistory' must be a list");
        // A document whose page is 2.5.
        QTest::newRow("page that is not whole")
            << withProject(R"("documents":[])",
                           R"("documents":[{"id":"00000000-0000-4000-8000-000000000002","name":"d","path":"/d",
                              "lastOpened":0,"spot":{"position":{"page":{"_0":2.5}},"note":""}}])")
            << QStringLiteral("library: projects[0]: spot position: key '_0' must be a whole page number");
        // A continuity record with every required key but sightings.
        QTest::newRow("nested record missing a key")
            << withProject(R"("isFavorite":false)", R"("isFavorite":false,"continuity":{"active":false,
                "learning":false,"windows":[],"suggestions":[],"dismissed":[]})")
            << QStringLiteral("library: projects[0]: continuity: missing key 'sightings'");
    }
    void decodeMessageNamesWhereAndWhat()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            LibraryFile::decode(bytes);
            QFAIL("a damaged library was read");
        } catch (const DecodingError &error) {
            QCOMPARE(error.description(), message);
        }
    }

    // --- location ---

    void libraryFolderName_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("folder");
        // Both default identifiers and no identifier map to the same folder name; any other
        // identifier becomes the folder name itself.
        QTest::newRow("default build") << QStringLiteral("app.corvane.Corvane") << QStringLiteral("Corvane");
        QTest::newRow("earlier default build") << QStringLiteral("com.corvane.mac") << QStringLiteral("Corvane");
        QTest::newRow("no identifier") << QString() << QStringLiteral("Corvane");
        QTest::newRow("another build") << QStringLiteral("org.example.corvane-beta")
                                       << QStringLiteral("org.example.corvane-beta");
    }
    void libraryFolderName()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, folder);
        QCOMPARE(LibraryFile::libraryFolderName(identifier), folder);
    }

    // A LibraryFile made without a path places its files under the data home IsolatedHome
    // provides. Making it and asking for its paths creates nothing, not even the folder.
    void defaultLocationTouchesNothing()
    {
        IsolatedHome home;
        const LibraryFile library;
        QCOMPARE(library.path(), home.dataHome() + QStringLiteral("/Corvane/shelf.json"));
        QCOMPARE(library.backupPath(), home.dataHome() + QStringLiteral("/Corvane/shelf.json.backup"));
        QCOMPARE(library.lockPath(), home.dataHome() + QStringLiteral("/Corvane/shelf.json.lock"));
        QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/Corvane")));
    }

    // --- load and save ---

    void firstStart()
    {
        // On a first start, load finds nothing, reports no recovery, and creates the folder but no
        // library file.
        LibraryFile library(m_path);
        const auto loaded = library.load();
        QVERIFY(!loaded.state);
        QVERIFY(!loaded.recovered);
        QVERIFY(QFileInfo(m_folder).isDir());
        QVERIFY(!QFileInfo::exists(m_path));

        const PersistedState state = richState();
        library.save(state);
        // The first save writes library and backup with the same bytes. Every file, the lock
        // included, is 0600 although the umask is 0.
        const QByteArray expected = LibraryFile::encode(state);
        QCOMPARE(readBytes(m_path), expected);
        QCOMPARE(readBytes(backupPath()), expected);
        QCOMPARE(modeOf(m_path), 0600);
        QCOMPARE(modeOf(backupPath()), 0600);
        QCOMPARE(modeOf(lockPath()), 0600);
        QCOMPARE(strayFiles(m_folder), QStringList());

        // Closing drops the lock; while it is held, another object's load throws (see
        // lockHeldWhileOpen).
        library.close(); // one open library at a time
        LibraryFile again(m_path);
        const auto reloaded = again.load();
        QCOMPARE(reloaded.state, std::optional(state));
        QVERIFY(!reloaded.recovered);
    }

    void saveRotatesTheBackup()
    {
        // Each save moves the previous library into the backup. After saves one, two and three,
        // the backup holds two and the library three.
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("one")));
        library.save(namedState(QStringLiteral("two")));
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(namedState(QStringLiteral("one"))));
        library.save(namedState(QStringLiteral("three")));
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(namedState(QStringLiteral("two"))));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("three"))));
        QCOMPARE(modeOf(backupPath()), 0600);
        QCOMPARE(strayFiles(m_folder), QStringList());
    }

    // The previous library becomes the backup as it is (the same file, linked), not a copy.
    void backupIsThePreviousFileItself()
    {
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("one")));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &before), 0);

        library.save(namedState(QStringLiteral("two")));
        struct stat backup {};
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(backupPath()).constData(), &backup), 0);
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &after), 0);
        // The backup keeps the old library's inode and the new library gets a new one.
        QCOMPARE(backup.st_ino, before.st_ino);
        QVERIFY(after.st_ino != before.st_ino);
        // Replaced by a rename, so the library and its backup are one name each again.
        QCOMPARE(backup.st_nlink, nlink_t(1));
        QCOMPARE(after.st_nlink, nlink_t(1));
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(namedState(QStringLiteral("one"))));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("two"))));
        QCOMPARE(modeOf(backupPath()), 0600);
        QCOMPARE(modeOf(m_path), 0600);
        QCOMPARE(strayFiles(m_folder), QStringList());
    }

    // Another program renames its own version over the library after the save checked the file
    // and before it replaces it: that version is kept beside the library and named, never
    // overwritten; the backup still holds what this object last wrote.
    void outsideVersionPutInPlaceWhileSaving_data()
    {
        QTest::addColumn<Before>("before");
        QTest::addColumn<bool>("sameBytes");
        QTest::newRow("after a save") << Before::saved << false;
        QTest::newRow("before the first save") << Before::absent << false;
        QTest::newRow("while repairing from the backup") << Before::recovered << false;
        // A new file with the very bytes already there changes nothing: it becomes the backup.
        QTest::newRow("same bytes put back") << Before::saved << true;
    }
    void outsideVersionPutInPlaceWhileSaving()
    {
        QFETCH(Before, before);
        QFETCH(bool, sameBytes);
        const QByteArray mine = LibraryFile::encode(namedState(QStringLiteral("mine")));
        const QByteArray theirs = sameBytes ? mine : LibraryFile::encode(namedState(QStringLiteral("theirs")));
        // Bytes that do not decode, used by the recovered case.
        const QByteArray unreadable("{ not a library");
        LibraryFile library(m_path);
        switch (before) {
        case Before::saved:
            prepareSaved(library, namedState(QStringLiteral("mine")));
            break;
        case Before::absent:
            QVERIFY(!library.load().state);
            break;
        case Before::recovered:
            // A good backup and an unreadable library, so the load falls back.
            QDir().mkpath(m_folder);
            writeBytes(backupPath(), mine);
            writeBytes(m_path, unreadable);
            QVERIFY(library.load().recovered);
            break;
        }

        int renamed = 0;
        // The hook runs at each step of a save. At the first replacing step, after the save has
        // checked the file and before it puts its own in place, it renames their version over the
        // library.
        library.setStepHook([&](LibraryFile::SaveStep step) {
            if (step == LibraryFile::SaveStep::replacing && renamed++ == 0)
                QVERIFY(renameIntoPlace(m_path, theirs));
        });
        const QByteArray next = LibraryFile::encode(namedState(QStringLiteral("next")));
        const LibraryFile::SaveResult result = library.save(namedState(QStringLiteral("next")));
        QCOMPARE(renamed, 1);
        QCOMPARE(readBytes(m_path), next);
        // A first save writes the backup with the library's bytes, so with nothing there before,
        // the backup is next. Otherwise the backup is mine, the last bytes this object wrote, and
        // never theirs.
        QCOMPARE(readBytes(backupPath()), before == Before::absent ? next : mine);
        QCOMPARE(statOf(m_path).st_nlink, nlink_t(1));
        // Identical bytes renamed in need not be kept, so no file beyond the library's own
        // remains.
        if (sameBytes) {
            QCOMPARE(result.keptOutsideVersion, std::nullopt);
            QCOMPARE(strayFiles(m_folder), QStringList());
        } else {
            // Their version is kept under a UUID name in the library's folder, holds their bytes
            // exactly, and is the only extra file. outsideVersionNotice gives the user's text with
            // its full path.
            QVERIFY(result.keptOutsideVersion);
            const QString kept = *result.keptOutsideVersion;
            QCOMPARE(QFileInfo(kept).absolutePath(), m_folder);
            QVERIFY2(outsideVersionName.match(QFileInfo(kept).fileName()).hasMatch(), qPrintable(kept));
            QCOMPARE(readBytes(kept), theirs);
            QCOMPARE(strayFiles(m_folder), QStringList{QFileInfo(kept).fileName()});
            QCOMPARE(LibraryFile::outsideVersionNotice(kept),
                     QStringLiteral("Another program changed your library while Corvane saved; its version was "
                                    "kept as %1.")
                         .arg(kept));
        }
        if (before == Before::recovered)
            QCOMPARE(filesHolding(m_folder, unreadable).size(), 1); // set aside once, as before

        // The object goes on from what it wrote.
        library.setStepHook({});
        // With the hook cleared, the next save finds the library as this object wrote it: nothing
        // kept, and next becomes the backup.
        QCOMPARE(library.save(namedState(QStringLiteral("after"))).keptOutsideVersion, std::nullopt);
        QCOMPARE(readBytes(backupPath()), next);
    }

    // The same, with a real second writer: while one thread saves in a loop another renames its
    // own versions into place at random moments. Every one of them is still somewhere in the
    // folder afterwards: in the library (the save then refuses to overwrite it) or set aside.
    void racingWriterLosesNothing()
    {
        LibraryFile library(m_path);
        // A large state, so saves last long enough for renames to land inside them.
        PersistedState large = countedState(1);
        prepareSaved(library, large);
        // A fixed seed makes the delays repeat from run to run.
        QRandomGenerator random(20261216);
        int setAside = 0;
        int rounds = 0;
        const QDeadlineTimer deadline(15000);
        // Up to 40 rounds within 15 seconds.
        for (; rounds < 40 && !deadline.hasExpired(); ++rounds) {
            const QByteArray theirs = LibraryFile::encode(namedState(QStringLiteral("theirs %1").arg(rounds)));
            std::atomic<bool> done = false;
            // The other thread renames after a delay of 0 to 3999 µs.
            const int delayUs = int(random.bounded(4000));
            std::thread other([&] {
                ::usleep(useconds_t(delayUs));
                renameIntoPlace(m_path, theirs);
                done = true;
            });
            bool refused = false;
            // Saves repeat until one is refused. done is read before each save, so the last save
            // of a round always starts after the rename has finished.
            for (int save = 0; !refused; ++save) {
                const bool last = done;
                try {
                    // Each state differs from every other (round 3, save 0 is countedState(302)),
                    // so each save really writes.
                    if (library.save(countedState(rounds * 100 + save + 2)).keptOutsideVersion)
                        ++setAside;
                } catch (const LibraryError &error) {
                    // The only refusal allowed is the changed-on-disk one.
                    QCOMPARE(error.description(), changedOnDiskMessage);
                    refused = true;
                }
                if (last)
                    break;
            }
            other.join();
            // Their bytes are still somewhere in the folder: in the library or in a kept outside
            // version.
            QVERIFY2(!filesHolding(m_folder, theirs).isEmpty(), qPrintable(QStringLiteral("round %1").arg(rounds)));
            if (refused)
                library.load(); // takes their version on, as a reopening would
        }
        qInfo("%d rounds, %d outside versions set aside while saving", rounds, setAside);
    }

    // Saves handed to the background writer are written in order; one that had not started
    // when a newer one came is dropped, and the newest is always written.
    void backgroundSavesKeepTheirOrder()
    {
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("start")));
        LibrarySaver saver(library);
        quint64 last = 0;
        // Thirty saves queued without waiting; save returns a ticket for each.
        for (int i = 0; i < 30; ++i)
            last = saver.save(LibrarySnapshot::of(namedState(QStringLiteral("save %1").arg(i))));
        std::vector<LibrarySaver::Result> results;
        // QTRY_VERIFY runs the event loop until the saver is idle, up to its default timeout.
        QTRY_VERIFY(!saver.isBusy());
        results = saver.takeResults();
        QVERIFY(!results.empty());
        // The last result belongs to the last save queued, tickets rise strictly, and no result
        // carries an error.
        QCOMPARE(results.back().ticket, last);
        for (size_t i = 0; i < results.size(); ++i) {
            QVERIFY2(!results[i].error, qPrintable(results[i].error.value_or(QString())));
            if (i > 0)
                QVERIFY(results[i].ticket > results[i - 1].ticket);
        }
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("save 29"))));
        // The backup holds what the write before the last one wrote: the second-to-last result's
        // snapshot, or "start" when only the newest was written.
        const PersistedState previous =
            results.size() > 1 ? results[results.size() - 2].snapshot.state() : namedState(QStringLiteral("start"));
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(previous));
        // settle() leaves the file to this thread: a save here goes on from the same state.
        saver.settle();
        library.save(namedState(QStringLiteral("after")));
        // After settle, a save on this thread continues from the background writer's last write,
        // so save 29 becomes the backup.
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(namedState(QStringLiteral("save 29"))));
    }

    void backgroundFailureIsReported()
    {
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("mine")));
        const QByteArray foreign = LibraryFile::encode(namedState(QStringLiteral("theirs")));
        // The file is rewritten behind the open library before the saver exists.
        writeBytes(m_path, foreign);
        LibrarySaver saver(library);
        // resultsReady says a result can be taken; wait runs the event loop for up to ten seconds.
        QSignalSpy ready(&saver, &LibrarySaver::resultsReady);
        const quint64 ticket = saver.save(LibrarySnapshot::of(namedState(QStringLiteral("new"))));
        QVERIFY(ready.wait(10000));
        const std::vector<LibrarySaver::Result> results = saver.takeResults();
        QCOMPARE(results.size(), size_t(1));
        QCOMPARE(results[0].ticket, ticket);
        // The background save reports the same changed-on-disk text a direct save would, and the
        // foreign bytes stay.
        QCOMPARE(results[0].error, std::optional(changedOnDiskMessage));
        QCOMPARE(readBytes(m_path), foreign);
    }

    // A child process saves through the background writer and is killed at random moments.
    // After every kill the library (or its backup) loads, no save reported done is lost,
    // leftovers of the killed save stay bounded and are cleared by the next load, and every
    // file is private.
    void killedSavesLoseNothing()
    {
        QDir().mkpath(m_folder);
        QRandomGenerator random(20261215);
        int reported = 0;         // the highest save a child said was done
        int killedAfterSaves = 0; // kills that landed once saving was under way
        int runs = 0;
        // Up to 300 kills within 40 seconds.
        const QDeadlineTimer deadline(40000);
        for (; runs < 300 && !deadline.hasExpired(); ++runs) {
            QProcess saver;
            saver.setProcessChannelMode(QProcess::SeparateChannels);
            saver.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(saveCountedMode), m_path});
            QVERIFY(saver.waitForStarted());
            // One run in five is killed 0 to 39 ms after start, anywhere from start-up on. The
            // others wait for the first printed round (up to ten seconds) and then 0 to 14 ms, so
            // most kills land between or inside saves.
            if (random.bounded(5) == 0) {
                // Anywhere from start-up through loading to the first saves.
                QTest::qSleep(int(random.bounded(40)));
            } else {
                // Once it is saving, however long start-up took on this machine.
                const QDeadlineTimer ready(10000);
                while (saver.bytesAvailable() == 0 && saver.state() == QProcess::Running && !ready.hasExpired())
                    saver.waitForReadyRead(50);
                QTest::qSleep(int(random.bounded(15)));
            }
            // SIGKILL lets the child run no cleanup at all.
            QCOMPARE(::kill(pid_t(saver.processId()), SIGKILL), 0);
            QVERIFY(saver.waitForFinished());
            // A normal exit means the child stopped by itself with an error; its standard error is
            // shown.
            QVERIFY2(saver.exitStatus() == QProcess::CrashExit, saver.readAllStandardError().constData());
            // The output is the rounds reported done, one per line. "3\n4\n" splits into "3", "4"
            // and an empty last part, so more than one part means at least one full line.
            const QList<QByteArray> lines = saver.readAllStandardOutput().split('\n');
            for (const QByteArray &line : lines) {
                if (!line.isEmpty())
                    reported = std::max(reported, line.toInt());
            }
            if (lines.size() > 1)
                ++killedAfterSaves;

            // Every entry, lock and temporaries included, must be 0600 even with the umask
            // cleared.
            const QStringList entries =
                QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            for (const QString &name : entries)
                QVERIFY2(modeOf(m_folder + QLatin1Char('/') + name) == 0600, qPrintable(name));
            // At most the library's and the backup's temporaries of the one save that was killed.
            QVERIFY2(writerTemporaries(m_folder).size() <= 2, qPrintable(writerTemporaries(m_folder).join(u' ')));
            // Besides the writer's temporaries, nothing stray is left.
            QCOMPARE(strayFiles(m_folder).size(), writerTemporaries(m_folder).size());

            // A new object loads after each kill; the child's lock went away with its process.
            LibraryFile library(m_path);
            const auto loaded = library.load();
            // Nothing reported and nothing on disk: the first save never finished, and the next
            // child starts from round 0 again.
            if (reported == 0 && !loaded.state)
                continue; // killed before its first save finished
            QVERIFY(loaded.state);
            // A save can reach the disk and be killed before printing, so the file may hold one
            // round more than reported, never fewer. Comparing with countedState of that round
            // shows the state came whole from one save.
            const int onDisk = roundOf(*loaded.state);
            // Every reported save is there; at most the one in flight got further.
            QVERIFY2(onDisk == reported || onDisk == reported + 1,
                     qPrintable(QStringLiteral("on disk %1, reported %2").arg(onDisk).arg(reported)));
            // Whole: not a mix of two saves.
            QCOMPARE(*loaded.state, countedState(onDisk));
            // The next child resumes from the round on disk, so the count moves to it.
            reported = onDisk;
            // The load removed whatever temporaries the killed save left.
            QCOMPARE(writerTemporaries(m_folder), QStringList());
        }
        qInfo("%d kills, %d after saves had begun to finish, last save %d", runs, killedAfterSaves, reported);
        // Minimums showing kills landed often enough, and often while saves were under way.
        QVERIFY2(runs >= 50, "too few kills in the time given");
        QVERIFY2(killedAfterSaves >= 10, "too few kills landed while saving");
    }

    void recoversFromBackup_data() { addBadInputRows(); }
    void recoversFromBackup()
    {
        // Each damaged input from addBadInputRows stands in the library's place with a good backup
        // beside it.
        QFETCH(QByteArray, bytes);
        QDir().mkpath(m_folder);
        const PersistedState good = namedState(QStringLiteral("from backup"));
        const QByteArray backup = LibraryFile::encode(good);
        writeBytes(backupPath(), backup);
        writeBytes(m_path, bytes);

        LibraryFile library(m_path);
        const auto loaded = library.load();
        // load answers with the backup's state and reports the recovery.
        QCOMPARE(loaded.state, std::optional(good));
        QVERIFY(loaded.recovered);
        QCOMPARE(readBytes(m_path), bytes); // loading never writes

        // The first save keeps the unreadable bytes aside and leaves the backup alone.
        const PersistedState edited = namedState(QStringLiteral("edited"));
        library.save(edited);
        const QStringList copies = setAsideCopies(m_folder);
        // An empty file holds nothing worth keeping, so nothing is set aside for it.
        QCOMPARE(copies.size(), bytes.isEmpty() ? 0 : 1);
        // An empty library gives no copy; anything else gives exactly one, named with an
        // upper-case UUID, holding the bytes, mode 0600.
        if (!bytes.isEmpty()) {
            static const QRegularExpression name(QStringLiteral(
                "^shelf-unreadable-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.json$"));
            QVERIFY2(name.match(copies.first()).hasMatch(), qPrintable(copies.first()));
            QCOMPARE(readBytes(m_folder + u'/' + copies.first()), bytes);
            QCOMPARE(modeOf(m_folder + u'/' + copies.first()), 0600);
        }
        // The good backup stays as it was; the unreadable file never takes its place.
        QCOMPARE(readBytes(backupPath()), backup);
        QCOMPARE(readBytes(m_path), LibraryFile::encode(edited));
        QCOMPARE(modeOf(m_path), 0600);

        // Repaired: the next save rotates as usual and sets nothing more aside.
        const PersistedState later = namedState(QStringLiteral("later"));
        // The second save rotates as usual: edited moves to the backup, later becomes the library,
        // and no further copy appears.
        library.save(later);
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(edited));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(later));
        QCOMPARE(setAsideCopies(m_folder), copies);
        QCOMPARE(strayFiles(m_folder), QStringList());

        library.close();
        LibraryFile fresh(m_path);
        const auto reloaded = fresh.load();
        QCOMPARE(reloaded.state, std::optional(later));
        // A fresh object reads the repaired library directly.
        QVERIFY(!reloaded.recovered);
    }

    // A start stopped after setting the unreadable library aside but before replacing it
    // leaves a copy; later starts keep that one instead of adding more.
    void setAsideOnce_data()
    {
        QTest::addColumn<QByteArray>("unreadable");
        // QByteArray() is null and means no earlier copy, while QByteArray("") is an empty copy;
        // isNull tells them apart.
        QTest::addColumn<QByteArray>("earlierCopy"); // null: none
        QTest::addColumn<QList<QByteArray>>("expectedCopies");
        const QByteArray bytes = "{ \"projects\": 12 }";
        // An earlier copy with the same bytes is reused, so only one remains.
        QTest::newRow("same bytes set aside before") << bytes << bytes << QList<QByteArray>{bytes};
        // Different earlier damage is kept beside the new copy.
        QTest::newRow("other bytes set aside before")
            << bytes << QByteArray("older damage") << QList<QByteArray>{QByteArray("older damage"), bytes};
        // An empty copy left by a killed start gives way to one holding the bytes.
        QTest::newRow("empty copy left by a kill") << bytes << QByteArray("") << QList<QByteArray>{bytes};
        // An empty library is not set aside at all.
        QTest::newRow("empty library") << QByteArray("") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("nothing set aside before") << bytes << QByteArray() << QList<QByteArray>{bytes};
    }
    void setAsideOnce()
    {
        QFETCH(QByteArray, unreadable);
        QFETCH(QByteArray, earlierCopy);
        QFETCH(QList<QByteArray>, expectedCopies);
        QDir().mkpath(m_folder);
        const QByteArray backup = LibraryFile::encode(namedState(QStringLiteral("from backup")));
        writeBytes(backupPath(), backup);
        writeBytes(m_path, unreadable);
        // The earlier copy gets a set-aside name with a fresh UUID.
        if (!earlierCopy.isNull())
            writeBytes(m_folder + QStringLiteral("/shelf-unreadable-") + Uuid::text(Uuid::fresh()) +
                           QStringLiteral(".json"),
                       earlierCopy);

        // Each start sets the library aside; putting the unreadable bytes back leaves the folder as
        // a start stopped before it replaced the library would.
        for (int start = 0; start < 3; ++start) {
            // Three starts, each loading from the backup, saving, and putting the unreadable bytes
            // back. Every start meets the same damage and must not add a copy.
            LibraryFile library(m_path);
            QVERIFY(library.load().recovered);
            library.save(namedState(QStringLiteral("edited")));
            writeBytes(m_path, unreadable);
        }

        QList<QByteArray> copies;
        for (const QString &name : setAsideCopies(m_folder))
            copies << readBytes(m_folder + u'/' + name);
        // Both sides are sorted, as copy names are random.
        std::sort(copies.begin(), copies.end());
        std::sort(expectedCopies.begin(), expectedCopies.end());
        QCOMPARE(copies, expectedCopies);
        // None of the saves moved the unreadable library into the backup.
        QCOMPARE(readBytes(backupPath()), backup);
    }

    // The backup answers for an unreadable library, but why the library was unreadable must
    // not be lost: it is logged with the path.
    void unreadableLibraryIsLogged()
    {
        QDir().mkpath(m_folder);
        const PersistedState good = namedState(QStringLiteral("from backup"));
        writeBytes(backupPath(), LibraryFile::encode(good));
        writeBytes(m_path, QByteArray(R"({"projects":[]})"));

        // ignoreMessage swallows the matching warning and fails the test if none is emitted; the
        // path is escaped because it is matched as a regular expression.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The library \"%1\" could not be read: "
                                                                             "\"library: missing key 'settings'\"$")
                                                                  .arg(QRegularExpression::escape(m_path))));
        LibraryFile library(m_path);
        const auto loaded = library.load();
        QCOMPARE(loaded.state, std::optional(good));
        QVERIFY(loaded.recovered);
    }

    void missingLibraryWithBackup()
    {
        QDir().mkpath(m_folder);
        const PersistedState good = namedState(QStringLiteral("from backup"));
        const QByteArray backup = LibraryFile::encode(good);
        writeBytes(backupPath(), backup);

        LibraryFile library(m_path);
        const auto loaded = library.load();
        QCOMPARE(loaded.state, std::optional(good));
        // An absent library with a backup counts as recovered.
        QVERIFY(loaded.recovered);

        library.save(namedState(QStringLiteral("edited")));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("edited"))));
        QCOMPARE(readBytes(backupPath()), backup);
        // Nothing stood in the library's place, so nothing is set aside.
        QCOMPARE(setAsideCopies(m_folder), QStringList());
    }

    void unreadableWithoutBackup_data() { addBadInputRows(); }
    void unreadableWithoutBackup()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fragment);
        QDir().mkpath(m_folder);
        writeBytes(m_path, bytes);

        LibraryFile library(m_path);
        try {
            library.load();
            QFAIL("an unreadable library loaded");
        } catch (const UnreadableLibraryError &error) {
            // description is the fixed text; reason carries the decoder's message, which names the
            // same fragment.
            QCOMPARE(error.description(), noBackupMessage);
            // The decoder's own words, for the notice.
            QVERIFY2(error.reason().startsWith(u"library") && error.reason().contains(fragment),
                     qPrintable(error.reason()));
        }
        // Nothing may replace the user's file now.
        try {
            library.save(namedState(QStringLiteral("new")));
            QFAIL("saved over an unreadable library");
        } catch (const LibraryError &error) {
            // The failed load leaves the object closed, so the save is refused as before any load.
            QCOMPARE(error.description(), openFirstMessage);
        }
        QCOMPARE(readBytes(m_path), bytes);
        // No backup is created.
        QVERIFY(!QFileInfo::exists(backupPath()));
        QCOMPARE(setAsideCopies(m_folder), QStringList());
    }

    void unreadableLibraryAndBackup()
    {
        QDir().mkpath(m_folder);
        writeBytes(m_path, "not a library");
        writeBytes(backupPath(), R"({"projects":[]})");

        LibraryFile library(m_path);
        try {
            library.load();
            QFAIL("an unreadable backup loaded");
        } catch (const DecodingError &error) {
            // The error is the backup's decoding failure (missing settings), not the library's.
            QVERIFY2(error.description().contains(u"settings"), qPrintable(error.description()));
        }
        QVERIFY_THROWS_EXCEPTION(LibraryError, library.save(namedState(QStringLiteral("new"))));
        QCOMPARE(readBytes(m_path), QByteArray("not a library"));
        QCOMPARE(readBytes(backupPath()), QByteArray(R"({"projects":[]})"));
    }

    // Every reason the library cannot be read is answered by the backup, and the first save
    // moves what stood in the library's place aside whole instead of replacing it.
    void unreadableFileTriesTheBackup_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("withBackup");
        for (const char *kind : {"directory", "fifo", "oversized"}) {
            QTest::addRow("%s", kind) << QString::fromLatin1(kind) << true;
            QTest::addRow("%s, no backup", kind) << QString::fromLatin1(kind) << false;
        }
    }
    void unreadableFileTriesTheBackup()
    {
        QFETCH(QString, kind);
        QFETCH(bool, withBackup);
        QDir().mkpath(m_folder);
        const QByteArray backup = LibraryFile::encode(namedState(QStringLiteral("backup")));
        if (withBackup)
            writeBytes(backupPath(), backup);
        const QByteArray path = QFile::encodeName(m_path);
        if (kind == u"directory") {
            // A directory with content at the library path.
            QVERIFY(QDir().mkpath(m_path));
            writeBytes(m_path + QStringLiteral("/inside"), "kept");
        } else if (kind == u"fifo") {
            // A FIFO at the library path; a blocking open for reading would wait for a writer, so
            // the load finishing shows it did not wait on one.
            QCOMPARE(::mkfifo(path.constData(), 0600), 0);
        } else {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT, 0600);
            QVERIFY(fd >= 0);
            // 1 << 33 bytes is 8 GiB, reported by size but never stored.
            QCOMPARE(::ftruncate(fd, off_t(1) << 33), 0); // sparse: nothing is really written
            ::close(fd);
        }
        // Its inode and mode identify this very entry later.
        const struct stat before = statOf(m_path);

        LibraryFile library(m_path);
        if (!withBackup) {
            try {
                library.load();
                QFAIL("loaded past an unreadable library file");
            } catch (const UnreadableLibraryError &error) {
                QCOMPARE(error.description(), noBackupMessage);
                // The reason names the path that could not be read.
                QVERIFY2(error.reason().contains(m_path), qPrintable(error.reason()));
            }
            QVERIFY_THROWS_EXCEPTION(LibraryError, library.save(namedState(QStringLiteral("new"))));
            // The save is refused and the entry at the path keeps its inode.
            QCOMPARE(statOf(m_path).st_ino, before.st_ino);
            QVERIFY(!QFileInfo::exists(backupPath()));
            return;
        }

        const auto loaded = library.load();
        QCOMPARE(loaded.state, std::optional(namedState(QStringLiteral("backup"))));
        QVERIFY(loaded.recovered);
        // The problem text for the user names the library's path.
        QVERIFY2(loaded.problem.contains(m_path), qPrintable(loaded.problem));
        QCOMPARE(statOf(m_path).st_ino, before.st_ino); // loading never writes

        const PersistedState edited = namedState(QStringLiteral("edited"));
        library.save(edited);
        QCOMPARE(readBytes(m_path), LibraryFile::encode(edited));
        QCOMPARE(readBytes(backupPath()), backup);
        // The very same file, moved aside whole.
        const QStringList aside = QDir(m_folder).entryList({QStringLiteral("shelf-unreadable-*.json")},
                                                           QDir::AllEntries | QDir::System | QDir::Hidden);
        // AllEntries and System list a moved directory or FIFO, which setAsideCopies would skip.
        QCOMPARE(aside.size(), 1);
        const struct stat moved = statOf(m_folder + u'/' + aside.first());
        // Same inode and mode: renamed aside, not copied.
        QCOMPARE(moved.st_ino, before.st_ino);
        QCOMPARE(moved.st_mode, before.st_mode);
        if (kind == u"directory")
            QCOMPARE(readBytes(m_folder + u'/' + aside.first() + QStringLiteral("/inside")), QByteArray("kept"));
    }

    // Something else put in the library's place after the load is not moved aside.
    void unreadableFileReplacedBeforeTheSave()
    {
        QDir().mkpath(m_folder);
        writeBytes(backupPath(), LibraryFile::encode(namedState(QStringLiteral("backup"))));
        QVERIFY(QDir().mkpath(m_path));
        LibraryFile library(m_path);
        // The load saw a directory at the path and fell back to the backup.
        QVERIFY(library.load().recovered);
        // Made while the first exists, so it cannot reuse its inode.
        QVERIFY(QDir().mkpath(m_folder + QStringLiteral("/other")));
        QVERIFY(QDir().rmdir(m_path));
        // Swapped in under the same name: the same kind of entry with a different inode.
        QVERIFY(QDir().rename(m_folder + QStringLiteral("/other"), m_path));
        const struct stat other = statOf(m_path);
        try {
            library.save(namedState(QStringLiteral("edited")));
            QFAIL("moved aside a file the load never saw");
        } catch (const LibraryError &error) {
            // The path now holds something the load never saw, so the save refuses and moves
            // nothing aside.
            QCOMPARE(error.description(), changedOnDiskMessage);
        }
        QCOMPARE(statOf(m_path).st_ino, other.st_ino);
        QVERIFY(QFileInfo(m_path).isDir());
        QCOMPARE(QDir(m_folder).entryList({QStringLiteral("shelf-unreadable-*")}, QDir::AllEntries), QStringList());
    }

    // Only files named exactly like the writer's temporaries are removed, and only plain files.
    void loadRemovesStaleTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        const QString file = QStringLiteral("file");
        // The rows probe the pattern's edges one at a time: exactly six characters, the leading
        // dot, letters and digits only, the two known prefixes, nothing after, and a plain file.
        QTest::newRow("library temporary") << QStringLiteral(".shelf.json.Ab3xZ9") << file << true;
        QTest::newRow("backup temporary") << QStringLiteral(".shelf.json.backup.q1W2e3") << file << true;
        QTest::newRow("five characters") << QStringLiteral(".shelf.json.Ab3xZ") << file << false;
        QTest::newRow("seven characters") << QStringLiteral(".shelf.json.Ab3xZ90") << file << false;
        QTest::newRow("not hidden") << QStringLiteral("shelf.json.Ab3xZ9") << file << false;
        QTest::newRow("punctuation") << QStringLiteral(".shelf.json.Ab-xZ9") << file << false;
        QTest::newRow("backup, five characters") << QStringLiteral(".shelf.json.backup.Ab3xZ") << file << false;
        QTest::newRow("another name") << QStringLiteral(".other.json.Ab3xZ9") << file << false;
        QTest::newRow("suffix after it") << QStringLiteral(".shelf.json.Ab3xZ9.keep") << file << false;
        QTest::newRow("lock look-alike") << QStringLiteral(".shelf.json.lock.Ab3xZ9") << file << false;
        QTest::newRow("directory") << QStringLiteral(".shelf.json.Zz9Zz9") << QStringLiteral("directory") << false;
        QTest::newRow("symbolic link") << QStringLiteral(".shelf.json.Ln1Ln1") << QStringLiteral("link") << false;
    }
    void loadRemovesStaleTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QDir().mkpath(m_folder);
        const PersistedState state = namedState(QStringLiteral("kept"));
        writeBytes(m_path, LibraryFile::encode(state));
        const QString planted = m_folder + u'/' + name;
        // The link's target lies outside the folder and must survive, so removal never follows a
        // link.
        const QString target = m_folder + QStringLiteral("/../link-target");
        writeBytes(target, "elsewhere");
        // Directory and link rows plant that kind of entry; the rest plant a plain file holding
        // partial JSON.
        if (kind == u"directory")
            QVERIFY(QDir().mkpath(planted));
        else if (kind == u"link")
            QVERIFY(QFile::link(target, planted));
        else
            writeBytes(planted, "{ \"projects\": [");

        LibraryFile library(m_path);
        QCOMPARE(library.load().state, std::optional(state));
        // exists() follows a link, so isSymLink counts a link still in place as present.
        QCOMPARE(QFileInfo(planted).exists() || QFileInfo(planted).isSymLink(), !removed);
        QCOMPARE(readBytes(target), QByteArray("elsewhere"));
        // The load leaves the library itself untouched.
        QCOMPARE(readBytes(m_path), LibraryFile::encode(state));
    }

    // A save killed while it writes leaves its temporary file; the next load removes it.
    void temporaryLeftByAKilledSave()
    {
        QDir().mkpath(m_folder);
        // A temporary's name with a suffix after it, which load must leave alone.
        const QString lookAlike = m_folder + QStringLiteral("/.shelf.json.Ab3xZ9.keep");
        writeBytes(lookAlike, "not ours");
        QStringList left;
        // Up to 20 tries, since a temporary can vanish between the check and the kill when a save
        // finishes in between.
        for (int attempt = 0; attempt < 20 && left.isEmpty(); ++attempt) {
            QProcess saver;
            saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            saver.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(saveForeverMode), m_path});
            QVERIFY(saver.waitForStarted());
            const QDeadlineTimer deadline(30000);
            // Polls each millisecond, for up to 30 seconds, for a writer temporary to appear.
            while (saver.state() == QProcess::Running && writerTemporaries(m_folder).isEmpty() &&
                   !deadline.hasExpired())
                QTest::qSleep(1);
            // The child must still be running; otherwise it stopped by itself.
            QCOMPARE(saver.state(), QProcess::Running);
            QCOMPARE(::kill(pid_t(saver.processId()), SIGKILL), 0);
            QVERIFY(saver.waitForFinished());
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
            left = writerTemporaries(m_folder);
        }
        QVERIFY2(!left.isEmpty(), "no kill landed while a temporary file existed");

        LibraryFile library(m_path);
        library.load();
        // The load removed the temporaries but not the look-alike.
        QCOMPARE(writerTemporaries(m_folder), QStringList());
        QCOMPARE(readBytes(lookAlike), QByteArray("not ours"));
    }

    // Whatever the writer produces the reader accepts: a state whose bytes would be over the
    // read limit is refused before anything is touched.
    void writesOnlyWhatItCanReadBack_data()
    {
        QTest::addColumn<QByteArray>("stored"); // empty: no library yet
        // The read limit in bytes passed to LibraryFile.
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("written");

        const QByteArray encoded = LibraryFile::encode(richState());
        const QByteArray compact = QJsonDocument::fromJson(encoded).toJson(QJsonDocument::Compact);
        QVERIFY(compact.size() < encoded.size());
        // The compact file loads, but the same state in the library's own form is larger than the
        // limit, so the save is refused.
        QTest::newRow("unchanged re-save of a compact file just under the limit")
            << compact << qint64(compact.size() + 1) << false;
        // At exactly the limit the compact file still loads, so the limit includes its last byte.
        QTest::newRow("compact file exactly at the limit") << compact << qint64(compact.size()) << false;
        // Encoding of N bytes with limit N: written and read back.
        QTest::newRow("written exactly at the limit") << QByteArray() << qint64(encoded.size()) << true;
        // With limit N − 1 the same state is refused.
        QTest::newRow("one byte over the limit") << QByteArray() << qint64(encoded.size() - 1) << false;
    }
    void writesOnlyWhatItCanReadBack()
    {
        QFETCH(QByteArray, stored);
        QFETCH(qint64, limit);
        QFETCH(bool, written);
        const PersistedState state = richState();
        QDir().mkpath(m_folder);
        if (!stored.isEmpty())
            writeBytes(m_path, stored);

        // The second argument is the read limit.
        LibraryFile library(m_path, limit);
        const auto loaded = library.load();
        QCOMPARE(loaded.state.has_value(), !stored.isEmpty());
        if (written) {
            library.save(state);
            library.close();
            LibraryFile reader(m_path, limit);
            QCOMPARE(reader.load().state, std::optional(state));
            return;
        }
        try {
            library.save(state);
            QFAIL("wrote a library it could not read back");
        } catch (const LibraryError &error) {
            // Refused before writing, with the write failure prefix.
            QVERIFY2(error.description().startsWith(u"The library could not be written: "),
                     qPrintable(error.description()));
        }
        // The library stays as it was (absent when none was stored), no backup is made and no
        // temporaries remain.
        QCOMPARE(QFileInfo::exists(m_path), !stored.isEmpty());
        QCOMPARE(readBytes(m_path), stored.isEmpty() ? QByteArray("<unreadable>") : stored);
        QVERIFY(!QFileInfo::exists(backupPath()));
        QCOMPARE(strayFiles(m_folder), QStringList());

        // Nothing was committed: a smaller state still saves, and the original becomes the backup.
        const PersistedState small = namedState(QStringLiteral("small"));
        // The same object can still save a smaller state, and a stored file then becomes the
        // backup.
        library.save(small);
        library.close();
        QCOMPARE(LibraryFile(m_path, limit).load().state, std::optional(small));
        if (!stored.isEmpty())
            QCOMPARE(readBytes(backupPath()), stored);
    }

    void changedOnDisk_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten") << QStringLiteral("rewritten");
        QTest::newRow("same size and time") << QStringLiteral("same size and time");
        QTest::newRow("deleted") << QStringLiteral("deleted");
        QTest::newRow("created after a first start") << QStringLiteral("created");
    }
    void changedOnDisk()
    {
        QFETCH(QString, change);
        const PersistedState original = namedState(QStringLiteral("original"));
        LibraryFile library(m_path);
        // The load found no library; one appears before the first save.
        if (change == u"created") {
            library.load();
            QDir().mkpath(m_folder);
            writeBytes(m_path, LibraryFile::encode(namedState(QStringLiteral("someone else"))));
        } else {
            prepareSaved(library, original);
            // Two saves, so the object's last write and the backup differ.
            library.save(namedState(QStringLiteral("mine 1")));
            if (change == u"deleted") {
                QVERIFY(QFile::remove(m_path));
            } else if (change == u"rewritten") {
                writeBytes(m_path, LibraryFile::encode(namedState(QStringLiteral("someone else"))));
            } else {
                // "mine 1" and "mine 2" have the same length. writeBytes truncates the same inode
                // and utimensat restores the access and modification times, so inode, size and
                // modification time match the last save and only the contents differ.
                const struct stat before = statOf(m_path);
                QByteArray bytes = readBytes(m_path);
                bytes.replace("mine 1", "mine 2");
                writeBytes(m_path, bytes);
                const timespec times[2] = {before.st_atim, before.st_mtim};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), times, 0), 0);
            }
        }
        const bool existed = QFileInfo::exists(m_path);
        const QByteArray onDisk = readBytes(m_path);
        const QByteArray backup = readBytes(backupPath());
        const bool hadBackup = QFileInfo::exists(backupPath());

        // Refused now and on every later try, without touching a file.
        for (const QString &name : {QStringLiteral("mine 3"), QStringLiteral("mine 4")}) {
            // Two attempts: the refusal holds on retry, and neither try touches library or backup.
            try {
                library.save(namedState(name));
                QFAIL("overwrote a library changed by someone else");
            } catch (const LibraryError &error) {
                QCOMPARE(error.description(), changedOnDiskMessage);
            }
            QCOMPARE(QFileInfo::exists(m_path), existed);
            QCOMPARE(readBytes(m_path), onDisk);
            QCOMPARE(QFileInfo::exists(backupPath()), hadBackup);
            QCOMPARE(readBytes(backupPath()), backup);
        }
        QCOMPARE(strayFiles(m_folder), QStringList());

        // Loading again accepts what is there now.
        library.load();
        // After the reload the save goes through.
        library.save(namedState(QStringLiteral("after reload")));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("after reload"))));
    }

    void unchangedSaveWritesNothing()
    {
        const PersistedState state = richState();
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("before")));
        library.save(state);
        // Inode and modification time after a real save.
        const struct stat library1 = statOf(m_path);
        const struct stat backup1 = statOf(backupPath());
        QVERIFY(library1.st_ino != 0 && backup1.st_ino != 0);

        // The same state again writes nothing.
        library.save(state);
        // A fresh object that reads the same state back does not write either.
        library.close();
        LibraryFile other(m_path);
        // A fresh object that loads the canonical bytes and saves the same state writes nothing
        // either.
        other.save(*other.load().state);

        const struct stat library2 = statOf(m_path);
        const struct stat backup2 = statOf(backupPath());
        QCOMPARE(library2.st_ino, library1.st_ino);
        QCOMPARE(library2.st_mtim.tv_sec, library1.st_mtim.tv_sec);
        QCOMPARE(library2.st_mtim.tv_nsec, library1.st_mtim.tv_nsec);
        QCOMPARE(backup2.st_ino, backup1.st_ino);
        QCOMPARE(backup2.st_mtim.tv_nsec, backup1.st_mtim.tv_nsec);
        // The backup still holds "before", so neither no-op save rotated it.
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(namedState(QStringLiteral("before"))));
    }

    // A save of the very state last saved skips the encoding, but never the check that the
    // file is still the one this object wrote.
    void unchangedSaveAfterAnExternalChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        QTest::newRow("rewritten by someone else") << QStringLiteral("rewritten") << true;
        QTest::newRow("made unreadable") << QStringLiteral("unreadable") << true;
        QTest::newRow("deleted") << QStringLiteral("deleted") << true;
        QTest::newRow("same bytes written again") << QStringLiteral("same bytes") << false;
    }
    void unchangedSaveAfterAnExternalChange()
    {
        QFETCH(QString, change);
        QFETCH(bool, refused);
        const PersistedState state = richState();
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("first")));
        library.save(state);
        const QByteArray mine = readBytes(m_path);

        if (change == u"deleted")
            QVERIFY(QFile::remove(m_path));
        else if (change == u"rewritten")
            writeBytes(m_path, LibraryFile::encode(namedState(QStringLiteral("someone else"))));
        else if (change == u"unreadable")
            writeBytes(m_path, QByteArray("{ not json"));
        else
            writeBytes(m_path, mine);
        // In "same bytes", writeBytes rewrites the identical contents in place.
        const bool exists = QFileInfo::exists(m_path);
        const QByteArray onDisk = readBytes(m_path);
        const QByteArray backup = readBytes(backupPath());

        if (refused) {
            try {
                library.save(state);
                QFAIL("an unchanged save overwrote a library changed by someone else");
            } catch (const LibraryError &error) {
                QCOMPARE(error.description(), changedOnDiskMessage);
            }
        } else {
            // Equal contents are accepted and everything stays as it is.
            library.save(state);
        }
        QCOMPARE(QFileInfo::exists(m_path), exists);
        QCOMPARE(readBytes(m_path), onDisk);
        QCOMPARE(readBytes(backupPath()), backup);
        QCOMPARE(strayFiles(m_folder), QStringList());
    }

    // Straight after a load nothing has been saved, so the file's bytes decide: a file that
    // holds the same state in other bytes is rewritten in the library's own form.
    void unchangedSaveAfterALoad_data()
    {
        QTest::addColumn<bool>("canonical");
        QTest::newRow("written by the library") << true;
        QTest::newRow("same state, other bytes") << false;
    }
    void unchangedSaveAfterALoad()
    {
        QFETCH(bool, canonical);
        const PersistedState state = richState();
        const QByteArray encoded = LibraryFile::encode(state);
        // The compact form decodes to the same state in different bytes.
        const QByteArray original =
            canonical ? encoded : QJsonDocument::fromJson(encoded).toJson(QJsonDocument::Compact);
        QDir().mkpath(m_folder);
        writeBytes(m_path, original);
        const struct stat before = statOf(m_path);

        LibraryFile library(m_path);
        QCOMPARE(*library.load().state, state);
        library.save(state);

        QCOMPARE(readBytes(m_path), encoded);
        // With canonical bytes nothing is written: same inode and time, and no backup made.
        if (canonical) {
            const struct stat after = statOf(m_path);
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
            QVERIFY(!QFileInfo::exists(backupPath()));
        } else {
            // Other bytes are rewritten in the library's own form, and the compact file becomes
            // the backup.
            QCOMPARE(readBytes(backupPath()), original);
        }
    }

    // A load replaces what the object knows of the file: a state saved before it is no
    // longer what the file holds.
    void loadForgetsTheSavedState()
    {
        const PersistedState mine = namedState(QStringLiteral("mine"));
        const PersistedState theirs = namedState(QStringLiteral("theirs"));
        LibraryFile library(m_path);
        prepareSaved(library, mine);
        // Closed so another object can take the lock.
        library.close();
        {
            // The other object's lock is released when it goes out of scope at the closing brace.
            LibraryFile other(m_path);
            other.load();
            other.save(theirs);
        }

        QCOMPARE(*library.load().state, theirs);
        // mine was this object's last save, but the reload made theirs the known contents, so this
        // save writes and rotates theirs into the backup.
        library.save(mine);
        QCOMPARE(readBytes(m_path), LibraryFile::encode(mine));
        QCOMPARE(readBytes(backupPath()), LibraryFile::encode(theirs));
    }

    // A second copy of the application finds the library open and fails at once, every time it
    // tries, without touching a file; once the first has closed it, it opens normally.
    void lockHeldByAnotherProcess()
    {
        {
            // Saved and then closed at the scope's end, so library and backup exist and the lock
            // is free.
            LibraryFile library(m_path);
            prepareSaved(library, namedState(QStringLiteral("saved")));
        }
        const QByteArray onDisk = readBytes(m_path);
        const QByteArray backup = readBytes(backupPath());

        LockHolder holder(lockPath());
        QVERIFY(holder.locked());
        LibraryFile library(m_path);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                library.load();
                QFAIL("loaded while another process held the lock");
            } catch (const PosixError &error) {
                // Load refuses with EBUSY naming the lock path.
                QCOMPARE(error.code(), EBUSY);
                QCOMPARE(error.description(), PosixError(EBUSY, lockPath()).description());
            }
            try {
                library.save(namedState(QStringLiteral("edited")));
                QFAIL("saved while another process held the lock");
            } catch (const LibraryError &error) {
                // The refused load leaves the object closed, so the save is refused too.
                QCOMPARE(error.description(), openFirstMessage);
            }
        }
        QCOMPARE(readBytes(m_path), onDisk);
        QCOMPARE(readBytes(backupPath()), backup);
        // The refused load kept no descriptor for the lock file in this process.
        QVERIFY(!processHoldsOpen(lockPath()));

        // The refused attempts changed nothing: once the lock is free the retry goes through.
        holder.stop();
        // Once the holder lets go, the same object loads and saves, and the backup holds the file
        // as it was.
        library.load();
        library.save(namedState(QStringLiteral("edited")));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("edited"))));
        QCOMPARE(readBytes(backupPath()), onDisk);
    }

    // The lock is held from a successful load until the object closes the library, across
    // saves; a refused save or a failed load leaves it free.
    void lockHeldWhileOpen_data()
    {
        QTest::addColumn<QString>("call");
        // open says whether the lock must still be held after the call.
        QTest::addColumn<bool>("open");
        QTest::newRow("load") << QStringLiteral("load") << true;
        QTest::newRow("save") << QStringLiteral("save") << true;
        QTest::newRow("unchanged save") << QStringLiteral("unchanged save") << true;
        QTest::newRow("reload") << QStringLiteral("reload") << true;
        QTest::newRow("refused save") << QStringLiteral("refused save") << false;
        QTest::newRow("failed load") << QStringLiteral("failed load") << false;
    }
    void lockHeldWhileOpen()
    {
        QFETCH(QString, call);
        QFETCH(bool, open);
        {
            LibraryFile library(m_path);
            const PersistedState state = namedState(QStringLiteral("x"));
            try {
                if (call == u"load") {
                    library.load();
                } else if (call == u"save") {
                    library.load();
                    library.save(state);
                } else if (call == u"unchanged save") {
                    prepareSaved(library, state);
                    library.save(state);
                } else if (call == u"reload") {
                    prepareSaved(library, state);
                    library.load();
                } else if (call == u"refused save") {
                    // A save before any load.
                    library.save(state);
                } else {
                    // An unreadable library and no backup make the load fail.
                    QDir().mkpath(m_folder);
                    writeBytes(m_path, "garbage");
                    library.load();
                }
            } catch (const UserFacingError &) {
                // Only the two failing rows may throw.
                QVERIFY(call == u"refused save" || call == u"failed load");
            }
            // The lock file is open in this process exactly when the library is open.
            QCOMPARE(processHoldsOpen(lockPath()), open);
            if (open) {
                QVERIFY(!lockIsFree(lockPath()));
                // Another object, as a second copy of the application would hold it.
                LibraryFile second(m_path);
                // A second object's load fails, and its failure must not release the first
                // object's lock.
                QVERIFY_THROWS_EXCEPTION(PosixError, second.load());
                QVERIFY(!lockIsFree(lockPath()));
            }
        }
        // After destruction the lock is free. A missing lock file is allowed only for rows that
        // never opened.
        if (QFileInfo::exists(lockPath()))
            QVERIFY(lockIsFree(lockPath()));
        else
            QVERIFY(!open);
        QVERIFY(!processHoldsOpen(lockPath()));
    }

    void saveBeforeLoad()
    {
        QDir().mkpath(m_folder);
        const QByteArray existing = LibraryFile::encode(namedState(QStringLiteral("existing")));
        writeBytes(m_path, existing);
        LibraryFile library(m_path);
        try {
            library.save(namedState(QStringLiteral("new")));
            QFAIL("saved before loading");
        } catch (const LibraryError &error) {
            // A save before load is refused even with a readable library present; nothing is
            // written and no backup made.
            QCOMPARE(error.description(), openFirstMessage);
        }
        QCOMPARE(readBytes(m_path), existing);
        QVERIFY(!QFileInfo::exists(backupPath()));
    }

    // A save that fails part-way leaves the previous library readable and the object ready to
    // retry the same decision.
    void failedSaveKeepsTheLibrary_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::newRow("backup is a directory") << Failure::backupIsDirectory;
        QTest::newRow("backup write cut short") << Failure::backupTooLarge;
        QTest::newRow("library write cut short") << Failure::libraryTooLarge;
        QTest::newRow("set-aside copy cut short") << Failure::setAsideTooLarge;
    }
    void failedSaveKeepsTheLibrary()
    {
        QFETCH(Failure, failure);
        const PersistedState small = namedState(QStringLiteral("small"));
        const PersistedState large = richState();
        LibraryFile library(m_path);
        if (failure == Failure::setAsideTooLarge) {
            QDir().mkpath(m_folder);
            writeBytes(backupPath(), LibraryFile::encode(small));
            // 11 bytes repeated 500 times: a 5500-byte unreadable library, with the small state as
            // its backup.
            writeBytes(m_path, QByteArray("unreadable ").repeated(500));
            QVERIFY(library.load().recovered);
        } else {
            prepareSaved(library, small);
        }
        const QByteArray onDisk = readBytes(m_path);
        const QByteArray backup = readBytes(backupPath());
        const struct stat before = statOf(m_path);

        {
            // The limit lives in this block, so it is lifted before the checks below.
            std::optional<FileSizeLimit> limit;
            switch (failure) {
            case Failure::backupIsDirectory:
                // A directory where the backup goes.
                QVERIFY(QFile::remove(backupPath()));
                QVERIFY(QDir().mkpath(backupPath()));
                break;
            case Failure::backupTooLarge:
            case Failure::setAsideTooLarge:
                // 64 bytes: any write beyond that fails with EFBIG.
                limit.emplace(64);
                break;
            case Failure::libraryTooLarge:
                // Room for the old bytes (the backup) but not for the new ones.
                QVERIFY(LibraryFile::encode(large).size() > onDisk.size());
                // The limit equals the current library's size: the old bytes fit, the larger new
                // encoding does not.
                limit.emplace(rlim_t(onDisk.size()));
                break;
            }
            try {
                library.save(large);
                QFAIL("a failed write was reported as saved");
            } catch (const PosixError &error) {
                // The failure surfaces as EISDIR or EFBIG.
                QVERIFY2(error.code() == EISDIR || error.code() == EFBIG, qPrintable(error.description()));
            }
        }

        // Library untouched down to its inode, nothing stray, nothing set aside.
        QCOMPARE(readBytes(m_path), onDisk);
        QCOMPARE(statOf(m_path).st_ino, before.st_ino);
        QCOMPARE(strayFiles(m_folder), QStringList());
        QCOMPARE(setAsideCopies(m_folder), QStringList());
        if (failure == Failure::backupIsDirectory) {
            // The directory is removed so the retry can write the backup.
            QVERIFY(QDir(backupPath()).removeRecursively());
        } else {
            QCOMPARE(readBytes(backupPath()), backup);
        }
        // Apart from the unreadable case, the library still decodes to the small state.
        if (failure != Failure::setAsideTooLarge)
            QCOMPARE(LibraryFile::decode(readBytes(m_path)), small);

        // Nothing was committed, so the retry makes the same decision and succeeds.
        library.save(large);
        // The retry succeeds. In the set-aside case the unreadable bytes end in one copy and the
        // backup keeps the small state; otherwise the old library becomes the backup.
        QCOMPARE(readBytes(m_path), LibraryFile::encode(large));
        if (failure == Failure::setAsideTooLarge) {
            QCOMPARE(readBytes(backupPath()), backup);
            QCOMPARE(setAsideCopies(m_folder).size(), 1);
            QCOMPARE(readBytes(m_folder + u'/' + setAsideCopies(m_folder).first()), onDisk);
        } else {
            QCOMPARE(readBytes(backupPath()), onDisk);
        }
    }

    // A save that fails after it has begun (the disk fills up while writing, or any step after
    // the write) leaves the library and its backup as they were: two files, neither a second
    // name of the other, and nothing left over, however often it is retried.
    void failedSaveLeavesNoLinks_data()
    {
        QTest::addColumn<LibraryFile::SaveStep>("step");
        QTest::addColumn<int>("code");
        // The hook throws ENOSPC at the writing step or EIO at the replacing step.
        QTest::newRow("disk full while writing") << LibraryFile::SaveStep::writing << ENOSPC;
        QTest::newRow("failure before replacing") << LibraryFile::SaveStep::replacing << EIO;
    }
    void failedSaveLeavesNoLinks()
    {
        QFETCH(LibraryFile::SaveStep, step);
        QFETCH(int, code);
        LibraryFile library(m_path);
        prepareSaved(library, namedState(QStringLiteral("one")));
        library.save(namedState(QStringLiteral("two")));
        const QByteArray live = readBytes(m_path);
        const QByteArray backup = readBytes(backupPath());
        QVERIFY(live != backup);

        // The hook throws at the chosen step of every save.
        library.setStepHook([&](LibraryFile::SaveStep reached) {
            if (reached == step)
                throw PosixError(code, m_path);
        });
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                library.save(namedState(QStringLiteral("three %1").arg(attempt)));
                QFAIL("a failed write was reported as saved");
            } catch (const PosixError &error) {
                QCOMPARE(error.code(), code);
            }
            // After each failed attempt, library and backup are different inodes with one name
            // each and hold what they held.
            QVERIFY(statOf(m_path).st_ino != statOf(backupPath()).st_ino);
            QCOMPARE(statOf(m_path).st_nlink, nlink_t(1));
            QCOMPARE(statOf(backupPath()).st_nlink, nlink_t(1));
            QCOMPARE(strayFiles(m_folder), QStringList());
            QCOMPARE(readBytes(m_path), live);
            QCOMPARE(readBytes(backupPath()), backup);
        }

        library.setStepHook({});
        // Without the hook the save goes through and "two" becomes the backup.
        library.save(namedState(QStringLiteral("three")));
        QCOMPARE(readBytes(m_path), LibraryFile::encode(namedState(QStringLiteral("three"))));
        QCOMPARE(readBytes(backupPath()), live);
        QCOMPARE(strayFiles(m_folder), QStringList());
    }

    void folderCannotBeCreated()
    {
        // A plain file stands where the folder's parent should be, so creating the folder fails
        // with ENOTDIR and the file keeps its contents.
        const QString blocker = m_root.path() + QStringLiteral("/blocker");
        writeBytes(blocker, "a file where a folder should be");
        LibraryFile library(blocker + QStringLiteral("/Corvane/shelf.json"));
        try {
            library.load();
            QFAIL("loaded below a file");
        } catch (const PosixError &error) {
            QCOMPARE(error.code(), ENOTDIR);
        }
        QCOMPARE(readBytes(blocker), QByteArray("a file where a folder should be"));
    }
};

int main(int argc, char **argv)
{
    // The helper modes need exactly the flag and a path, and run before any test setup;
    // saveCounted makes its own application object.
    if (argc == 3 && qstrcmp(argv[1], saveForeverMode) == 0)
        return saveForever(QFile::decodeName(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], saveCountedMode) == 0)
        return saveCounted(argc, argv);
    // Otherwise the binary runs the tests, and qExec reads the remaining options.
    QCoreApplication app(argc, argv);
    TestLibrary test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_library.moc"
