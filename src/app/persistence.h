#pragma once
// The user settings that outlive a run: the recent-file list, the display colours, the
// configuration file path, the path last checked in the Settings dialog and the serial port
// settings, kept in the settings store where the registry of the current user stood.
//
// Every set lies in its own subkey of "<projectId>\\Version<major>.<minor>.<build>" below the
// store's root (on Windows HKEY_CURRENT_USER\Software\Norvane\VexoEditor), so every project and
// every version of the program keeps its own settings. All values are strings; numbers are
// written in decimal.

#include "app/configuration.h"
#include "app/product_profile.h"
#include "platform/settings_store.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::app {

inline constexpr std::string_view kRecentlyKey = "Recently";
inline constexpr std::string_view kColorKey = "Color";
inline constexpr std::string_view kConfigurationKey = "Configuration";
inline constexpr std::string_view kParserKey = "Parser";
inline constexpr std::string_view kPortSettingsKey = "PortSettings";

inline constexpr std::string_view kFileNameValue = "FileName"; // "Configuration" and "Parser"
inline constexpr std::string_view kPortValue = "Port";
inline constexpr std::string_view kBaudRateValue = "BaudRate";
inline constexpr std::string_view kDataBitsValue = "DataBits";
inline constexpr std::string_view kParityValue = "Parity";
inline constexpr std::string_view kStopBitsValue = "StopBits";
inline constexpr std::string_view kSdbFormatValue = "SDBFormat";

// The store key of one subkey: "VXS1\\Version1.0.0\\Recently" for this program's profile.
std::string settingsKeyPath(const ProductProfile& profile, std::string_view subkey);

// ---- Display colours ----------------------------------------------------------------------

// The eight colours the database window draws with, as 0x00BBGGRR. The built-in values hold
// until the store has others; black is held as 0x00010101, since 0 in the store means "none".
struct DisplayColours {
    std::uint32_t actSatellite = 0x00010101;   // satellite with services
    std::uint32_t inactSatellite = 0x00009100; // satellite without services
    std::uint32_t actCarrier = 0x00010101;     // carrier with services
    std::uint32_t inactCarrier = 0x00FF0000;   // carrier without services
    std::uint32_t tvService = 0x008000FF;
    std::uint32_t radioService = 0x00FF0080;
    std::uint32_t fglActive = 0x00010101;   // active favourite group
    std::uint32_t fglInactive = 0x00969696; // inactive favourite group
    bool operator==(const DisplayColours&) const = default;
};

struct ColourValue {
    std::string_view name; // the value name in "Color"
    std::uint32_t DisplayColours::*colour;
};

inline constexpr std::array<ColourValue, 8> kColourValues = {{
    {"ActSatellite", &DisplayColours::actSatellite},
    {"InactSatellite", &DisplayColours::inactSatellite},
    {"ActCarrier", &DisplayColours::actCarrier},
    {"InactCarrier", &DisplayColours::inactCarrier},
    {"TVService", &DisplayColours::tvService},
    {"RadioService", &DisplayColours::radioService},
    {"FGLActive", &DisplayColours::fglActive},
    {"FGLInactive", &DisplayColours::fglInactive},
}};

// ---- Recent-file list ---------------------------------------------------------------------

inline constexpr std::size_t kRecentFileCount = 4;
inline constexpr std::array<std::string_view, kRecentFileCount> kRecentValueNames = {"1", "2", "3",
                                                                                     "4"};
// Most recent first; an entry without a path is empty. Paths are kept whole: the 260-character
// buffers of the system were the Windows path limit, which other systems do not share.
using RecentFileList = std::array<std::string, kRecentFileCount>;

inline constexpr int kFirstRecentFileCommand = 40041; // to 40044
inline constexpr std::string_view kRecentFilesPopup = "&Recent Files";
// A stored path of this many characters or fewer does not count towards showing the popup.
inline constexpr std::size_t kShortRecentPath = 4;

struct RecentFileItem {
    int command;      // 40041 + k for entry k
    std::string text; // "&%d %s" with k + 1 and entry k
    bool operator==(const RecentFileItem&) const = default;
};

// The "&Recent Files" popup of the frame's File menu as the frame is to show it: when `shown`,
// a separator and the popup stand two places before the end of the File menu, holding `items`
// (the non-empty entries, in list order); otherwise neither is there.
struct RecentFilesMenu {
    bool shown = false;
    std::vector<RecentFileItem> items;
    bool operator==(const RecentFilesMenu&) const = default;
};

// ---- Port settings ------------------------------------------------------------------------

enum class PortSettingsMode {
    Load, // at start-up
    Save, // when the Settings dialog is confirmed
};

// ---- The persistence ----------------------------------------------------------------------

// Every operation opens its subkey with create semantics. The save operations write only into a
// key that existed when it was opened: a key they had to create stays empty until their next
// call. Store errors are not reported; a value that cannot be read leaves its field as it was.
class Persistence {
  public:
    explicit Persistence(platform::SettingsStore& store,
                         const ProductProfile& profile = productProfile());

    // The store key of one subkey of this profile.
    std::string keyPath(std::string_view subkey) const;

    const RecentFileList& recentFiles() const { return recentFiles_; }
    // The popup as the last loadRecentFiles built it.
    const RecentFilesMenu& recentFilesMenu() const { return recentFilesMenu_; }
    // The path behind a recent-file command (40041 to 40044), when that entry holds one.
    std::optional<std::string> recentFileForCommand(int command) const;

    // Puts the path at the top of the list (moving it there when the list holds it already;
    // otherwise the oldest entry drops out), then saves and reloads the list.
    void addRecentFile(std::string_view path);
    // Takes the path out of the list, then saves and reloads the list; a path the list does not
    // hold changes nothing. Paths compare exactly, case included.
    void removeRecentFile(std::string_view path);
    // Writes entries 0 to 3 as "1" to "4" of "Recently", empty entries included.
    void saveRecentFiles();
    // Reads "1" to "4" of "Recently" into the list and builds the popup: it is shown when at
    // least one value was read that holds more than 4 characters.
    const RecentFilesMenu& loadRecentFiles();

    // Each of the eight colours whose stored value reads as a decimal number other than 0 takes
    // that value; a missing value, "0" or anything that is not a number leaves the colour.
    void loadColours(DisplayColours& colours);
    void saveColours(const DisplayColours& colours);

    // `configFilePath` from "FileName" of "Configuration": true when it was read and is not
    // empty. Otherwise the first "*.ecf" file of `searchDir` (in name order, the extension in
    // any case) becomes `configFilePath`, joined to the directory, and the search stays open
    // for nextConfigFilePath; false when there is none. Without `searchDir`, the system's
    // temporary path.
    bool readConfigFilePath(Configuration& config);
    bool readConfigFilePath(Configuration& config, const std::filesystem::path& searchDir);
    // The next "*.ecf" file of that directory becomes `configFilePath`; the start-up tries each
    // in turn when the stored one is not usable. After a path read from the store this is the
    // first match. False, and `configFilePath` unchanged, when no match is left.
    bool nextConfigFilePath(Configuration& config);

    // At the end of the program: "FileName" of "Parser" when `parserFilePath` is not empty,
    // then "FileName" of "Configuration" when `configFilePath` is not empty.
    void saveConfigPaths(const Configuration& config);

    // A freshly created "PortSettings" receives the defaults "COM1", 12, 4, 0, 0, 1 in either
    // mode. Otherwise Load takes every value present: the port name as its first 5 characters,
    // the indices when they are decimal numbers within the serial line tables (any other
    // value leaves the index as it was, as an index beyond a table leaves the line parameter),
    // and any "SDBFormat" sets `sdbFormatMultiple` to 1. Save writes all six values. Always
    // true: the start-up quits only when the port settings cannot be set up.
    bool persistPortSettings(AppSettings& settings, PortSettingsMode mode);

  private:
    void startConfigSearch();

    platform::SettingsStore& store_;
    std::string root_; // "<projectId>\\Version<major>.<minor>.<build>"
    RecentFileList recentFiles_;
    RecentFilesMenu recentFilesMenu_;
    // The open search of "*.ecf" files, standing where FindFirstFile/FindNextFile stood.
    std::filesystem::path configSearchDir_;
    bool configSearchOpen_ = false;
    std::vector<std::filesystem::path> configMatches_;
    std::size_t nextConfigMatch_ = 0;
};

} // namespace vexo::app
