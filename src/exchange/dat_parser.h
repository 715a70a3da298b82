#pragma once
// The Lyngsat DAT parser: reads a Lyngsat list (text lines tagged ":SAT", ":TRP" and ":CHN")
// into the three intermediate files of the import run.

#include "database/default_records.h"
#include "exchange/dvb_parser.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "platform/prompt.h"

#include <cstddef>

namespace vexo::exchange {

// Of a longer line only this many characters are read; the rest of it is passed over.
inline constexpr std::size_t kDatLineLength = 255;

// Reads run.sourcePath one line at a time, so memory does not grow with the file; new records
// start from `defaults`. Builds the import BIN at once unless the run is in filter mode. 0 after
// "Error in opening file" when the source cannot be read or an intermediate file cannot be made,
// else 1; a file without a ":" imports no satellite. A list that goes beyond what one SDB holds
// is imported up to the line that would have gone beyond, and the user is told.
int readDatFile(ImportRun& run, const database::DefaultRecords& defaults, platform::Prompt& owner,
                ParseProgress& progress);

} // namespace vexo::exchange
