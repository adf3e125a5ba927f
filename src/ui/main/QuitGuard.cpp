#include "ui/main/QuitGuard.h"

#include "store/AppStore.h"

bool QuitGuard::applicationShouldTerminate()
{
    if (!store)
        return true;
    return store->canQuit();
}
