#pragma once
// main() of a test whose widgets must be real windows under a real window manager.
#include "support/PrivateDesktop.h"

#include <QApplication>
#include <QTest>

#include <cstdio>
#include <initializer_list>

// Runs the QtTest object Test, made with a pointer to the desktop, on a private desktop of its own.
// Qt picks its display when the application object is made, so the desktop comes first. A missing
// program skips the whole test (and fails it on CI).
template <typename Test> int execOnPrivateDesktop(int argc, char *argv[], std::initializer_list<const char *> programs)
{
    if (const QString missing = PrivateDesktop::missing(programs); !missing.isEmpty()) {
        std::printf("SKIP: %s\n", qPrintable(missing));
        return 0;
    }
    PrivateDesktop desktop;
    if (const QString failure = desktop.start(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    // Real windows on the private server, not the offscreen stand-in the other tests use.
    qputenv("QT_QPA_PLATFORM", "xcb");
    int status = 0;
    {
        QApplication application(argc, argv);
        Test test(&desktop);
        status = QTest::qExec(&test, argc, argv);
    }
    desktop.shutDown();
    return status;
}
