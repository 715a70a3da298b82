#pragma once
// The SatcoDX ("SatcoDX Industry Standard Protocol") parser: reads an SDX list into the three
// intermediate files of the import run.

#include "database/default_records.h"
#include "exchange/import_records.h"
#include "exchange/parse_progress.h"
#include "platform/prompt.h"

#include <string_view>

namespace vexo::exchange {

// Reads run.sourcePath into the intermediate files of the run, one record at a time, so memory
// does not grow with the file. New records start from `defaults`. Builds the import BIN at once
// unless the run is in filter mode (the wizard builds it then). Always 1: a file that holds no
// record gives empty intermediate files.
int readSdxFile(ImportRun& run, const database::DefaultRecords& defaults, platform::Prompt& owner,
                ParseProgress& progress);

} // namespace vexo::exchange
