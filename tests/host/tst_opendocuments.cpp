// The open-documents observer against real processes holding files open and a real
// recently-used.xbel: what counts as a document, what is skipped, and that nothing breaks on
// vanished processes, odd names or a broken list.
#include "platform/linux/OpenDocumentObserver.h"
#include "support/ChildReaper.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool touch(const QByteArray &path, const QByteArray &content = "x")
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    ::close(fd);
    return ok;
}

// A child that opens some files and sleeps; with nested, a grandchild opens those. arguments
// become its command line (through /bin/sh, which stays alive).
struct Holder {
    pid_t pid = -1;
    Holder(const QList<QByteArray> &open, const QList<QByteArray> &nested = {}, const QList<QByteArray> &arguments = {})
    {
        // Everything the child needs is prepared before fork: it may only make plain system calls.
        std::vector<const char *> files, inner;
        for (const QByteArray &path : open)
            files.push_back(path.constData());
        for (const QByteArray &path : nested)
            inner.push_back(path.constData());
        std::vector<const char *> argv{"/bin/sh", "-c", "sleep 60; :", "sh"};
        for (const QByteArray &argument : arguments)
            argv.push_back(argument.constData());
        argv.push_back(nullptr);
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            ::setpgid(0, 0); // one group with the grandchild, ended together
            for (const char *file : files)
                ::open(file, O_RDONLY);
            if (!inner.empty() && ::fork() == 0) {
                for (const char *file : inner)
                    ::open(file, O_RDONLY);
                ::write(ready[1], "g", 1);
                ::pause();
                ::_exit(0);
            }
            if (inner.empty())
                ::write(ready[1], "c", 1);
            ::close(ready[0]);
            ::close(ready[1]);
            ::execv("/bin/sh", const_cast<char *const *>(argv.data()));
            ::_exit(127);
        }
        ::close(ready[1]);
        char byte;
        (void)::read(ready[0], &byte, 1);
        ::close(ready[0]);
        // The shell replaced the child once its command line shows the script.
        for (int i = 0; i < 100; ++i) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith("/bin/sh"))
                break;
            QThread::msleep(10);
        }
    }
    ~Holder()
    {
        if (pid <= 0)
            return;
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // A grandchild comes back to this process (a subreaper) once its parent is gone.
        for (int i = 0; i < 50 && ::waitpid(-1, nullptr, WNOHANG) >= 0; ++i)
            QThread::msleep(2);
    }
};

} // namespace

class TestOpenDocuments : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void documentsAmongOpenFiles();
    void fileArgumentsAndChildren();
    void vanishedProcessesYieldNothing();
    void recentEntriesSinceTheLastPass();
    void brokenRecentListsAreSkipped_data();
    void brokenRecentListsAreSkipped();
    void declarationsAreRefused_data();
    void declarationsAreRefused();

private:
    std::optional<IsolatedHome> m_home;
    QTemporaryDir m_dir;
    QString file(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }
    QByteArray raw(const QByteArray &name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }
};

void TestOpenDocuments::initTestCase()
{
    m_home.emplace();
    // Orphaned grandchildren come back to this process, which reaps them at the end.
    QVERIFY(ChildReaper::adopt());
}

void TestOpenDocuments::cleanupTestCase()
{
    ChildReaper::collectEnded();
    m_home.reset();
}

void TestOpenDocuments::documentsAmongOpenFiles()
{
    QDir().mkpath(m_home->path() + QStringLiteral("/.cache"));
    const QList<QByteArray> names{"offer.pdf",     "pricing.ods", "notes.txt",   ".~lock.pricing.ods#",
                                  "libthing.so",   "font.ttf",    "draft.md~",   "blob.unknownext",
                                  "bad\nname.pdf", "bad\xff.pdf", "state.sqlite"};
    QList<QByteArray> paths;
    for (const QByteArray &name : names) {
        QVERIFY(touch(raw(name)));
        paths.append(raw(name));
    }
    const QByteArray cached = QFile::encodeName(m_home->path()) + "/.cache/thumb.pdf";
    QVERIFY(touch(cached));
    paths.append(cached);
    paths.append("/usr/share/common-licenses/GPL-3"); // a system file
    paths.append("/dev/null");
    Holder holder(paths);
    QVERIFY(holder.pid > 0);
    const QStringList found = LinuxOpenDocumentObserver::documentsOfProcesses({qint64(holder.pid)});
    QCOMPARE(found, (QStringList{file("notes.txt"), file("offer.pdf"), file("pricing.ods")}));
}

void TestOpenDocuments::fileArgumentsAndChildren()
{
    QVERIFY(touch(raw("argument.pdf")));
    QVERIFY(touch(raw("viaurl.odt")));
    QVERIFY(touch(raw("nested.csv")));
    Holder holder({}, {raw("nested.csv")},
                  {raw("argument.pdf"), "file://" + raw("viaurl.odt"), "file://server" + raw("viaurl.odt"),
                   "--option=" + raw("argument.pdf"), "https://example.org/x.pdf", raw("missing.pdf")});
    QVERIFY(holder.pid > 0);
    QTRY_COMPARE(LinuxOpenDocumentObserver::documentsOfProcesses({qint64(holder.pid)}),
                 (QStringList{file("argument.pdf"), file("nested.csv"), file("viaurl.odt")}));
}

void TestOpenDocuments::vanishedProcessesYieldNothing()
{
    QVERIFY(touch(raw("gone.pdf")));
    pid_t pid = -1;
    {
        Holder holder({raw("gone.pdf")});
        pid = holder.pid;
    }
    QCOMPARE(LinuxOpenDocumentObserver::documentsOfProcesses({qint64(pid), 0, -5, 2147483647}), QStringList{});
    // Our own open files are never ours to report.
    QFile own(file("gone.pdf"));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(LinuxOpenDocumentObserver::documentsOfProcesses({qint64(::getpid())}), QStringList{});
}

void TestOpenDocuments::recentEntriesSinceTheLastPass()
{
    for (const char *name : {"old.pdf", "visited.pdf", "modified.ods", "added.txt", ".~lock.added.txt#"})
        QVERIFY(touch(raw(name)));
    const QDateTime since = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QString before = since.addSecs(-600).toString(Qt::ISODateWithMs);
    const QString after = since.addSecs(30).toString(Qt::ISODateWithMs);
    const auto entry = [&](const QString &href, const QString &added, const QString &modified, const QString &visited) {
        return QStringLiteral(
                   "<bookmark href=\"%1\" added=\"%2\" modified=\"%3\" visited=\"%4\">"
                   "<info><metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"application/pdf\"/>"
                   "<bookmark:applications><bookmark:application name=\"Viewer\" exec=\"&apos;viewer %u&apos;\" "
                   "modified=\"%3\" count=\"2\"/></bookmark:applications></metadata></info></bookmark>\n")
            .arg(href, added, modified, visited);
    };
    const QString url = QUrl::fromLocalFile(m_dir.path()).toString();
    QString xbel = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\" "
                                  "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
                                  "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n");
    xbel += entry(url + QStringLiteral("/old.pdf"), before, before, before);
    xbel += entry(url + QStringLiteral("/visited.pdf"), before, before, after);
    xbel += entry(url + QStringLiteral("/modified.ods"), before, after, before);
    xbel += entry(url + QStringLiteral("/added.txt"), after, after, after);
    xbel += entry(url + QStringLiteral("/.~lock.added.txt%23"), after, after, after);
    xbel += entry(url + QStringLiteral("/missing.pdf"), after, after, after);
    xbel +=
        entry(QStringLiteral("file://otherhost") + m_dir.path() + QStringLiteral("/visited.pdf"), after, after, after);
    xbel += entry(QStringLiteral("https://example.org/page.pdf"), after, after, after);
    xbel += QStringLiteral("</xbel>\n");
    const QString list = m_home->dataHome() + QStringLiteral("/recently-used.xbel");
    QDir().mkpath(m_home->dataHome());
    QVERIFY(touch(QFile::encodeName(list), xbel.toUtf8()));

    QCOMPARE(LinuxOpenDocumentObserver::recentDocuments(list, since),
             (QStringList{file("added.txt"), file("modified.ods"), file("visited.pdf")}));

    // Through the observer: the default list in $XDG_DATA_HOME, and each entry only once.
    LinuxOpenDocumentObserver observer(":nodisplay");
    QCOMPARE(observer.recentSincePreviousPass(),
             (QStringList{file("added.txt"), file("modified.ods"), file("visited.pdf")}));
    QCOMPARE(observer.recentSincePreviousPass(), QStringList{});
}

void TestOpenDocuments::brokenRecentListsAreSkipped_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("malformed") << "malformed";
    QTest::newRow("symbolic link elsewhere") << "symlink";
    QTest::newRow("huge") << "huge";
    QTest::newRow("a folder") << "folder";
}

void TestOpenDocuments::brokenRecentListsAreSkipped()
{
    QFETCH(QString, kind);
    QVERIFY(touch(raw("fine.pdf")));
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const QByteArray good = QStringLiteral("<?xml version=\"1.0\"?><xbel version=\"1.0\"><bookmark href=\"%1\" "
                                           "added=\"%2\" modified=\"%2\" visited=\"%2\"/></xbel>")
                                .arg(QUrl::fromLocalFile(file("fine.pdf")).toString(), now)
                                .toUtf8();
    QTemporaryDir place;
    const QString list = place.path() + QStringLiteral("/recently-used.xbel");
    const QString real = place.path() + QStringLiteral("/real.xbel");
    QVERIFY(touch(QFile::encodeName(real), good));
    // The well-formed list is read: what follows fails only for the reason named.
    QCOMPARE(LinuxOpenDocumentObserver::recentDocuments(real, QDateTime::currentDateTimeUtc().addSecs(-60)),
             QStringList{file("fine.pdf")});
    if (kind == QLatin1String("malformed")) {
        QVERIFY(touch(QFile::encodeName(list), good.left(good.size() - 12) + "<bookmark href="));
    } else if (kind == QLatin1String("symlink")) {
        QVERIFY(QFile::link(real, list));
    } else if (kind == QLatin1String("huge")) {
        QVERIFY(touch(QFile::encodeName(list), good));
        QFile grow(list);
        QVERIFY(grow.open(QIODevice::ReadWrite));
        QVERIFY(grow.resize(64LL * 1024 * 1024)); // sparse: no disk used
    } else {
        QVERIFY(QDir().mkpath(list));
    }
    QCOMPARE(LinuxOpenDocumentObserver::recentDocuments(list, QDateTime::currentDateTimeUtc().addSecs(-60)),
             QStringList{});
}

QTEST_GUILESS_MAIN(TestOpenDocuments)
#include "tst_opendocuments.moc"

void TestOpenDocuments::declarationsAreRefused_data()
{
    QTest::addColumn<QByteArray>("prolog");
    QTest::addColumn<QByteArray>("href"); // before the file's own path
    QTest::addColumn<QByteArray>("body"); // inside the root, after the entry
    QTest::newRow("an entity in the address")
        << QByteArray("<!DOCTYPE xbel [<!ENTITY place \"%1\">]>") << QByteArray("file://&place;") << QByteArray();
    // 79 KB that would expand to 100 million characters.
    QTest::newRow("an amplified entity") << QByteArray("<!DOCTYPE xbel [<!ENTITY x \"") + QByteArray(4000, 'x') +
                                                "\">]>"
                                         << QByteArray("file://%1")
                                         << QByteArray("<title>") + QByteArray("&x;").repeated(25000) + "</title>";
    QTest::newRow("a bare document type") << QByteArray("<!DOCTYPE xbel>") << QByteArray("file://%1") << QByteArray();
}

// A list with a document type gives no documents, and the observer reads the next list as usual.
void TestOpenDocuments::declarationsAreRefused()
{
    QFETCH(QByteArray, prolog);
    QFETCH(QByteArray, href);
    QFETCH(QByteArray, body);
    QVERIFY(touch(raw("declared.pdf")));
    QVERIFY(touch(raw("later.pdf")));
    const QByteArray folder = QUrl::fromLocalFile(m_dir.path()).path(QUrl::FullyEncoded).toUtf8();
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    const auto list = [&](const QByteArray &prologue, const QByteArray &address, const QByteArray &inside) {
        return "<?xml version=\"1.0\"?>" + prologue + "<xbel version=\"1.0\"><bookmark href=\"" + address +
               "\" added=\"" + now + "\" modified=\"" + now + "\" visited=\"" + now + "\"/>" + inside + "</xbel>";
    };
    const QString path = m_home->dataHome() + QStringLiteral("/recently-used.xbel");
    QDir().mkpath(m_home->dataHome());
    QVERIFY(touch(QFile::encodeName(path), list(QByteArray(prolog).replace("%1", folder),
                                                QByteArray(href).replace("%1", folder) + "/declared.pdf", body)));

    LinuxOpenDocumentObserver observer(":nodisplay");
    QCOMPARE(observer.recentSincePreviousPass(), QStringList{});
    // Written a second later, so the next pass counts it as new.
    QTest::qWait(1100);
    const QByteArray later = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8();
    QVERIFY(touch(QFile::encodeName(path), list({}, "file://" + folder + "/later.pdf", {}).replace(now, later)));
    QCOMPARE(observer.recentSincePreviousPass(), QStringList{file("later.pdf")});
}
