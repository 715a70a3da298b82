#pragma once
// The import BIN file: the intermediate files of an import run as one bare SDB image, which the
// BIN reader adds to the open database as a new SDB.

#include "database/default_records.h"
#include "exchange/import_records.h"
#include "platform/prompt.h"

#include <cstdint>

namespace vexo::exchange {

// Writes the import BIN (replacing an old one) from the three intermediate files; a missing
// intermediate file counts as empty. The image is of format 5 (no favourite block) and reads the
// records one at a time. Always 1.
int buildImportBin(const ImportRun& run, const database::DefaultRecords& defaults);

// Shown when the list holds more than one SDB can take; the records before the one that would
// have gone beyond a limit are imported, the rest of the file is not read.
inline constexpr const char* kListCutMessage =
    "The list holds more than one SDB can take (85 satellites, 65534 carriers, 65534 "
    "services).\nOnly the records before record %llu of %llu were imported.";

// How every parser ends its run: tells the user when the list was cut before record
// `stoppedAt` (0: it was not) of `total`, and builds the import BIN unless the wizard will.
void finishImportRun(const ImportRun& run, const database::DefaultRecords& defaults,
                     platform::Prompt& owner, std::uint64_t stoppedAt, std::uint64_t total);

} // namespace vexo::exchange
