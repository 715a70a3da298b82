#pragma once
// The import BIN file: the intermediate files of an import run as one bare SDB image, which the
// BIN reader adds to the open database as a new SDB.

#include "database/default_records.h"
#include "exchange/import_records.h"

namespace vexo::exchange {

// Writes the import BIN (replacing an old one) from the three intermediate files; a missing
// intermediate file counts as empty. The image is of format 5 (no favourite block) and reads the
// records one at a time. Always 1.
int buildImportBin(const ImportRun& run, const database::DefaultRecords& defaults);

} // namespace vexo::exchange
