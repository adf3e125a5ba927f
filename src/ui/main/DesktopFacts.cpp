/*
 * Collects what this running copy knows about its desktop as ordered label/value facts and renders
 * them as "label: value" lines. liveInputs reads the session, the store, PATH and the default
 * programs into an Inputs; gather turns any Inputs into facts, searching for host programs only
 * along the PATH the Inputs carries; lines formats the result. Labels and order come from gather
 * alone, so "version" is left out when Inputs has none.
 */
#include "ui/main/DesktopFacts.h"

#include "BundleInfo.h"
#include "store/AppStore.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <qguiapplication_platform.h>

namespace DesktopFacts {

namespace {

// A fact is one line: a message of several lines is joined into one.
QString oneLine(const QString &text)
{
    // Blank lines are dropped and each kept line is trimmed, so "bad\n\n  disk \n" becomes "bad
    // disk".
    QStringList parts;
    for (const QString &part : text.split(QLatin1Char('\n'))) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    return parts.join(QLatin1Char(' '));
}

QString programText(const std::optional<HostProgram> &program)
{
    if (!program)
        return QStringLiteral("not found");
    // Title first, then the executable found for it in parentheses.
    return QStringLiteral("%1 (%2)").arg(program->title, program->executable);
}

QString breakKeyText(BreakKey key, DesktopSession::KeyRoute route)
{
    switch (key) {
    case BreakKey::claimed: {
        const QString keys = QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B).toString(QKeySequence::NativeText);
        const QString how = DesktopSession::keyRouteName(route);
        // A route with no name gives just the native key text, with no empty parentheses after it.
        return how.isEmpty() ? keys : QStringLiteral("%1 (%2)").arg(keys, how);
    }
    case BreakKey::taken:
        return QStringLiteral("taken by another program");
    case BreakKey::unavailable:
        break;
    }
    // Reached for unavailable, and for any key value the switch does not list.
    return QStringLiteral("not available: bind \"corvane break\"");
}

QString libraryText(const Library &library)
{
    QString state;
    switch (library.state) {
    case Library::State::readable:
        state = QStringLiteral("readable");
        break;
    case Library::State::notWritten:
        state = QStringLiteral("not written yet");
        break;
    case Library::State::recovered:
        // Detail may hold several lines; oneLine keeps the fact on a single line.
        state = library.detail.isEmpty() ? QStringLiteral("recovered from the backup")
                                         : QStringLiteral("recovered: %1").arg(oneLine(library.detail));
        break;
    case Library::State::unavailable:
        state = QStringLiteral("unavailable: %1").arg(oneLine(library.detail));
        break;
    }
    return QStringLiteral("%1 (%2)").arg(library.path, state);
}

} // namespace

QList<Fact> gather(const Inputs &inputs)
{
    QList<Fact> facts;
    if (!inputs.version.isEmpty())
        facts.append({QStringLiteral("version"), inputs.version});
    facts.append({QStringLiteral("session"), inputs.session.describe()});
    facts.append({QStringLiteral("window control"), inputs.session.route.describe()});
    facts.append({QStringLiteral("break key"), breakKeyText(inputs.breakKey, inputs.session.breakKey)});

    // The user's preferred file manager is handed over so it can be chosen ahead of the other
    // names.
    facts.append({QStringLiteral("file manager"),
                  programText(HostPrograms::firstInstalled(HostPrograms::fileManagerNames(), inputs.path,
                                                           inputs.preferredFileManager))});
    // The default browser first; the other one too when both are installed, by its family's name.
    const std::optional<HostProgram> chromium =
        HostPrograms::firstInstalled(HostPrograms::chromiumNames(), inputs.path);
    const std::optional<HostProgram> firefox = HostPrograms::firstInstalled(HostPrograms::firefoxNames(), inputs.path);
    // With Firefox as the default, Firefox leads when installed; otherwise Chromium leads unless
    // it is missing. For example, default Firefox with only Chromium installed gives firefoxFirst
    // false, so browser is Chromium and no second line follows.
    const bool firefoxFirst = inputs.defaultBrowser == HostProgram::Kind::firefox ? bool(firefox) : !chromium;
    const std::optional<HostProgram> &browser = firefoxFirst ? firefox : chromium;
    const std::optional<HostProgram> &other = firefoxFirst ? chromium : firefox;
    facts.append({QStringLiteral("browser"), programText(browser)});
    if (browser && other)
        facts.append({firefoxFirst ? QStringLiteral("chromium") : QStringLiteral("firefox"), programText(other)});
    facts.append({QStringLiteral("terminal"), programText(HostPrograms::terminal(inputs.path))});

    facts.append({QStringLiteral("library"), libraryText(inputs.library)});
    return facts;
}

Inputs liveInputs(const AppStore &store)
{
    Inputs inputs;
    inputs.version = QStringLiteral("%1 %2 (build %3)")
                         .arg(BundleInfo::productName(), BundleInfo::shortVersion(), BundleInfo::buildVersion());
    inputs.session = DesktopSession::live();
    // A shortcut the store holds counts as claimed, whatever route the session reports.
    if (store.shortcutAvailable()) {
        inputs.breakKey = BreakKey::claimed;
    } else {
        // Where the session offers a way to bind the key, a refusal means someone holds it. An X11
        // grab goes through Qt's own connection, which a program on another Qt platform lacks.
        // The portal refuses for reasons of its own (the user's answer in its dialog among them),
        // which say nothing of another program holding the key.
        bool offered = inputs.session.breakKey != DesktopSession::KeyRoute::none &&
                       inputs.session.breakKey != DesktopSession::KeyRoute::portal;
        // An X11 grab counts as offered only when Qt runs on X11 and has a live connection; on any
        // other platform a refusal reads as unavailable.
        if (inputs.session.breakKey == DesktopSession::KeyRoute::x11Grab) {
            const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
            offered = x11 && x11->connection();
        }
        inputs.breakKey = offered ? BreakKey::taken : BreakKey::unavailable;
    }
    // With PATH unset, programs are looked for in the usual system folders instead.
    inputs.path = qEnvironmentVariable("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    inputs.preferredFileManager = HostPrograms::defaultFileManagerName();
    inputs.defaultBrowser = HostPrograms::defaultBrowserKind();

    inputs.library.path = store.libraryPath();
    // An unreadable library outranks a recovery, and a recovery outranks a missing file; if none
    // holds, the state keeps the default Inputs gave it.
    if (store.libraryUnavailable()) {
        inputs.library.state = Library::State::unavailable;
        // The store's own message is shown when there is one; this text stands in when it gives
        // none.
        inputs.library.detail = store.libraryMessage().value_or(QStringLiteral("it could not be read"));
    } else if (const std::optional<QString> recovery = store.libraryRecovery()) {
        inputs.library.state = Library::State::recovered;
        inputs.library.detail = *recovery;
    } else if (!QFileInfo::exists(inputs.library.path)) {
        inputs.library.state = Library::State::notWritten;
    }
    return inputs;
}

QStringList lines(const QList<Fact> &facts)
{
    QStringList result;
    // Facts keep the order gather gave them, one line each.
    for (const Fact &fact : facts)
        result.append(QStringLiteral("%1: %2").arg(fact.label, fact.value));
    return result;
}

} // namespace DesktopFacts
