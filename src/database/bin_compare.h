#pragma once
// Whether two container files hold the same database: the test that tells a database with
// unsaved changes from one that matches its file.

#include "platform/prompt.h"
#include "platform/temp_dir.h"

#include <filesystem>

namespace vexo::database {

// 1 when the files hold the same SDB and UBI entries, counts and images, 0 when they differ or
// one of them cannot be read (after telling the user why). Compressed files are compared as
// inflated into the temporary directory, whose copies are gone again afterwards.
int binFilesAreSame(platform::Prompt& prompt, const platform::TempDir& temp,
                    const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace vexo::database
