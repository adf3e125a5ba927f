#pragma once
// What Corvane found on this desktop, one fact a line: the session, the route to other programs'
// windows, the break key, the program serving each host role and the library. `corvane doctor`
// prints these lines and the Settings window's About tab shows them. Gathered in the running
// copy, which knows whether it holds the key and how its library loaded.
#include "platform/linux/DesktopSession.h"
#include "platform/linux/HostPrograms.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppStore;

namespace DesktopFacts {

struct Fact {
    QString label;
    QString value;
    friend bool operator==(const Fact &, const Fact &) = default;
};

enum class BreakKey {
    claimed,    // the grab holds
    taken,      // the display refused it: another program holds the combination
    unavailable // nothing here can grab a key for the whole session
};

struct Library {
    enum class State { readable, notWritten, recovered, unavailable };
    QString path;
    State state = State::readable;
    QString detail; // recovered: what was wrong with the library; unavailable: why it is
};

// Everything the facts are made of, so they can be gathered from a made-up desktop.
struct Inputs {
    QString version; // "Corvane 1.0 (build 1)"
    DesktopSession session;
    BreakKey breakKey = BreakKey::unavailable;
    QString path;                 // where programs are looked for, PATH-style
    QString preferredFileManager; // the default handler of folders ("pcmanfm"), or ""
    std::optional<HostProgram::Kind> defaultBrowser;
    Library library;
};

QList<Fact> gather(const Inputs &inputs);
// The inputs of this process: its environment, the X display, the store's key and library.
Inputs liveInputs(const AppStore &store);
inline QList<Fact> live(const AppStore &store)
{
    return gather(liveInputs(store));
}
// "label: value", one a fact.
QStringList lines(const QList<Fact> &facts);

} // namespace DesktopFacts
