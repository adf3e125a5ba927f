// The reader windows of pinned spots, offscreen, over a store on a library file in a temporary
// folder. The PDFs are drawn with QPdfWriter (or written by hand where a writer would refuse:
// no pages, encrypted) and the sound is a WAV written byte by byte.
//
// Media cases need the GStreamer backend of QtMultimedia; without it they skip, except when CI=true.
#include "base/Errors.h"
#include "library/LibraryFile.h"
#include "reader/GeneratedDocuments.h"
#include "reader/PdfPageView.h"
#include "reader/PdfPages.h"
#include "reader/SpotPins.h"
#include "reader/SpotReader.h"
#include "reader/SpotReaderView.h"
#include "reader/SpotReaderWindow.h"
#include "reader/SpotReaders.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/IsolatedHome.h"
#include "support/TaskOutcome.h"
#include "ui/collections/CollectionSectionView.h"
#include "ui/collections/ResourceCard.h"
#include "ui/main/LazySpotReaders.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// Shared expected text for a spot that lies outside the file. Pinned pages and times out of range
// show it in the status line, and saveSpot throws it for an impossible position, so it must match
// the product's text byte for byte.
const QString outsideText =
    QStringLiteral("The saved spot is outside the current file. Choose a new position and pin it.");
// Shared expected text when the library can't take the pin: the store is set unavailable, or
// saveSpot gets an unknown project or document, or a path that no longer matches.
const QString goneText = QStringLiteral("This document is no longer on the shelf.");

// Returns a value that changes if the file's bytes or its modification time change. Comparing it
// before and after a reader opens checks that the file was neither rewritten nor touched.
QByteArray fingerprint(const QString &path)
{
    QFile file(path);
    // Anything QFile cannot open for reading, such as a missing path, gives a fixed marker. Before
    // and after comparisons still work for rows with no file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("absent");
    // Appends the raw SHA-256 digest to the decimal milliseconds of the last modification. Equal
    // content saved again at a later time therefore still gives a different value.
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256) +
           QByteArray::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
}

// Builds a spot on a 1-based page with an optional note, empty by default. Nothing here checks the
// page, so tests can build spots at zero or negative pages.
DocumentSpot pageSpot(int page, const QString &note = {})
{
    return DocumentSpot{DocumentSpot::Position::page(page), note};
}

// Builds a spot at a time in seconds with an optional note. Infinite or negative values pass
// through unchecked, for the refusal cases.
DocumentSpot timeSpot(double seconds, const QString &note = {})
{
    return DocumentSpot{DocumentSpot::Position::seconds(seconds), note};
}

// A library with one project in a temporary folder, the store on it and a registry of readers
// that is not the store's child, so a test can let the store go first.
struct Shelf {
    // Declared first, so it is built before the temporary folder and the store and destroyed after
    // them.
    IsolatedHome home;
    // Holds the test's documents and the library file; the folder goes away when the Shelf is
    // destroyed.
    QTemporaryDir dir;
    // Held by pointer so a test can destroy the store while the reader windows stay open.
    std::unique_ptr<AppStore> store;
    // Declared after the store, so at the end of a test the registry and its windows are destroyed
    // before the store they were given.
    std::unique_ptr<SpotReaders> readers;
    // Built up by add() and copied into the library by open(). Documents added after open() exist
    // only here, not in the store or on disk.
    Project project;

    // A path in the temporary folder; the file need not exist.
    QString file(const QString &name) const { return dir.filePath(name); }
    // The library sits in a subfolder that open() creates before writing it.
    QString libraryPath() const { return dir.filePath(QStringLiteral("Corvane/shelf.json")); }

    // Appends a document whose path is in the temporary folder. The returned reference can dangle
    // after the next add(), since push_back may reallocate, so callers copy it at once.
    DocumentItem &add(const QString &name, std::optional<DocumentSpot> spot = std::nullopt)
    {
        DocumentItem document;
        document.name = name;
        document.path = file(name);
        // A document added with no spot starts unpinned.
        document.spot = std::move(spot);
        project.documents.push_back(document);
        return project.documents.back();
    }

    // Writes a library holding only this project, selected, then builds the store on that file and
    // the registry on the store. Documents meant to be known to the store must be added first.
    void open()
    {
        project.name = QStringLiteral("Thesis");
        PersistedState state;
        state.projects = {project};
        state.selectedProjectID = project.id;
        QDir().mkpath(QFileInfo(libraryPath()).absolutePath());
        // The file must exist before the store is built so the store starts from it.
        writeFile(libraryPath(), LibraryFile::encode(state));
        // No services are given to the store here.
        store = std::make_unique<AppStore>(libraryPath(), AppStore::Services{});
        // The registry receives a plain pointer to the store and is not its child, which lets a
        // test reset the store on its own.
        readers = std::make_unique<SpotReaders>(store.get());
    }

    // The document as the library file on disk holds it.
    std::optional<DocumentItem> onDisk(const QUuid &document) const
    {
        // Reads the file fresh on each call, so it reports what was actually saved rather than
        // what the store holds in memory.
        QFile library(libraryPath());
        if (!library.open(QIODevice::ReadOnly))
            return std::nullopt;
        // An unparsable library counts as no document.
        const std::optional<PersistedState> state = LibraryFile::decode(library.readAll());
        if (!state)
            return std::nullopt;
        // Searches every project and returns the first document with that id.
        for (const Project &p : state->projects)
            for (const DocumentItem &d : p.documents)
                if (d.id == document)
                    return d;
        return std::nullopt;
    }

    // Opens a reader through the registry and waits for the outcome. It returns nullopt on
    // success, or the failure text. The project defaults to the shelf's own, and another id tests
    // a project the store doesn't have.
    std::optional<QString> show(const DocumentItem &document, std::optional<QUuid> projectID = std::nullopt)
    {
        const auto outcome = launch(readers->show(document, projectID.value_or(project.id)));
        // qWaitFor turns the event loop so the asynchronous open can progress. A timeout comes
        // back as its own text, so the caller's comparison fails with a readable message.
        if (!QTest::qWaitFor([&] { return outcome->finished; }, 40000))
            return QStringLiteral("the reader did not finish opening");
        return outcome->failure();
    }

    // Null when the registry has no window for this project and document.
    SpotReaderWindow *window(const DocumentItem &document) const { return readers->window(project.id, document.id); }
};

// A valid WAV that the media backend cannot open means the backend is missing here.
bool mediaBackendMissing(const std::optional<QString> &failure)
{
    // Matches only the start of the unreadable-media text, including its typographic apostrophe.
    // That same text is the expected answer in the unreadable media rows, so callers use this only
    // where a file should open.
    return failure && failure->startsWith(QStringLiteral("The media player couldn’t read"));
}

// Wrapped in do/while(false) so it works as one statement, even under an unbraced if. QFAIL and
// QSKIP return from the calling test, so the macro must sit in a test body. With CI exactly
// "true", a missing backend fails instead of skipping.
#define SKIP_WITHOUT_MEDIA_BACKEND(failure)                                                                            \
    do {                                                                                                               \
        if (mediaBackendMissing(failure)) {                                                                            \
            if (qgetenv("CI") == "true")                                                                               \
                QFAIL("the GStreamer media backend could not play a WAV file");                                        \
            QSKIP("the GStreamer media backend cannot play a WAV file on this machine");                               \
        }                                                                                                              \
    } while (false)

} // namespace

// QtTest runs each private slot as a test, and a slot named with _data feeds rows to the slot of
// the same name.
class TestReader : public QObject {
    Q_OBJECT

private slots:
    void readerModuleLoadsAtFirstUse_data();
    void readerModuleLoadsAtFirstUse();
    void pdfOpensAtPinnedPageAndPinsAnotherIntoTheLibraryFile();
    void pageField_data();
    void pageField();
    void pageButtonsStopAtTheEnds();
    void unreadablePdfFailsAndLeavesTheFileAlone_data();
    void unreadablePdfFailsAndLeavesTheFileAlone();
    void pinnedPageOutsideTheFileOpensAtPageOne_data();
    void pinnedPageOutsideTheFileOpensAtPageOne();
    void removingThePinSavesTheDocumentWithoutASpot();
    void pinFailuresShowInTheStatusLine_data();
    void pinFailuresShowInTheStatusLine();
    void pinningAfterTheStoreWentAsksToReopen();
    void showingForAProjectThatIsGoneFails();
    void sameDocumentRaisesTheOneWindow();
    void windowsCloseWhenTheirDocumentOrProjectGoes_data();
    void windowsCloseWhenTheirDocumentOrProjectGoes();
    void parkMinimisesTheProjectsWindowsOnly();
    void saveSpotRefusals_data();
    void saveSpotRefusals();
    void wavOpensAtPinnedTimeAndPinsTheCurrentTime();
    void mediaBadInput_data();
    void mediaBadInput();
    void documentsSectionAndResumeOpenThePinnedPage();
    void hostilePageTreeGivesUpAtTheLimitWhileTheLoopTurns();
    void slowPage_data();
    void slowPage();
};

// Rows pair a list of module paths with whether the PDF is real and the failure expected, where an
// empty QString means success.
void TestReader::readerModuleLoadsAtFirstUse_data()
{
    QTest::addColumn<QStringList>("modules");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("failure");
    // A path that cannot exist. In the first row it comes before the built module, so loading must
    // get past it to succeed.
    const QString missing = QStringLiteral("/nonexistent/corvane-readers.so");
    // Supplied by the build as the path of the reader module it produced.
    const QString built = QStringLiteral(CORVANE_READERS_MODULE);
    QTest::newRow("the built module") << QStringList{missing, built} << true << QString();
    // The module's own error reaches the caller as the one it threw.
    QTest::newRow("the module, an unreadable file")
        << QStringList{built} << false << QStringLiteral("Corvane couldn’t read the pages in paper.pdf.");
    // The PDF is readable here, so the only failure left is the missing module.
    QTest::newRow("no module") << QStringList{missing} << true
                               << QStringLiteral("Couldn’t open the reader window: its module is not installed.");
}

void TestReader::readerModuleLoadsAtFirstUse()
{
    QFETCH(QStringList, modules);
    QFETCH(bool, readable);
    QFETCH(QString, failure);
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2, QStringLiteral("Method")));
    // An unreadable row writes plain text under a .pdf name so that the loaded module itself
    // reports the failure.
    if (readable)
        QVERIFY(writePdf(document.path, 3));
    else
        writeFile(document.path, "not a PDF");
    shelf.open();
    const QUuid project = shelf.project.id;

    // The factory gets the candidate paths for the module, which is only loaded when a reader is
    // first shown.
    LazySpotReaders lazy(shelf.store.get(), LazySpotReaders::moduleFactory(modules));
    // Until a reader opens nothing is loaded, and nothing is open to close or park.
    QVERIFY(!lazy.isShowing(project, document.id));
    // Parking, and closing with neither project nor document given, must work before anything is
    // loaded and leave nothing visible.
    lazy.park(project);
    lazy.close(std::nullopt, std::nullopt);
    QCOMPARE(lazy.visiblePaths(project), QStringList());

    const auto outcome = launch(lazy.show(document, project));
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, 40000);
    // value_or maps success to an empty string, so one comparison covers both success and failure
    // rows.
    QCOMPARE(outcome->failure().value_or(QString()), failure);
    // The document counts as showing exactly when no failure was reported.
    QCOMPARE(lazy.isShowing(project, document.id), failure.isEmpty());
    if (!failure.isEmpty())
        return;
    // QTRY waits, since the path appears only once the window is actually visible.
    QTRY_COMPARE(lazy.visiblePaths(project), QStringList{document.path});
    // Closes by project alone, with no document set; the document must then stop showing.
    lazy.close(project, std::nullopt);
    QVERIFY(!lazy.isShowing(project, document.id));
}

void TestReader::pdfOpensAtPinnedPageAndPinsAnotherIntoTheLibraryFile()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2, QStringLiteral("Method")));
    QVERIFY(writePdf(document.path, 3));
    // Taken before the store opens, to prove later that reading and pinning never write to the
    // PDF.
    const QByteArray before = fingerprint(document.path);
    shelf.open();

    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderWindow *window = shelf.window(document);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("paper.pdf"));
    SpotReaderView *view = window->view();
    // The reader counts pages from 1 and the PDF view from 0, so the pinned page 2 is view index
    // 1.
    QCOMPARE(window->reader()->page(), 2);
    QCOMPARE(window->reader()->pdfView()->page(), 1);
    QCOMPARE(view->pageField()->text(), QStringLiteral("2"));
    QCOMPARE(view->pageCountLabel()->text(), QStringLiteral("of 3"));
    QCOMPARE(view->noteField()->text(), QStringLiteral("Method"));
    // The status line joins the pin state and the page with a middle dot.
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("Pinned · Page 2"));
    QVERIFY(view->removeButton()->isVisible());

    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    QCOMPARE(window->reader()->page(), 3);
    QCOMPARE(view->pageField()->text(), QStringLiteral("3"));
    // Selecting first makes the typed text replace the old note "Method".
    view->noteField()->selectAll();
    QTest::keyClicks(view->noteField(), QStringLiteral("  Results table  "));
    // Pinning writes the library file; onDisk then reads the file back, not the store's memory.
    QTest::mouseClick(view->pinButton(), Qt::LeftButton);

    QCOMPARE(view->statusLabel()->text(), QStringLiteral("Pinned · Page 3"));
    const std::optional<DocumentItem> saved = shelf.onDisk(document.id);
    QVERIFY(saved);
    // The note is pinned without the spaces around it.
    QCOMPARE(saved->spot, std::optional(pageSpot(3, QStringLiteral("Results table"))));
    QCOMPARE(fingerprint(document.path), before);
}

// Each row gives a typed page for a five-page file pinned at page 2 and the page expected after
// Return. Any rejected input leaves the reader on page 2.
void TestReader::pageField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("page");
    QTest::newRow("last page") << QStringLiteral("5") << 5;
    QTest::newRow("first page") << QStringLiteral("1") << 1;
    // Zero, negative and past-the-end numbers are rejected, not clamped.
    QTest::newRow("zero") << QStringLiteral("0") << 2;
    QTest::newRow("negative") << QStringLiteral("-3") << 2;
    QTest::newRow("beyond the last") << QStringLiteral("6") << 2;
    QTest::newRow("not a number") << QStringLiteral("four") << 2;
    QTest::newRow("a fraction") << QStringLiteral("3.5") << 2;
    // A leading space makes the text invalid; nothing trims it first.
    QTest::newRow("spaces are not trimmed") << QStringLiteral(" 3") << 2;
    // A number that overflows int is rejected like any other non-number.
    QTest::newRow("too large for an int") << QStringLiteral("99999999999999999999") << 2;
}

void TestReader::pageField()
{
    QFETCH(QString, typed);
    QFETCH(int, page);
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("five.pdf"), pageSpot(2));
    QVERIFY(writePdf(document.path, 5));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderView *view = shelf.window(document)->view();

    // Set directly and then submitted with Return, the key that triggers the jump.
    view->pageField()->setText(typed);
    QTest::keyClick(view->pageField(), Qt::Key_Return);
    QCOMPARE(shelf.window(document)->reader()->page(), page);
    QCOMPARE(shelf.window(document)->reader()->pdfView()->page(), page - 1);
    // The field is rewritten to the current page, so rejected input is replaced by "2".
    QCOMPARE(view->pageField()->text(), QString::number(page));
}

void TestReader::pageButtonsStopAtTheEnds()
{
    Shelf shelf;
    // Added without a spot, so the reader starts on page 1 with an empty status line.
    const DocumentItem document = shelf.add(QStringLiteral("two.pdf"));
    QVERIFY(writePdf(document.path, 2));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderWindow *window = shelf.window(document);
    SpotReaderView *view = window->view();

    // No pin: page 1, nothing in the status line and nothing to remove.
    QCOMPARE(window->reader()->page(), 1);
    QVERIFY(!view->previousButton()->isEnabled());
    QVERIFY(view->nextButton()->isEnabled());
    QCOMPARE(view->statusLabel()->text(), QString());
    QVERIFY(!view->removeButton()->isVisible());

    QTest::mouseClick(view->nextButton(), Qt::LeftButton);
    QCOMPARE(window->reader()->page(), 2);
    QVERIFY(view->previousButton()->isEnabled());
    QVERIFY(!view->nextButton()->isEnabled());
    // Asking for a page past the end leaves both the reader page and the view index as they were.
    window->reader()->go(3);
    QCOMPARE(window->reader()->page(), 2);
    QCOMPARE(window->reader()->pdfView()->page(), 1);

    // The page on screen is drawn.
    QTRY_VERIFY_WITH_TIMEOUT(window->reader()->pdfView()->showsDrawing(), 20000);
}

void TestReader::unreadablePdfFailsAndLeavesTheFileAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    // The row's content is compared with "folder" to choose a directory over no file at all.
    QTest::addColumn<bool>("exists"); // false: nothing there, or a folder when content says so

    // The scratch folder lasts only for this data function; only the bytes read from it are kept
    // in the rows.
    QTemporaryDir scratch;
    const QString good = scratch.filePath(QStringLiteral("good.pdf"));
    QByteArray whole;
    // If the PDF can't be written, whole stays empty and the truncated row becomes an empty file.
    if (writePdf(good, 3)) {
        QFile file(good);
        if (file.open(QIODevice::ReadOnly))
            whole = file.readAll();
    }
    QTest::newRow("missing") << QByteArray() << false;
    // Here content is only a marker, never written: the test makes a directory at the document's
    // path.
    QTest::newRow("a folder named like a PDF") << QByteArrayLiteral("folder") << false;
    QTest::newRow("empty") << QByteArray() << true;
    // The first third of a valid three-page PDF, so its cross-reference table and trailer are
    // missing.
    QTest::newRow("truncated") << whole.left(whole.size() / 3) << true;
    QTest::newRow("not a PDF") << QByteArrayLiteral("Just some notes, named like a PDF.\n") << true;
    QTest::newRow("no pages") << zeroPagePdf() << true;
    QTest::newRow("encrypted") << encryptedPdf() << true;
}

void TestReader::unreadablePdfFailsAndLeavesTheFileAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("broken.pdf"), pageSpot(1));
    // Writes the bytes, makes a folder, or leaves the path empty, depending on the row.
    if (exists)
        QVERIFY(writeFile(document.path, content));
    else if (content == "folder")
        QVERIFY(QDir().mkpath(document.path));
    const QByteArray before = fingerprint(document.path);
    shelf.open();

    // Every row fails with the same text, whatever the cause.
    QCOMPARE(shelf.show(document), std::optional(QStringLiteral("Corvane couldn’t read the pages in broken.pdf.")));
    // A failed open leaves no window in the registry.
    QCOMPARE(shelf.readers->count(), 0);
    QCOMPARE(fingerprint(document.path), before);
}

void TestReader::pinnedPageOutsideTheFileOpensAtPageOne_data()
{
    // Pinned pages that a three-page file can't show.
    QTest::addColumn<int>("pinned");
    QTest::newRow("beyond the last page") << 30;
    QTest::newRow("page zero") << 0;
    QTest::newRow("negative page") << -2;
}

void TestReader::pinnedPageOutsideTheFileOpensAtPageOne()
{
    QFETCH(int, pinned);
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("short.pdf"), pageSpot(pinned, QStringLiteral("old")));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();

    // The window stays open to choose a new place; the caller hears about it too.
    QCOMPARE(shelf.show(document), std::optional(outsideText));
    SpotReaderWindow *window = shelf.window(document);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // An out-of-range pin falls back to page 1.
    QCOMPARE(window->reader()->page(), 1);
    QCOMPARE(window->view()->statusLabel()->text(), outsideText);

    // Pinning a real page replaces the stale pin.
    QTest::mouseClick(window->view()->pinButton(), Qt::LeftButton);
    // The pin takes the current page 1 and keeps the old note, which the note field still holds.
    QCOMPARE(shelf.onDisk(document.id)->spot, std::optional(pageSpot(1, QStringLiteral("old"))));
}

void TestReader::removingThePinSavesTheDocumentWithoutASpot()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2, QStringLiteral("Method")));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderView *view = shelf.window(document)->view();

    QTest::mouseClick(view->removeButton(), Qt::LeftButton);
    // The status line confirms the removal, and the remove button hides once nothing is pinned.
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("Pin removed"));
    QVERIFY(!view->removeButton()->isVisible());
    const std::optional<DocumentItem> saved = shelf.onDisk(document.id);
    QVERIFY(saved);
    QCOMPARE(saved->spot, std::nullopt);
    // The open reader forgets its pin as well as the file on disk.
    QCOMPARE(shelf.window(document)->reader()->saved(), std::nullopt);
}

void TestReader::pinFailuresShowInTheStatusLine_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // The library file changed under the store; the pin must stay in memory and the text sends the
    // user to Retry Save.
    QTest::newRow("library changed on disk") << QStringLiteral("foreign library")
                                             << QStringLiteral("The pin changed in memory. Use Retry Save in the "
                                                               "shelf window.");
    // The store reports the library as unavailable.
    QTest::newRow("library unavailable") << QStringLiteral("unavailable") << goneText;
}

void TestReader::pinFailuresShowInTheStatusLine()
{
    QFETCH(QString, change);
    QFETCH(QString, expected);
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderWindow *window = shelf.window(document);

    const bool foreign = change == QStringLiteral("foreign library");
    QByteArray library;
    // An empty library is written over the store's file, and its bytes are kept to prove the store
    // didn't overwrite it.
    if (foreign) {
        // Someone else wrote the library: the store must not overwrite it.
        PersistedState other;
        QVERIFY(writeFile(shelf.libraryPath(), LibraryFile::encode(other)));
        QFile file(shelf.libraryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        library = file.readAll();
    } else {
        // This simulates the library being unreachable without touching the file.
        shelf.store->setLibraryUnavailable(true);
    }
    // Moves to page 3 so a successful save would visibly change the spot from page 2.
    window->reader()->go(3);
    QTest::mouseClick(window->view()->pinButton(), Qt::LeftButton);

    QCOMPARE(window->view()->statusLabel()->text(), expected);
    // The reader keeps showing the pin it had.
    QCOMPARE(window->reader()->saved(), std::optional(pageSpot(2)));
    if (foreign) {
        QFile file(shelf.libraryPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Byte-for-byte the same as the foreign library, so the failed save wrote nothing.
        QCOMPARE(file.readAll(), library);
        // Kept in memory for a later save.
        QCOMPARE(shelf.store->projects().front().documents.front().spot, std::optional(pageSpot(3)));
    } else {
        // When unavailable, the store's memory also keeps the old page 2.
        QCOMPARE(shelf.store->projects().front().documents.front().spot, std::optional(pageSpot(2)));
    }
}

void TestReader::pinningAfterTheStoreWentAsksToReopen()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderWindow *window = shelf.window(document);

    // Destroys the store while its window stays open. Pinning must then report this text instead
    // of reaching the store.
    shelf.store.reset();
    QTest::mouseClick(window->view()->pinButton(), Qt::LeftButton);
    QCOMPARE(window->view()->statusLabel()->text(), QStringLiteral("Reopen the shelf to pin this spot."));
}

void TestReader::showingForAProjectThatIsGoneFails()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    // A project id the store has never seen.
    const QUuid elsewhere = QUuid::createUuid();
    QCOMPARE(shelf.show(document, elsewhere), std::optional(QStringLiteral("Reopen the project to view this spot.")));
    QCOMPARE(shelf.readers->count(), 0);

    // A text file has no reader at all.
    const DocumentItem notes = shelf.add(QStringLiteral("notes.txt"));
    QVERIFY(writeFile(notes.path, "notes"));
    QCOMPARE(shelf.show(notes), std::optional(QStringLiteral("Choose a PDF or a playable audio or video file.")));
}

void TestReader::sameDocumentRaisesTheOneWindow()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    // QPointer becomes null when the window is deleted, which the later move check relies on.
    const QPointer<SpotReaderWindow> first = shelf.window(document);
    // Leaves the pin and minimises, so the second show must undo both.
    first->reader()->go(3);
    first->showMinimized();

    QCOMPARE(shelf.show(document), std::nullopt);
    QCOMPARE(shelf.readers->count(), 1);
    // The registry hands back the same window instead of making a second one.
    QCOMPARE(shelf.window(document), first.data());
    QVERIFY(!first->isMinimized());
    // Back at the pin.
    QCOMPARE(first->reader()->page(), 2);
    QVERIFY(shelf.readers->isShowing(shelf.project.id, document.id));

    // The same document now at another path (not through the store): a new window for the new file.
    DocumentItem moved = document;
    moved.path = shelf.file(QStringLiteral("moved.pdf"));
    QVERIFY(writePdf(moved.path, 4));
    QCOMPARE(shelf.show(moved), std::nullopt);
    // The old window's deletion need not finish within show(), so the check waits for the pointer
    // to clear.
    QTRY_VERIFY(!first);
    QCOMPARE(shelf.readers->count(), 1);
    // The lookup by document id now finds the new window on the moved file.
    QCOMPARE(shelf.window(document)->reader()->path(), moved.path);
    QCOMPARE(shelf.window(document)->view()->pageCountLabel()->text(), QStringLiteral("of 4"));
}

// Five ways to lose the window: removal, a new path, a deleted project, a registry close, and a
// user close.
void TestReader::windowsCloseWhenTheirDocumentOrProjectGoes_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("document removed") << QStringLiteral("remove");
    QTest::newRow("document moved") << QStringLiteral("move");
    QTest::newRow("project deleted") << QStringLiteral("delete");
    QTest::newRow("closed by the registry") << QStringLiteral("close");
    QTest::newRow("closed by the user") << QStringLiteral("user");
}

void TestReader::windowsCloseWhenTheirDocumentOrProjectGoes()
{
    QFETCH(QString, change);
    Shelf shelf;
    const DocumentItem first = shelf.add(QStringLiteral("first.pdf"), pageSpot(1));
    const DocumentItem second = shelf.add(QStringLiteral("second.pdf"), pageSpot(2));
    QVERIFY(writePdf(first.path, 2));
    QVERIFY(writePdf(second.path, 2));
    shelf.open();
    QCOMPARE(shelf.show(first), std::nullopt);
    QCOMPARE(shelf.show(second), std::nullopt);
    // Guarded, so the test can wait for the first window's deletion.
    const QPointer<SpotReaderWindow> closing = shelf.window(first);

    const QUuid projectID = shelf.project.id;
    if (change == QStringLiteral("remove")) {
        shelf.store->updateProject(
            projectID, [&](Project &p) { std::erase_if(p.documents, [&](auto &d) { return d.id == first.id; }); });
    } else if (change == QStringLiteral("move")) {
        shelf.store->updateProject(projectID,
                                   [&](Project &p) { p.documents.front().path = shelf.file("elsewhere.pdf"); });
    } else if (change == QStringLiteral("delete")) {
        // open() selected the shelf's only project, so this deletes it along with both documents.
        shelf.store->deleteSelectedProject();
    } else if (change == QStringLiteral("close")) {
        // Closes only the listed document within the project.
        shelf.readers->close(projectID, QSet<QUuid>{first.id});
    } else {
        closing->close();
    }

    // Each change must end with the first window deleted.
    QTRY_VERIFY(!closing);
    QVERIFY(!shelf.readers->isShowing(projectID, first.id));
    // The second window survives every change except deleting the project.
    QCOMPARE(shelf.readers->isShowing(projectID, second.id), change != QStringLiteral("delete"));
}

void TestReader::parkMinimisesTheProjectsWindowsOnly()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    SpotReaderWindow *window = shelf.window(document);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(shelf.readers->visiblePaths(shelf.project.id), QStringList{document.path});

    // Parking a project the registry doesn't know leaves this window alone.
    shelf.readers->park(QUuid::createUuid());
    QVERIFY(!window->isMinimized());
    shelf.readers->park(shelf.project.id);
    QVERIFY(window->isMinimized());
    // A minimised window drops out of the visible paths.
    QCOMPARE(shelf.readers->visiblePaths(shelf.project.id), QStringList());
    // Parked, not closed: a resume brings the same window back.
    QVERIFY(shelf.readers->isShowing(shelf.project.id, document.id));
    QCOMPARE(shelf.show(document), std::nullopt);
    // The same window comes back, restored from minimised.
    QCOMPARE(shelf.window(document), window);
    QVERIFY(!window->isMinimized());
}

void TestReader::saveSpotRefusals_data()
{
    // Rows name the one thing saveSpot must refuse: the project, the document id, the path, or the
    // position.
    QTest::addColumn<QString>("which");
    QTest::newRow("unknown project") << QStringLiteral("project");
    QTest::newRow("unknown document") << QStringLiteral("document");
    QTest::newRow("document at another path") << QStringLiteral("path");
    QTest::newRow("infinite time") << QStringLiteral("infinite");
    QTest::newRow("negative time") << QStringLiteral("negative");
    QTest::newRow("page zero") << QStringLiteral("page");
}

void TestReader::saveSpotRefusals()
{
    QFETCH(QString, which);
    Shelf shelf;
    // The file is never written, since saveSpot is called directly and no reader opens.
    const DocumentItem document = shelf.add(QStringLiteral("talk.wav"), timeSpot(2));
    shelf.open();
    // Taken before the refusal to prove the library file stays exactly as it was.
    const QByteArray library = fingerprint(shelf.libraryPath());

    QUuid projectID = shelf.project.id;
    DocumentItem target = document;
    DocumentSpot spot = timeSpot(4);
    // Unknown project, document or path fail as gone. Impossible positions switch to the outside
    // text below.
    QString expected = goneText;
    if (which == QStringLiteral("project"))
        projectID = QUuid::createUuid();
    else if (which == QStringLiteral("document"))
        target.id = QUuid::createUuid();
    else if (which == QStringLiteral("path"))
        target.path += QStringLiteral(".old");
    else {
        // Infinite or negative seconds, or page 0.
        spot = which == QStringLiteral("infinite")   ? timeSpot(std::numeric_limits<double>::infinity())
               : which == QStringLiteral("negative") ? timeSpot(-1)
                                                     : pageSpot(0);
        expected = outsideText;
    }

    try {
        // saveSpot must throw a UserFacingError for every row; returning normally fails the test.
        saveSpot(*shelf.store, spot, target, projectID);
        QFAIL("the pin was saved");
    } catch (const UserFacingError &error) {
        QCOMPARE(error.description(), expected);
    }
    // The store keeps the 2 s pin in memory, and the file fingerprint is unchanged.
    QCOMPARE(shelf.store->projects().front().documents.front().spot, std::optional(timeSpot(2)));
    QCOMPARE(fingerprint(shelf.libraryPath()), library);
}

void TestReader::wavOpensAtPinnedTimeAndPinsTheCurrentTime()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("interview.wav"), timeSpot(2.0, QStringLiteral("Quote")));
    // Five seconds at 8 kHz: 40,000 samples, 80,000 data bytes after the header.
    QVERIFY(writeFile(document.path, wav(5)));
    const QByteArray before = fingerprint(document.path);
    shelf.open();

    const std::optional<QString> failure = shelf.show(document);
    SKIP_WITHOUT_MEDIA_BACKEND(failure);
    QCOMPARE(failure, std::nullopt);
    SpotReaderWindow *window = shelf.window(document);
    QVERIFY(window);
    SpotReader *reader = window->reader();
    // The duration is in seconds, while the player's position is in milliseconds.
    QCOMPARE(reader->duration(), 5.0);
    QCOMPARE(reader->player()->position(), qint64(2000));
    // The reader opens paused at the pin, not playing.
    QCOMPARE(reader->player()->playbackState(), QMediaPlayer::PausedState);
    SpotReaderView *view = window->view();
    // Times show as m:ss over the whole length; QTRY waits for the label to update.
    QTRY_COMPARE(view->timeLabel()->text(), QStringLiteral("0:02 / 0:05"));
    QCOMPARE(view->positionSlider()->value(), 2000);
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("Pinned · 0:02"));
    QCOMPARE(view->noteField()->text(), QStringLiteral("Quote"));

    // Seek as the slider does, then pin.
    reader->player()->setPosition(3500);
    // Seeking is asynchronous, so the test waits until the position reads 3500 ms before pinning.
    QTRY_COMPARE(reader->player()->position(), qint64(3500));
    QTest::mouseClick(view->pinButton(), Qt::LeftButton);
    // The status shows whole seconds, so 3.5 s appears as 0:04 while the saved spot keeps 3.5.
    QCOMPARE(view->statusLabel()->text(), QStringLiteral("Pinned · 0:04"));
    const std::optional<DocumentItem> saved = shelf.onDisk(document.id);
    QVERIFY(saved);
    QCOMPARE(saved->spot, std::optional(timeSpot(3.5, QStringLiteral("Quote"))));

    // Closing the window stops playback with it.
    reader->player()->play();
    // Closing while playing must still end the reader's registration.
    window->close();
    QTRY_VERIFY(!shelf.readers->isShowing(shelf.project.id, document.id));
    QCOMPARE(fingerprint(document.path), before);
}

void TestReader::mediaBadInput_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<double>("pinned");
    QTest::addColumn<QString>("expected");
    // Says whether a window should stay open; unreadable rows open none.
    QTest::addColumn<bool>("opens");

    // The unreadable text names the file, filled in per row.
    const QString unreadable = QStringLiteral("The media player couldn’t read %1.");
    // wav(0) is a 44-byte header with an empty data chunk: valid, but no sound.
    QTest::newRow("no sound in it") << QStringLiteral("silent.wav") << wav(0) << 0.0
                                    << unreadable.arg(QStringLiteral("silent.wav")) << false;
    QTest::newRow("not media") << QStringLiteral("fake.mp3") << QByteArrayLiteral("ID4 this is text, not sound\n")
                               << 0.0 << unreadable.arg(QStringLiteral("fake.mp3")) << false;
    // Empty content means nothing is written, so the file is missing.
    QTest::newRow("missing") << QStringLiteral("gone.ogg") << QByteArray() << 0.0
                             << unreadable.arg(QStringLiteral("gone.ogg")) << false;
    // Readable files with a pin before the start or past the end open at 0 with the outside text.
    QTest::newRow("negative time") << QStringLiteral("short.wav") << wav(3) << -4.0 << outsideText << true;
    QTest::newRow("past the end") << QStringLiteral("short.wav") << wav(3) << 99.0 << outsideText << true;
}

void TestReader::mediaBadInput()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(double, pinned);
    QFETCH(QString, expected);
    QFETCH(bool, opens);
    Shelf shelf;
    const DocumentItem document = shelf.add(name, timeSpot(pinned));
    // Skips writing for empty content, which is how the missing row gets no file.
    if (!content.isEmpty())
        QVERIFY(writeFile(document.path, content));
    const QByteArray before = fingerprint(document.path);
    shelf.open();

    const std::optional<QString> failure = shelf.show(document);
    // Skipping only where the file should open matters: the unreadable rows expect the very text
    // that counts as a missing backend.
    if (opens)
        SKIP_WITHOUT_MEDIA_BACKEND(failure);
    QCOMPARE(failure, std::optional(expected));
    QCOMPARE(shelf.readers->isShowing(shelf.project.id, document.id), opens);
    if (opens) {
        SpotReaderWindow *window = shelf.window(document);
        QCOMPARE(window->view()->statusLabel()->text(), outsideText);
        // An out-of-range pin leaves the player at zero.
        QCOMPARE(window->reader()->player()->position(), qint64(0));
    }
    QCOMPARE(fingerprint(document.path), before);
}

void TestReader::documentsSectionAndResumeOpenThePinnedPage()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("paper.pdf"), pageSpot(2, QStringLiteral("Method")));
    QVERIFY(writePdf(document.path, 3));
    shelf.open();
    // Given the shelf's store and registry, it opens readers and pauses or resumes projects.
    auto *session = new SessionController(shelf.store.get(), nullptr);
    session->setSpotReaders(shelf.readers.get());

    // The documents section of the shelf, whose cards open readers through the session.
    CollectionSectionView section(shelf.store.get(), session, AddItemKind::document);
    section.resize(900, 700);
    section.show();
    ResourceCard *card = section.cardFor(document.id);
    QVERIFY(card);
    // The card subtitle joins the pinned page and the note with a middle dot.
    QCOMPARE(card->content().subtitle, QStringLiteral("Page 2 · Method"));
    QVERIFY(card->content().pin);

    // Open on the card: the reader at the pin, and the project is now the active one.
    QTest::mouseClick(card->openButton(), Qt::LeftButton);
    QTRY_VERIFY(shelf.window(document));
    // Opening from the card also makes the project active, and the restore runs asynchronously.
    QTRY_VERIFY(!shelf.store->isRestoring());
    QCOMPARE(shelf.window(document)->reader()->page(), 2);
    QCOMPARE(shelf.store->activeID(), std::optional(shelf.project.id));

    // Pinning another page shows on the card.
    shelf.window(document)->reader()->go(3);
    QTest::mouseClick(shelf.window(document)->view()->pinButton(), Qt::LeftButton);
    // The card updates after the pin is saved, so QTRY waits.
    QTRY_COMPARE(section.cardFor(document.id)->content().subtitle, QStringLiteral("Page 3 · Method"));

    // A pause parks the window; a resume brings the same one back at the pin.
    const QPointer<SpotReaderWindow> window = shelf.window(document);
    // Leaves the pin, so the resume must come back at page 3, not page 1.
    window->reader()->go(1);
    session->pauseSelectedProject();
    QTRY_VERIFY(!shelf.store->isRestoring());
    QVERIFY(window->isMinimized());
    // Resume without showing any return panel.
    session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QTRY_VERIFY(!shelf.store->isRestoring());
    QCOMPARE(shelf.window(document), window.data());
    QVERIFY(!window->isMinimized());
    // Resuming brings the window back at the pin, not at the page it was left on.
    QCOMPARE(window->reader()->page(), 3);

    // Resuming after the window was closed opens a new one at the pin.
    window->close();
    // The window is deleted on close; the next resume must build a new one.
    QTRY_VERIFY(!window);
    session->pauseSelectedProject();
    QTRY_VERIFY(!shelf.store->isRestoring());
    session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    QTRY_VERIFY(shelf.window(document));
    QTRY_VERIFY(!shelf.store->isRestoring());
    QCOMPARE(shelf.window(document)->reader()->page(), 3);
    // The session records per-project feedback for the resume.
    QCOMPARE(shelf.store->sessionFeedback().at(shelf.project.id), QStringLiteral("Project resumed."));
}

// The document opens away from this process: the call comes back at once, the event loop turns
// while the page tree is walked, and at the limit the walk is given up with the usual text.
void TestReader::hostilePageTreeGivesUpAtTheLimitWhileTheLoopTurns()
{
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("loop.pdf"), pageSpot(1));
    QVERIFY(writeFile(document.path, selfListingPageTreePdf()));
    const QByteArray before = fingerprint(document.path);
    shelf.open();

    // Counted by a timer on this thread; ticks arrive only while the event loop turns.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
    tick.start(100);
    const auto outcome = launch(shelf.readers->show(document, shelf.project.id));
    // show() returns before the page tree is walked; a walk on this thread would never return
    // here.
    QVERIFY(!outcome->finished);
    // The wait allows the full load limit plus 20 s of slack.
    QTRY_VERIFY_WITH_TIMEOUT(outcome->finished, int(SpotReader::loadLimit.count()) + 20000);
    QCOMPARE(outcome->failure(), std::optional(QStringLiteral("Corvane couldn’t read the pages in loop.pdf.")));
    // A 100 ms tick over a wait of the whole limit: a handful is proof the loop was never held.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    // Giving up leaves no window behind.
    QCOMPARE(shelf.readers->count(), 0);
    QCOMPARE(fingerprint(document.path), before);
}

void TestReader::slowPage_data()
{
    // Each row ends the slow drawing a different way: quitting, closing, moving to the next page,
    // or hitting a short drawing limit.
    QTest::addColumn<QString>("then");
    // Quitting deletes the registry with its windows; closing deletes one window.
    QTest::newRow("quit") << QStringLiteral("quit");
    QTest::newRow("close the window") << QStringLiteral("close");
    QTest::newRow("go to the next page") << QStringLiteral("next page");
    QTest::newRow("past the drawing limit") << QStringLiteral("limit");
}

// A page that takes minutes to draw holds nothing: its drawing is stopped (the process drawing it
// killed) as soon as it is not wanted, and quitting or closing never waits for it.
void TestReader::slowPage()
{
    QFETCH(QString, then);
    Shelf shelf;
    const DocumentItem document = shelf.add(QStringLiteral("heavy.pdf"), pageSpot(1));
    // Page 1 takes minutes to draw and page 2 is one small square.
    QVERIFY(writeFile(document.path, slowFirstPagePdf()));
    shelf.open();
    QCOMPARE(shelf.show(document), std::nullopt);
    QPointer<SpotReaderWindow> window = shelf.window(document);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    PdfPages *pages = window->reader()->pdfPages();
    if (then == QLatin1String("limit"))
        pages->setDrawLimit(std::chrono::milliseconds(1500));
    QTRY_VERIFY_WITH_TIMEOUT(pages->isDrawing(), 20000);
    // The helper process's id, kept so the test can check after the action that the process is
    // gone.
    const pid_t drawing = pid_t(pages->helperId());
    QVERIFY(drawing > 0);
    // Well inside PDFium by now: the drawing has run a while and must not have ended.
    QTest::qWait(300);
    // 300 ms in, the first page is still drawing, so the action below interrupts real work.
    QVERIFY(pages->isDrawing());

    // Coming back at all is the point; the guard is far below the drawing's minutes.
    QElapsedTimer clock;
    clock.start();
    if (then == QLatin1String("quit")) {
        // Destroying the registry deletes its windows, and it must not wait for the drawing.
        shelf.readers.reset();
    } else if (then == QLatin1String("close")) {
        window->close();
        QTRY_VERIFY(!window);
    } else if (then == QLatin1String("next page")) {
        QTest::mouseClick(window->view()->nextButton(), Qt::LeftButton);
        // View index 1 is page 2; the drawing moves on without the first page.
        QCOMPARE(window->reader()->pdfView()->page(), 1);
        // The cheap second page gets drawn, so the slow one no longer holds it up.
        QTRY_VERIFY_WITH_TIMEOUT(window->reader()->pdfView()->showsDrawing(), 20000);
    } else {
        // At the limit the view shows the drawing failure and no drawing.
        QTRY_COMPARE_WITH_TIMEOUT(window->reader()->pdfView()->failure(),
                                  QStringLiteral("Corvane couldn’t draw page 1."), 20000);
        QVERIFY(!window->reader()->pdfView()->showsDrawing());
    }
    // Far below the drawing's minutes, so passing means nothing waited for it.
    QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    // The process that was drawing is gone (killed and reaped), not left running.
    QCOMPARE(::kill(drawing, 0), -1);
    QCOMPARE(errno, ESRCH);
}

// Builds the QApplication and runs every test slot.
QTEST_MAIN(TestReader)
#include "tst_reader.moc"
