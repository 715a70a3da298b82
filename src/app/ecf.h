#pragma once
// Reading ECF configuration files: the manufacturers, their products and each product's
// configurations, and the data blocks of the chosen configuration.

#include "app/configuration.h"
#include "app/product_profile.h"
#include "platform/prompt.h"

#include <string>
#include <vector>

namespace vexo::app {

// Reads the manufacturer, product and configuration chosen in `config.settings` from
// `config.configFilePath` into the settings and tables. 1 read, 0 after telling the user why not.
int InitConfig(Configuration& config, platform::Prompt& prompt);

// 1 when the file can serve the program: some configuration of the chosen product has a
// partition record, an E2P region record and, when the profile requires it, the extra block.
int validateConfigFile(const Configuration& config, const ProductProfile& profile,
                       platform::Prompt& prompt);

// The three selection lists of the Settings dialog. A list that is refilled starts empty at
// position 0; one that is not keeps its entries and its position.
struct ConfigurationLists {
    std::vector<std::string> manufacturers; // ids in upper-case hexadecimal, no leading zeros
    std::vector<std::string> products;
    std::vector<std::string> configurations;
    std::size_t manufacturer = 0; // selected positions
    std::size_t product = 0;
    std::size_t configuration = 0;
};

int AddConfigurationListToComboBox(const std::string& configFilePath, ConfigurationLists& lists,
                                   bool refillManufacturers, bool refillProducts,
                                   bool refillConfigurations, platform::Prompt& prompt);

// setDefaultSettings: the defaults of the settings, then the configuration of the file;
// "Cannot read Configuration details." when it cannot be read. 1 when it was read.
int setDefaultSettings(Configuration& config, platform::Prompt& prompt);

} // namespace vexo::app
