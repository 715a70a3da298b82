#pragma once
// The DVB2000 parser: reads a DVB2000 channel file (fixed 64-byte records, 16-bit numbers high
// byte first) into the three intermediate files of the import run.

#include "database/default_records.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "platform/prompt.h"

namespace vexo::exchange {

inline constexpr const char* kImportOpenError = "Error in opening file";

// Reads run.sourcePath one record at a time, so memory does not grow with the file; new records
// start from `defaults`. Builds the import BIN at once unless the run is in filter mode. 0 after
// "Error in opening file" when the source cannot be read or the intermediate files cannot be
// made, else 1; a file shorter than one record imports no satellite. A list that goes beyond what
// one SDB holds is imported up to the record that would have gone beyond, and the user is told.
int readDvbFile(ImportRun& run, const database::DefaultRecords& defaults, platform::Prompt& owner,
                ParseProgress& progress);

} // namespace vexo::exchange
