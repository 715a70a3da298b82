#pragma once
// The whole database as JSON, for scripts and for checking files by hand.

#include "database/database.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vexo::cli {

nlohmann::ordered_json dumpDatabase(const database::Database& db);

// Names are Latin-1 bytes; JSON wants UTF-8.
std::string latin1ToUtf8(std::string_view text);

} // namespace vexo::cli
