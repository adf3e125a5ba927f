// The entry point of the reader module, the only part of the program that loads QtPdf and
// QtMultimedia: the application loads it when a reader window first opens.
#include "reader/SpotReaders.h"

extern "C" Q_DECL_EXPORT SpotReaderHost *corvane_create_spot_readers(AppStore *store, QObject *parent)
{
    return new SpotReaders(store, parent);
}
