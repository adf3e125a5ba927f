// libFuzzer target over the library's load path: the input is the library file, read through
// LibraryFile::load() exactly as the application reads it at start (lock, read, decode, backup
// fallback). Whatever loads must encode and load again to the same state, and the fast reader
// may accept only what the strict reader accepts, with the same result.
#include "base/Errors.h"
#include "library/FastDecoder.h"
#include "library/LibraryFile.h"

#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {

QTemporaryDir *folder = nullptr;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A rejected library is logged on every run otherwise.
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*=false"));
    folder = new QTemporaryDir;
    if (!folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = folder->filePath(QStringLiteral("shelf.json"));
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<PersistedState> fast = FastDecoder::decode(input)) {
        try {
            if (!(LibraryFile::strictDecode(input) == *fast)) {
                std::fprintf(stderr, "fuzz: the fast reader's state differs from the strict reader's\n");
                std::abort();
            }
        } catch (const UserFacingError &error) {
            std::fprintf(stderr, "fuzz: the fast reader accepted what the strict reader refuses: %s\n",
                         qPrintable(error.description()));
            std::abort();
        }
    }

    writeFile(path, input);
    QFile::remove(path + QStringLiteral(".backup"));

    std::optional<PersistedState> state;
    try {
        LibraryFile library(path);
        state = library.load().state;
    } catch (const UserFacingError &) {
        return 0; // refused, as it should be for anything that is not a library
    }
    if (!state)
        std::abort(); // the file exists, so there is a state or an error

    // Round trip: what was accepted is written back and must read as the same state.
    const QByteArray encoded = LibraryFile::encode(*state);
    writeFile(path, encoded);
    try {
        LibraryFile again(path);
        const std::optional<PersistedState> reread = again.load().state;
        if (!reread || !(*reread == *state)) {
            std::fprintf(stderr, "fuzz: a library read back differently after saving it\n");
            std::abort();
        }
    } catch (const UserFacingError &error) {
        std::fprintf(stderr, "fuzz: a library written from a loaded one was refused: %s\n",
                     qPrintable(error.description()));
        std::abort();
    }
    return 0;
}
