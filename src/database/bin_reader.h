#pragma once
// Reading SDB BIN files into the database.

#include "database/database.h"
#include "database/file_source.h"
#include "platform/prompt.h"
#include "platform/temp_dir.h"

#include <cstdint>
#include <filesystem>

namespace vexo::database {

// Adds every SDB and UBI of the file to the database and selects the first SDB it added. 1 when
// the file was processed (also when the SDB limit let nothing be added), 0 after telling the user
// why it failed. Working copies of compressed parts live in `temp` only for the call.
int openBinFile(Database& db, platform::Prompt& prompt, const platform::TempDir& temp,
                const std::filesystem::path& path);

// Reads one SDB image from `in`'s position into `sdb`, which registerSdb put at `position` in
// the tree, and adds its nodes. 1 on success, 0 after telling the user why not.
int readSdbImage(Database& db, StaticDatabase& sdb, platform::Prompt& prompt, FileSource& in,
                 std::uint32_t position);

} // namespace vexo::database
