#pragma once
// The whole database as JSON, for scripts and for checking files by hand.

#include "database/database.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vexo::cli {

nlohmann::ordered_json dumpDatabase(const database::Database& db);

// One record each, with the keys of the dump; the link lists are given by the caller.
nlohmann::ordered_json lnbJson(const database::LnbRecord& lnb);
nlohmann::ordered_json satelliteJson(const database::SatelliteRecord& satellite,
                                     nlohmann::ordered_json carrierList);
nlohmann::ordered_json carrierJson(const database::CarrierRecord& carrier,
                                   nlohmann::ordered_json serviceList);
nlohmann::ordered_json serviceJson(const database::ServiceRecord& service);
nlohmann::ordered_json ubiJson(const database::UserBoxInfo& ubi, const std::string& name);

// Names are Latin-1 bytes; JSON wants UTF-8.
std::string latin1ToUtf8(std::string_view text);

} // namespace vexo::cli
