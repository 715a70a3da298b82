#pragma once
// The "Bin file information" report: per SDB its counts and an estimate of what Save would write.

#include "database/database.h"

#include <string>
#include <string_view>

namespace vexo::app {

inline constexpr std::string_view kBinReportTitle = "Bin file information";

std::string binFileInformation(const database::Database& db);

} // namespace vexo::app
