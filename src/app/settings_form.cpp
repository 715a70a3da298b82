/*
 * Backs the settings dialog with a plain form structure. openSettingsForm copies the current
 * settings into choices and positions, the choose functions refill the configuration lists after a
 * change, and confirmSettingsForm checks the file, writes the form back and runs InitConfig. The
 * lists are refilled along the positions already in form.lists, so a position has to be set before
 * AddConfigurationListToComboBox is called. Port and version edits stay in the form until
 * confirmation, whereas chooseConfigFile changes the configuration's path at once.
 */
#include "app/settings_form.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <type_traits>

namespace vexo::app {

namespace {

template <typename Table> std::vector<std::string> texts(const Table& table, std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count && i < table.size(); ++i) {
        // Only the branch that fits the element type is compiled, as numbers and text cannot go
        // through the same conversion.
        if constexpr (std::is_arithmetic_v<typename Table::value_type>)
            out.push_back(std::to_string(table[i]));
        else
            out.emplace_back(table[i]);
    }
    return out;
}

std::size_t clampTo(std::size_t index, const std::vector<std::string>& choices) {
    return index < choices.size() ? index : 0;
}

} // namespace

SettingsForm openSettingsForm(const Configuration& config, ActiveChild active, bool uploadConnected,
                              platform::Prompt& prompt) {
    const AppSettings& s = config.settings;
    SettingsForm form;
    form.configPath = config.configFilePath;
    form.filled = AddConfigurationListToComboBox(config.configFilePath, form.lists, true, true,
                                                 true, prompt) == 1;
    if (form.filled) {
        form.portChoices = texts(link::kPortNames, link::kPortNames.size());
        form.portText = s.port.portName;
        form.baudChoices = texts(link::kBaudRates, link::kDialogBaudRates);
        form.parityChoices = texts(link::kParityNames, link::kParityNames.size());
        form.dataBitsChoices = texts(link::kDataBits, link::kDataBits.size());
        form.stopBitsChoices = texts(link::kStopBitsNames, link::kStopBitsNames.size());
        // The stored index may lie beyond the choices, as the baud list is cut at
        // kDialogBaudRates; the first choice is then shown, and confirming would store it.
        form.baud = clampTo(s.port.baudIndex, form.baudChoices);
        form.parity = clampTo(s.port.parityIndex, form.parityChoices);
        form.dataBits = clampTo(s.port.dataBitsIndex, form.dataBitsChoices);
        form.stopBits = clampTo(s.port.stopBitsIndex, form.stopBitsChoices);
        form.swMajor = std::to_string(s.swMajor);
        form.swMinor = std::to_string(s.swMinor);
        form.pidChoices = {"Decimal", "Hex"};
        form.pidHex = s.pidHex ? 1 : 0;

        // Show the chosen configuration with the products and configurations it belongs to:
        // the lists are filled along the chosen positions, not those of the first entries.
        if (s.manufacturerIndex != 0 && s.manufacturerIndex < form.lists.manufacturers.size())
            chooseManufacturer(form, s.manufacturerIndex, prompt);
        // Checked only now because choosing the manufacturer refills the product list; in the same
        // way the configuration position is checked after the product.
        if (s.productIndex != 0 && s.productIndex < form.lists.products.size())
            chooseProduct(form, s.productIndex, prompt);
        if (s.configIndex < form.lists.configurations.size())
            form.lists.configuration = s.configIndex;
    }

    form.configControlsEnabled = active != ActiveChild::Database;
    form.pidListEnabled = active != ActiveChild::Upload;
    form.portControlsEnabled = !(active == ActiveChild::Upload && uploadConnected);
    return form;
}

void chooseManufacturer(SettingsForm& form, std::size_t position, platform::Prompt& prompt) {
    form.lists.manufacturer = position;
    AddConfigurationListToComboBox(form.configPath, form.lists, false, true, true, prompt);
}

void chooseProduct(SettingsForm& form, std::size_t position, platform::Prompt& prompt) {
    form.lists.product = position;
    AddConfigurationListToComboBox(form.configPath, form.lists, false, false, true, prompt);
}

void chooseConfigFile(SettingsForm& form, Configuration& config, const std::string& path,
                      platform::Prompt& prompt) {
    // Emptying the lists first drops the positions of the old file, which mean nothing in the new
    // one.
    form.lists = {};
    config.configFilePath = path;
    form.configPath = path;
    AddConfigurationListToComboBox(path, form.lists, true, true, true, prompt);
}

// With length 3, "1a-g2" becomes "1A2": dropped characters do not count towards the length.
std::string filterVersionText(std::string_view text, std::size_t length) {
    std::string out;
    for (char c : text) {
        if (out.size() == length)
            break;
        // The cast matters: a plain char may be negative, which isxdigit and toupper must not be
        // given.
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

// "12A" gives 12, an empty text 0 and "300" the ceiling of 255, the largest value the byte holds.
std::uint8_t readVersionNumber(std::string_view text) {
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return static_cast<std::uint8_t>(std::min(value, 255u));
}

SettingsConfirm confirmSettingsForm(const SettingsForm& form, Configuration& config,
                                    platform::Prompt& prompt) {
    AppSettings& s = config.settings;
    // Taken before pidHex is overwritten, so the result can tell the caller whether it changed.
    const std::uint8_t pidHexBefore = s.pidHex;

    std::error_code ec;
    const std::filesystem::path path(form.configPath);
    if (form.configPath.empty() || !std::filesystem::is_regular_file(path, ec)) {
        prompt.show("Configuration file does not exist or invalid path.", platform::Icon::Error);
        return {false, SettingsField::ConfigPath, false, false};
    }
    // On failure file_size returns a huge value, not 0, so ec has to be tested too. Up to here
    // config is untouched, and a refused form leaves the settings as they were.
    if (std::filesystem::file_size(path, ec) == 0 || ec) {
        prompt.show("Configuration file does not contains any information.", platform::Icon::Error);
        return {false, SettingsField::ConfigPath, false, false};
    }
    config.parserFilePath = form.configPath;

    s.port.portName = form.portText.substr(0, link::kPortNameLength);
    s.swMajor = readVersionNumber(form.swMajor);
    s.swMinor = readVersionNumber(form.swMinor);
    s.port.baudIndex = static_cast<std::uint8_t>(form.baud);
    s.port.dataBitsIndex = static_cast<std::uint8_t>(form.dataBits);
    s.port.parityIndex = static_cast<std::uint8_t>(form.parity);
    s.port.stopBitsIndex = static_cast<std::uint8_t>(form.stopBits);
    s.pidHex = form.pidHex ? 1 : 0;
    s.sdbFormatMultiple = 1;
    s.manufacturerIndex = static_cast<std::uint8_t>(form.lists.manufacturer);
    s.productIndex = static_cast<std::uint8_t>(form.lists.product);
    s.configIndex = static_cast<std::uint8_t>(form.lists.configuration);
    // The counts of the previous choice are cleared before InitConfig runs on the new one.
    s.partitionCount = 0;
    s.eepromBlockCount = 0;
    // A failure here is only reported: the form's values are already in config, and the result is
    // the same as on success.
    if (!InitConfig(config, prompt))
        prompt.show("Invalid configuration selection.", platform::Icon::Information);

    return {true, SettingsField::None, s.pidHex != pidHexBefore, true};
}

} // namespace vexo::app
