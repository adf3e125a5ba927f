// How long Corvane takes from exec to a mapped main window, side by side with a blank Qt Widgets
// window, on a private X server with a window manager and a session bus.
//
//   bench_startup [ROUNDS] [LIBRARY]
//
// LIBRARY, when given, is copied in as the user's library before the first round.
#include "support/PrivateDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// Asks the server for the atom with this name, creating it if it does not exist yet (the 0
// argument). The reply is freed through the unique_ptr, and a failed request gives XCB_ATOM_NONE
// instead of a null dereference.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                    &free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// main fills all four members once, right after connecting. clients() and mapped() read properties
// through them on every poll, so they must be set before the first timeToWindow call.
struct XServer {
    xcb_connection_t *connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = 0;
    xcb_atom_t wmPid = 0;

    // Reads the window manager's client list from the root window, asking for at most 4096 32-bit
    // items. A missing property, a failed reply or any format other than 32 gives an empty list,
    // which mapped() treats as no window yet.
    std::vector<xcb_window_t> clients() const
    {
        const auto cookie = xcb_get_property(connection, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
            xcb_get_property_reply(connection, cookie, nullptr), &free);
        if (!reply || reply->format != 32)
            return {};
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        // The value length is counted in bytes, so dividing by 4 gives the window count. For
        // example, 12 bytes are three windows.
        return {windows, windows + xcb_get_property_value_length(reply.get()) / 4};
    }

    // Whether a viewable top-level window of process pid is on screen.
    bool mapped(pid_t pid) const
    {
        // Each listed window is checked in turn. Its _NET_WM_PID must be a single 4-byte value
        // equal to pid before its map state is even asked for, and the first viewable match ends
        // the scan.
        for (xcb_window_t window : clients()) {
            const auto pidCookie = xcb_get_property(connection, 0, window, wmPid, XCB_ATOM_CARDINAL, 0, 1);
            std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> pidReply(
                xcb_get_property_reply(connection, pidCookie, nullptr), &free);
            if (!pidReply || xcb_get_property_value_length(pidReply.get()) != 4 ||
                *static_cast<const uint32_t *>(xcb_get_property_value(pidReply.get())) != uint32_t(pid))
                continue;
            const auto attributesCookie = xcb_get_window_attributes(connection, window);
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&free)> attributes(
                xcb_get_window_attributes_reply(connection, attributesCookie, nullptr), &free);
            // A window that is mapped but not yet viewable keeps the scan going, so a program
            // counts only once its window can actually be seen.
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return true;
        }
        return false;
    }
};

// Milliseconds from spawning program to its first viewable window, or none after 30 s.
std::optional<double> timeToWindow(PrivateDesktop &desktop, const XServer &display, const QString &program)
{
    // The clock starts before the spawn, so process creation is part of the measured time.
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = desktop.spawn({program});
    std::optional<double> elapsed;
    // Polls about once a millisecond for up to 30 s. Each poll walks the whole client list, so the
    // real resolution is a millisecond plus the X round trips.
    while (clock.elapsed() < 30000) {
        if (display.mapped(pid)) {
            elapsed = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
        usleep(1000);
    }
    // Let it settle before asking it to quit, so a save on quit is not part of the next round.
    QThread::msleep(300);
    // The program is stopped whether or not a window appeared, so a program that timed out does
    // not carry on into the next round.
    PrivateDesktop::stop(pid);
    QThread::msleep(200);
    return elapsed;
}

// Takes the vector by value, so sorting leaves the caller's samples alone. An even count averages
// the two middle values: {3, 5, 8, 10} gives 6.5. main reaches this only with at least one sample,
// since rounds is at least 1 and a failed round returns first.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // A zero, negative or non-numeric ROUNDS (atoi gives 0) becomes 1. Without the argument there
    // are 15 rounds.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    const QString library = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    if (const QString missing = PrivateDesktop::missing({"dbus-daemon"}); !missing.isEmpty()) {
        fprintf(stderr, "bench_startup: %s\n", qPrintable(missing));
        return 1;
    }
    PrivateDesktop desktop;
    if (const QString problem = desktop.start(); !problem.isEmpty()) {
        fprintf(stderr, "bench_startup: %s\n", qPrintable(problem));
        return 1;
    }
    // Every failure after start() has succeeded calls shutDown() before returning.
    if (const QString problem = desktop.startSessionBus(); !problem.isEmpty()) {
        fprintf(stderr, "bench_startup: %s\n", qPrintable(problem));
        desktop.shutDown();
        return 1;
    }
    qunsetenv("QT_QPA_PLATFORM");
    // QFile::copy does not overwrite, so an existing shelf.json at the destination makes this step
    // fail.
    if (!library.isEmpty()) {
        const QString folder =
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvane");
        QDir().mkpath(folder);
        if (!QFile::copy(library, folder + QStringLiteral("/shelf.json"))) {
            fprintf(stderr, "bench_startup: could not copy %s\n", qPrintable(library));
            desktop.shutDown();
            return 1;
        }
    }

    XServer display;
    // A null display name makes xcb_connect use the DISPLAY environment variable.
    display.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(display.connection)) {
        fprintf(stderr, "bench_startup: no X connection\n");
        desktop.shutDown();
        return 1;
    }
    display.root = xcb_setup_roots_iterator(xcb_get_setup(display.connection)).data->root;
    display.clientList = atom(display.connection, "_NET_CLIENT_LIST");
    display.wmPid = atom(display.connection, "_NET_WM_PID");

    std::vector<double> blank;
    std::vector<double> corvane;
    int status = 0;
    // Each round times the blank window first and then Corvane, interleaving them so that changes
    // in machine load fall on both series alike. The first program with no window ends all the
    // rounds.
    for (int round = 0; round < rounds && status == 0; ++round) {
        const auto blankTime = timeToWindow(desktop, display, QStringLiteral(BLANK_BINARY));
        const auto corvaneTime = timeToWindow(desktop, display, QStringLiteral(CORVANE_BINARY));
        if (!blankTime || !corvaneTime) {
            fprintf(stderr, "bench_startup: no window within 30 s\n");
            status = 1;
            break;
        }
        blank.push_back(*blankTime);
        corvane.push_back(*corvaneTime);
    }
    xcb_disconnect(display.connection);
    desktop.shutDown();
    if (status != 0)
        return status;

    printf("blank Qt Widgets window: %.1f ms\n", median(blank));
    printf("Corvane main window: %.1f ms\n", median(corvane));
    // A ratio of medians: 1.00 means Corvane maps its window as fast as the blank program.
    printf("startup / blank: %.2f\n", median(corvane) / median(blank));
    return 0;
}
