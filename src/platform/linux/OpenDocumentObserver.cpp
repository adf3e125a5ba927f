#include "platform/linux/OpenDocumentObserver.h"

#include "base/RegularFile.h"
#include "platform/linux/PlatformLogging.h"

#include "platform/linux/X11Desktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUrl>
#include <QXmlStreamReader>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The whole pass stays well below the 45 seconds between passes even on a loaded machine.
constexpr qint64 passBudgetMs = 2000;
constexpr int descriptorsPerProcess = 4096;
constexpr int processesPerProgram = 64;
constexpr qint64 cmdlineBytes = 64 * 1024;
constexpr qint64 recentFileBytes = 8 * 1024 * 1024;

// Bytes from /proc as a path; nothing when they are not valid UTF-8 or hold a line break.
std::optional<QString> pathFromBytes(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.contains('\n') || bytes.contains('\r'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray readSmall(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(limit);
}

QStringList excludedRoots()
{
    QStringList roots{QStringLiteral("/proc"), QStringLiteral("/dev"), QStringLiteral("/usr"),   QStringLiteral("/sys"),
                      QStringLiteral("/run"),  QStringLiteral("/var"), QStringLiteral("/etc"),   QStringLiteral("/opt"),
                      QStringLiteral("/snap"), QStringLiteral("/lib"), QStringLiteral("/lib64"), QStringLiteral("/bin"),
                      QStringLiteral("/sbin")};
    const QString home = QDir::homePath();
    roots << home + QStringLiteral("/.cache") << home + QStringLiteral("/.mozilla") << home + QStringLiteral("/.config")
          << home + QStringLiteral("/.local/share/Trash") << home + QStringLiteral("/.local/share/Corvane")
          << QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return roots;
}

bool underAny(const QString &path, const QStringList &roots)
{
    for (const QString &root : roots) {
        if (!root.isEmpty() && (path == root || path.startsWith(root + QLatin1Char('/'))))
            return true;
    }
    return false;
}

// Names editors and office programs give their lock, backup and temporary files.
bool looksTemporary(const QString &name)
{
    static const QStringList prefixes{QStringLiteral(".~lock."), QStringLiteral(".#"), QStringLiteral("~$"),
                                      QStringLiteral(".goutputstream-"), QStringLiteral("#")};
    static const QStringList suffixes{QStringLiteral("~"),    QStringLiteral(".tmp"),  QStringLiteral(".temp"),
                                      QStringLiteral(".swp"), QStringLiteral(".swo"),  QStringLiteral(".lock"),
                                      QStringLiteral(".lck"), QStringLiteral(".part"), QStringLiteral(".crdownload"),
                                      QStringLiteral(".bak"), QStringLiteral("#")};
    for (const QString &prefix : prefixes)
        if (name.startsWith(prefix))
            return true;
    for (const QString &suffix : suffixes)
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

bool isDocumentType(const QString &fileName)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return false;
    const QString name = type.name();
    static const QStringList rejected{
        QStringLiteral("application/x-sharedlib"), QStringLiteral("application/vnd.sqlite3"),
        QStringLiteral("application/x-sqlite3"),   QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-object"),    QStringLiteral("application/x-trash"),
        QStringLiteral("application/x-desktop"),   QStringLiteral("text/x-log")};
    if (rejected.contains(name) || name.startsWith(QLatin1String("font/")) ||
        name.startsWith(QLatin1String("application/x-font")))
        return false;
    if (name.startsWith(QLatin1String("text/")) || name.startsWith(QLatin1String("image/")) ||
        name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")) ||
        type.inherits(QStringLiteral("text/plain")))
        return true;
    static const QStringList documents{
        QStringLiteral("application/pdf"),      QStringLiteral("application/rtf"),
        QStringLiteral("application/epub+zip"), QStringLiteral("application/postscript"),
        QStringLiteral("application/msword"),   QStringLiteral("application/json"),
        QStringLiteral("application/xml"),      QStringLiteral("application/x-ipynb+json"),
        QStringLiteral("application/vnd.visio")};
    static const QStringList families{QStringLiteral("application/vnd.oasis.opendocument."),
                                      QStringLiteral("application/vnd.openxmlformats-officedocument."),
                                      QStringLiteral("application/vnd.ms-"), QStringLiteral("application/vnd.apple."),
                                      QStringLiteral("application/x-iwork")};
    if (documents.contains(name))
        return true;
    for (const QString &family : families)
        if (name.startsWith(family))
            return true;
    return false;
}

void addIfDocument(const QString &path, QStringList &out, QSet<QString> &seen)
{
    const QString clean = QDir::cleanPath(path);
    if (seen.contains(clean))
        return;
    seen.insert(clean);
    if (LinuxOpenDocumentObserver::isDocument(clean))
        out.append(clean);
}

QDateTime xbelTime(const QXmlStreamAttributes &attributes, QLatin1StringView name)
{
    const QString text = attributes.value(name).toString();
    if (text.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text, Qt::ISODate);
    return time;
}

// The children's pids, from the kernel's per-task list.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QByteArray list = readSmall(QStringLiteral("/proc/%1/task/%1/children").arg(pid), 64 * 1024);
    for (const QByteArray &piece : list.split(' ')) {
        bool ok = false;
        const qint64 child = piece.trimmed().toLongLong(&ok);
        if (ok && child > 0)
            children.append(child);
    }
    return children;
}

// One process's open documents and file arguments; a process that ends meanwhile yields what was
// read before.
void documentsOfProcess(qint64 pid, QStringList &out, QSet<QString> &seen, int limit)
{
    const QString base = QStringLiteral("/proc/%1").arg(pid);
    QDir fds(base + QStringLiteral("/fd"));
    const QStringList entries = fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    int looked = 0;
    for (const QString &entry : entries) {
        if (out.size() >= limit || ++looked > descriptorsPerProcess)
            break;
        const QByteArray link = (base + QStringLiteral("/fd/") + entry).toLocal8Bit();
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) >= sizeof target || target[0] != '/')
            continue; // sockets, pipes and anonymous files have no path
        struct stat info {};
        if (::stat(link.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (const auto path = pathFromBytes(QByteArray(target, int(length))))
            addIfDocument(*path, out, seen);
    }

    const QByteArray cmdline = readSmall(base + QStringLiteral("/cmdline"), cmdlineBytes);
    const QList<QByteArray> arguments = cmdline.split('\0');
    QString cwd;
    for (qsizetype i = 1; i < arguments.size() && out.size() < limit; ++i) {
        const QByteArray &argument = arguments[i];
        if (argument.isEmpty() || argument.startsWith('-'))
            continue;
        std::optional<QString> text = pathFromBytes(argument);
        if (!text)
            continue;
        QString path = *text;
        if (path.startsWith(QLatin1String("file:"))) {
            const QUrl url(path);
            if (!url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
                continue;
            path = url.toLocalFile();
        } else if (!path.startsWith(QLatin1Char('/'))) {
            if (path.contains(QLatin1String("://")))
                continue;
            if (cwd.isEmpty())
                cwd = QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget();
            if (cwd.isEmpty())
                continue;
            path = cwd + QLatin1Char('/') + path;
        }
        addIfDocument(path, out, seen);
    }
}

} // namespace

LinuxOpenDocumentObserver::LinuxOpenDocumentObserver(QByteArray display, QString recentFile)
    : m_display(std::move(display)), m_recentFile(std::move(recentFile)),
      m_previousPass(QDateTime::currentDateTimeUtc().addSecs(-45))
{
    if (m_recentFile.isEmpty()) {
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        m_recentFile = data + QStringLiteral("/recently-used.xbel");
    }
}

LinuxOpenDocumentObserver::~LinuxOpenDocumentObserver() = default;

bool LinuxOpenDocumentObserver::isDocument(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\n')))
        return false;
    // Read each time: the home folder is the user's (tests point it elsewhere).
    const QStringList roots = excludedRoots();
    if (underAny(path, roots))
        return false;
    const QString name = path.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || looksTemporary(name) || !isDocumentType(name))
        return false;
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QStringList LinuxOpenDocumentObserver::documentsOfProcesses(const std::vector<qint64> &pids)
{
    QElapsedTimer clock;
    clock.start();
    std::set<QString> all;
    for (const qint64 pid : pids) {
        if (clock.elapsed() > passBudgetMs) {
            qCWarning(lcPlatform) << "observation pass cut short after" << clock.elapsed() << "ms";
            break;
        }
        QStringList found;
        QSet<QString> seen;
        // The program and the processes it started (a viewer inside a terminal), breadth first.
        QList<qint64> queue{pid};
        QSet<qint64> visited;
        while (!queue.isEmpty() && visited.size() < processesPerProgram && found.size() < documentsPerProgram) {
            const qint64 next = queue.takeFirst();
            if (visited.contains(next) || next == ::getpid())
                continue;
            visited.insert(next);
            documentsOfProcess(next, found, seen, documentsPerProgram);
            queue += childrenOf(next);
        }
        all.insert(found.begin(), found.end());
    }
    return QStringList(all.begin(), all.end());
}

QStringList LinuxOpenDocumentObserver::recentDocuments(const QString &recentFile, const QDateTime &since)
{
    if (since.isValid() && QFileInfo(recentFile).lastModified() < since)
        return {};
    // A link may point anywhere (a device, a huge file); the desktop writes a plain file.
    const RegularFile::Contents list = RegularFile::read(recentFile, recentFileBytes, RegularFile::Links::refuse);
    if (!list)
        return {};
    QXmlStreamReader xml(list.bytes);
    std::set<QString> found;
    QSet<QString> seen;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // The desktop never writes a document type, and one could declare entities that grow a
        // small file a thousandfold. Without one only the predefined entities and character
        // references remain, none longer than its text, so what is read stays within the file's size.
        if (token == QXmlStreamReader::DTD) {
            qCInfo(lcPlatform) << "recent files list skipped: it declares a document type";
            return {};
        }
        if (token != QXmlStreamReader::StartElement || xml.name() != QLatin1String("bookmark"))
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        QDateTime latest;
        for (const auto name :
             {QLatin1StringView("added"), QLatin1StringView("modified"), QLatin1StringView("visited")}) {
            const QDateTime time = xbelTime(attributes, name);
            if (time.isValid() && (!latest.isValid() || time > latest))
                latest = time;
        }
        if (since.isValid() && (!latest.isValid() || latest <= since))
            continue;
        const QUrl url(attributes.value(QLatin1String("href")).toString(), QUrl::StrictMode);
        if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
            continue;
        QStringList one;
        addIfDocument(url.toLocalFile(), one, seen);
        found.insert(one.begin(), one.end());
    }
    if (xml.hasError()) {
        qCInfo(lcPlatform) << "recent files list skipped:" << xml.errorString();
        return {};
    }
    return QStringList(found.begin(), found.end());
}

std::vector<qint64> LinuxOpenDocumentObserver::windowProcesses()
{
    if (!m_desktop)
        m_desktop = std::make_unique<X11Desktop>(m_display);
    std::vector<qint64> pids;
    if (!m_desktop->isAvailable())
        return pids;
    QSet<qint64> seen;
    for (const X11Desktop::WindowId window : m_desktop->clientList()) {
        const std::optional<std::int64_t> pid = m_desktop->pid(window);
        if (!pid || *pid <= 0 || *pid == ::getpid() || seen.contains(*pid))
            continue;
        seen.insert(*pid);
        pids.push_back(*pid);
    }
    return pids;
}

QStringList LinuxOpenDocumentObserver::recentSincePreviousPass()
{
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const QStringList recent = recentDocuments(m_recentFile, m_previousPass);
    m_previousPass = start;
    return recent;
}

QStringList LinuxOpenDocumentObserver::heldOpen()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return documentsOfProcesses(windowProcesses());
}

QStringList LinuxOpenDocumentObserver::paths()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    std::set<QString> all;
    const QStringList open = documentsOfProcesses(windowProcesses());
    all.insert(open.begin(), open.end());
    const QStringList recent = recentSincePreviousPass();
    all.insert(recent.begin(), recent.end());
    return QStringList(all.begin(), all.end());
}
