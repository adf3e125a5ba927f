#include "library/PersistedState.h"

size_t qHash(const PersistedState &value, size_t seed)
{
    return qHashMulti(seed, value.projects, value.selectedProjectID, value.settings);
}
