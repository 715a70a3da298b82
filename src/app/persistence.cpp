/*
 * Keeps the recent files, colours, configuration paths and serial port settings as strings in a
 * settings store, and reads them back. The constructor builds the versioned root path once, and
 * keyPath appends a subkey to it for each operation. Numbers go through parseDecimal, and a value
 * that fails leaves its field with what it held. The recent-file list is changed in memory, saved,
 * then loaded again to rebuild the menu. The configuration path comes from the store or else from
 * a sorted directory search, whose position readConfigFilePath and nextConfigFilePath share
 * through members.
 */
#include "app/persistence.h"

#include "link/port_settings.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vexo::app {

namespace {

using platform::KeyDisposition;

// A decimal number and nothing else. Anything the program did not write itself (empty text,
// signs, spaces, letters, more than 32 bits) is not a number.
std::optional<std::uint32_t> parseDecimal(std::string_view text) {
    std::uint32_t value = 0;
    const auto* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops quietly at the first character it cannot use, so "12a" yields 12 with no
    // error and only the comparison with end rejects it. "4294967296" does not fit in 32 bits and
    // comes back as an error.
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A stored index of a line parameter, taken only when it names an entry of its table.
void readIndex(const platform::SettingsStore& store, const std::string& key, std::string_view name,
               std::size_t tableSize, std::uint8_t& index) {
    const auto text = store.readValue(key, name);
    if (!text)
        return;
    const auto value = parseDecimal(*text);
    // The bound is checked on the full 32-bit value before the cast; cast first, 256 would become
    // 0 and pass as an index.
    if (value && *value < tableSize)
        index = static_cast<std::uint8_t>(*value);
}

bool isEcfFileName(const std::string& name) {
    constexpr std::string_view extension = ".ecf";
    if (name.size() < extension.size())
        return false;
    // "*.ecf" matched in any case, as the Windows file search does.
    return std::equal(extension.begin(), extension.end(), name.end() - extension.size(),
                      [](char a, char b) {
                          return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
                      });
}

std::vector<std::filesystem::path> findEcfFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> names;
    if (dir.empty())
        return names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end;
         it.increment(error)) {
        // Separate from the loop's error, so one entry whose type cannot be read is skipped
        // without ending the search.
        std::error_code kindError;
        if (it->is_regular_file(kindError) && isEcfFileName(it->path().filename().string()))
            names.push_back(it->path().filename());
    }
    // Directory order differs from system to system; name order makes the start-up repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// An empty subkey gives the path with its closing backslash, "VXS1\Version1.0.0\", which the
// constructor stores so that keyPath only has to append a name.
std::string settingsKeyPath(const ProductProfile& profile, std::string_view subkey) {
    std::string path(profile.projectId);
    path += "\\Version";
    path += std::to_string(profile.versionMajor);
    path += '.';
    path += std::to_string(profile.versionMinor);
    path += '.';
    path += std::to_string(profile.versionBuild);
    path += '\\';
    path += subkey;
    return path;
}

Persistence::Persistence(platform::SettingsStore& store, const ProductProfile& profile)
    : store_(store), root_(settingsKeyPath(profile, {})) {}

std::string Persistence::keyPath(std::string_view subkey) const {
    return root_ + std::string(subkey);
}

// ---- Recent-file list ---------------------------------------------------------------------

std::optional<std::string> Persistence::recentFileForCommand(int command) const {
    const auto k = command - kFirstRecentFileCommand;
    if (k < 0 || k >= static_cast<int>(kRecentFileCount) || recentFiles_[k].empty())
        return std::nullopt;
    return recentFiles_[k];
}

// With A, B, C, D in the list, adding C gives C, A, B, D and adding E gives E, A, B, C. The path
// must not be a view of a list entry, since the entries move before it is copied.
void Persistence::addRecentFile(std::string_view path) {
    const auto found = std::find(recentFiles_.begin(), recentFiles_.end(), path);
    // Entries above the path (or all but the oldest) move down one place.
    const auto last = found != recentFiles_.end() ? found : recentFiles_.end() - 1;
    std::move_backward(recentFiles_.begin(), last, last + 1);
    recentFiles_.front() = std::string(path);
    // Saving comes first because loading overwrites the list with whatever the store holds; loaded
    // first, the old entries would undo the change.
    saveRecentFiles();
    loadRecentFiles();
}

void Persistence::removeRecentFile(std::string_view path) {
    const auto found = std::find(recentFiles_.begin(), recentFiles_.end(), path);
    if (found == recentFiles_.end())
        return;
    // A, B, C, D without B becomes A, C, D. The last place is then only moved from, so its content
    // is unspecified until it is cleared.
    std::move(found + 1, recentFiles_.end(), found);
    recentFiles_.back().clear();
    saveRecentFiles();
    loadRecentFiles();
}

void Persistence::saveRecentFiles() {
    const auto key = keyPath(kRecentlyKey);
    if (store_.openKey(key) != KeyDisposition::OpenedExisting)
        return;
    for (std::size_t k = 0; k < kRecentFileCount; ++k)
        store_.writeValue(key, kRecentValueNames[k], recentFiles_[k]);
}

// A missing value leaves its entry in memory as it was, and only values actually read count
// towards showing the popup. So after a save that had to create the key, the list can hold paths
// while the popup stays hidden.
const RecentFilesMenu& Persistence::loadRecentFiles() {
    const auto key = keyPath(kRecentlyKey);
    store_.openKey(key);
    std::size_t counted = 0;
    for (std::size_t k = 0; k < kRecentFileCount; ++k) {
        if (auto value = store_.readValue(key, kRecentValueNames[k])) {
            if (value->size() > kShortRecentPath)
                ++counted;
            recentFiles_[k] = std::move(*value);
        }
    }
    recentFilesMenu_ = {};
    if (counted != 0) {
        recentFilesMenu_.shown = true;
        for (std::size_t k = 0; k < kRecentFileCount; ++k) {
            if (recentFiles_[k].empty())
                continue;
            // "&%d %s", appended piece by piece (GCC 12 warns falsely on the chained form).
            std::string text(1, '&');
            // Number and command both come from the place in the list, not from the count of items
            // shown. With entry 2 empty, the items are numbered 1, 3 and 4 with commands 40041,
            // 40043 and 40044, which recentFileForCommand maps back to the same entries.
            text += std::to_string(k + 1);
            text += ' ';
            text += recentFiles_[k];
            recentFilesMenu_.items.push_back(
                {kFirstRecentFileCommand + static_cast<int>(k), std::move(text)});
        }
    }
    return recentFilesMenu_;
}

// ---- Colours ------------------------------------------------------------------------------

void Persistence::loadColours(DisplayColours& colours) {
    const auto key = keyPath(kColorKey);
    store_.openKey(key);
    for (const auto& [name, colour] : kColourValues) {
        const auto text = store_.readValue(key, name);
        const auto value = text ? parseDecimal(*text) : std::nullopt;
        if (value && *value != 0)
            colours.*colour = *value;
    }
}

void Persistence::saveColours(const DisplayColours& colours) {
    const auto key = keyPath(kColorKey);
    if (store_.openKey(key) != KeyDisposition::OpenedExisting)
        return;
    for (const auto& [name, colour] : kColourValues)
        store_.writeValue(key, name, std::to_string(colours.*colour));
}

// ---- Configuration paths ------------------------------------------------------------------

bool Persistence::readConfigFilePath(Configuration& config) {
    std::error_code error;
    auto dir = std::filesystem::temp_directory_path(error);
    if (error)
        dir.clear();
    return readConfigFilePath(config, dir);
}

bool Persistence::readConfigFilePath(Configuration& config,
                                     const std::filesystem::path& searchDir) {
    configSearchDir_ = searchDir;
    // Closes a search left from an earlier call, so that after a stored path nextConfigFilePath
    // starts afresh in the new directory.
    configSearchOpen_ = false;
    const auto key = keyPath(kConfigurationKey);
    store_.openKey(key);
    if (auto value = store_.readValue(key, kFileNameValue)) {
        // The value is taken even when it is empty, so a search without a match then leaves
        // configFilePath empty rather than as it was.
        config.configFilePath = std::move(*value);
        if (!config.configFilePath.empty())
            return true;
    }
    startConfigSearch();
    return nextConfigFilePath(config);
}

void Persistence::startConfigSearch() {
    configMatches_ = findEcfFiles(configSearchDir_);
    nextConfigMatch_ = 0;
    configSearchOpen_ = true;
}

bool Persistence::nextConfigFilePath(Configuration& config) {
    // An exhausted search stays open, so further calls keep returning false instead of starting
    // over at the first file.
    if (!configSearchOpen_)
        startConfigSearch();
    if (nextConfigMatch_ >= configMatches_.size())
        return false;
    config.configFilePath = (configSearchDir_ / configMatches_[nextConfigMatch_++]).string();
    return true;
}

void Persistence::saveConfigPaths(const Configuration& config) {
    // Both keys are opened whether or not there is a path for them; a key this had to create is
    // written at the next end of the program.
    const auto parser = keyPath(kParserKey);
    // openKey stands first in the condition so that it runs even for an empty path; swapped, the
    // key would not be created.
    if (store_.openKey(parser) == KeyDisposition::OpenedExisting && !config.parserFilePath.empty())
        store_.writeValue(parser, kFileNameValue, config.parserFilePath);
    const auto configuration = keyPath(kConfigurationKey);
    if (store_.openKey(configuration) == KeyDisposition::OpenedExisting &&
        !config.configFilePath.empty())
        store_.writeValue(configuration, kFileNameValue, config.configFilePath);
}

// ---- Port settings ------------------------------------------------------------------------

bool Persistence::persistPortSettings(AppSettings& settings, PortSettingsMode mode) {
    const auto key = keyPath(kPortSettingsKey);
    // The passed settings are neither read nor changed here: a first Load leaves the caller's
    // values, and choices given to a first Save are not stored by that call.
    if (store_.openKey(key) == KeyDisposition::CreatedNew) {
        // The first run writes the defaults of the settings record, whatever it was asked to do.
        const link::PortSettings defaults;
        store_.writeValue(key, kPortValue, defaults.portName);
        store_.writeValue(key, kBaudRateValue, std::to_string(defaults.baudIndex));
        store_.writeValue(key, kDataBitsValue, std::to_string(defaults.dataBitsIndex));
        store_.writeValue(key, kParityValue, std::to_string(defaults.parityIndex));
        store_.writeValue(key, kStopBitsValue, std::to_string(defaults.stopBitsIndex));
        store_.writeValue(key, kSdbFormatValue, "1");
        return true;
    }
    auto& port = settings.port;
    if (mode == PortSettingsMode::Load) {
        if (auto name = store_.readValue(key, kPortValue))
            port.portName = name->substr(0, link::kPortNameLength);
        // The store holds positions in the tables, not rates or names, so reordering a table would
        // change what saved settings mean.
        readIndex(store_, key, kBaudRateValue, link::kBaudRates.size(), port.baudIndex);
        readIndex(store_, key, kDataBitsValue, link::kDataBits.size(), port.dataBitsIndex);
        readIndex(store_, key, kParityValue, link::kParityNames.size(), port.parityIndex);
        readIndex(store_, key, kStopBitsValue, link::kStopBitsNames.size(), port.stopBitsIndex);
        // A BIN file always holds several SDBs; the stored value only has to be there.
        if (store_.readValue(key, kSdbFormatValue))
            settings.sdbFormatMultiple = 1;
    } else {
        store_.writeValue(key, kPortValue, port.portName);
        store_.writeValue(key, kBaudRateValue, std::to_string(port.baudIndex));
        store_.writeValue(key, kDataBitsValue, std::to_string(port.dataBitsIndex));
        store_.writeValue(key, kParityValue, std::to_string(port.parityIndex));
        store_.writeValue(key, kStopBitsValue, std::to_string(port.stopBitsIndex));
        store_.writeValue(key, kSdbFormatValue, std::to_string(settings.sdbFormatMultiple));
    }
    return true;
}

} // namespace vexo::app
