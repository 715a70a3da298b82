#pragma once
// The "Settings" dialog (106) as a form: the serial port, the configuration file and the chosen
// configuration, the software version of converted images and how PIDs are shown. The Qt dialog
// binds its controls to this form and calls these functions; it decides nothing itself.

#include "app/configuration.h"
#include "app/ecf.h"
#include "platform/prompt.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexo::app {

// Which child window the frame has: the database window, the upload window, or none.
enum class ActiveChild { Database = 0, Upload = 1, None = 2 };

inline constexpr std::string_view kSettingsTitle = "Settings";
inline constexpr std::string_view kConfigPathTip = "Choose configuration file"; // button 1064
inline constexpr std::string_view kOkTip = "Click to select current configuration";
inline constexpr std::size_t kSwMajorLength = 2; // edit 1071
inline constexpr std::size_t kSwMinorLength = 1; // edit 1072

struct SettingsForm {
    // Port: editable list 1028 and lists 1029-1032, as texts offered and positions shown.
    std::vector<std::string> portChoices, baudChoices, parityChoices, dataBitsChoices,
        stopBitsChoices;
    std::string portText;
    std::size_t baud = 0, parity = 0, dataBits = 0, stopBits = 0;
    // Configuration: edit 1065 and lists 1040, 1067, 1033.
    std::string configPath;
    ConfigurationLists lists;
    // Edits 1071 and 1072, list 1141 "PIDs value in".
    std::string swMajor, swMinor;
    std::vector<std::string> pidChoices;
    std::size_t pidHex = 0;

    // False when the lists could not be filled: the port and version controls stay empty.
    bool filled = false;
    // What may be changed while this child window is active.
    bool configControlsEnabled = true; // edit 1065, button 1064, the three lists
    bool pidListEnabled = true;
    bool portControlsEnabled = true;
};

enum class SettingsField { None, ConfigPath };

struct SettingsConfirm {
    bool closes;
    SettingsField focus;
    bool pidHexChanged;    // the record list shows PIDs in the other base now
    bool savePortSettings; // the port settings go into the settings store
};

SettingsForm openSettingsForm(const Configuration& config, ActiveChild active, bool uploadConnected,
                              platform::Prompt& prompt);

// Another manufacturer: its products and the configurations of its first product.
void chooseManufacturer(SettingsForm& form, std::size_t position, platform::Prompt& prompt);
// Another product: its configurations.
void chooseProduct(SettingsForm& form, std::size_t position, platform::Prompt& prompt);
// Button 1064 chose a file: it becomes the configuration file at once (Close keeps it) and the
// three lists are filled from it at their first positions.
void chooseConfigFile(SettingsForm& form, Configuration& config, const std::string& path,
                      platform::Prompt& prompt);

// What edits 1071 and 1072 keep of typed text: hexadecimal digits only, letters in upper case,
// at most `length` characters.
std::string filterVersionText(std::string_view text, std::size_t length);
// Decimal digits from the start; no digit gives 0.
std::uint8_t readVersionNumber(std::string_view text);

// Ok: checks the path, applies the form to the settings and reads the chosen configuration.
SettingsConfirm confirmSettingsForm(const SettingsForm& form, Configuration& config,
                                    platform::Prompt& prompt);

} // namespace vexo::app
