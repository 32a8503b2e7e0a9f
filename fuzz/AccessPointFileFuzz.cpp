// Fuzz target: the reader of access point files (k4pgpc import) on any text. It must end in an
// access point or a message; an access point it read must come back equal through the writer
// (export) and the reader again. A crash, a hang, a sanitizer report or a lost value is a fault.
#include "host/k4pgpc/K4pgpcAccessPointFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    K4PgpcAccessPoint ap;
    std::string error;
    if (!K4PgpcAccessPointFile::Read(text, ap, error)) {
        if (error.empty())
            std::abort(); // refused without a word
        return 0;
    }
    std::string written;
    K4PgpcAccessPoint again;
    if (!K4PgpcAccessPointFile::Write(ap, written, error) ||
        !K4PgpcAccessPointFile::Read(written, again, error))
        std::abort(); // what was read cannot be exported and imported again
    if (again.name != ap.name || again.networkType != ap.networkType || again.board != ap.board ||
        again.catalogVersion != ap.catalogVersion || again.program != ap.program ||
        again.values != ap.values || again.ndi != ap.ndi)
        std::abort(); // the round trip changed the access point
    return 0;
}
