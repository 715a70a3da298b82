/*
 * Builds ECF files from a JSON description and prints what such a file holds. addEcfCommands binds
 * the options to an EcfCommands object, and after the parse runEcfCommand picks build, list or
 * show from it. List and show both go through fillLists, which checks the chosen positions against
 * the file and throws Usage for one it does not have. Show reads the configuration with InitConfig
 * first, then walks the raw file once more for the region ids that the loaded tables do not keep.
 */
#include "cli/ecf_commands.h"

#include "cli/commands.h"

#include "app/configuration.h"
#include "app/ecf.h"
#include "app/ecf_description.h"
#include "app/product_profile.h"
#include "database/bits.h"
#include "database/file_source.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace vexo::cli {

namespace {

using nlohmann::ordered_json;
using platform::Icon;

// Carries a position the file does not have from fillLists up to runEcfCommand, which prints it
// and returns kExitUsage.
struct Usage {
    std::string message;
};

// An empty file gives an empty string; no value means it could not be opened or read. Binary mode
// keeps the bytes as stored, which the offsets in e2pRegionIds depend on.
std::optional<std::string> readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

// The ECF image is completed in memory before the output is touched, so a description with an
// error leaves an existing output file as it was.
int build(const EcfCommands& c, platform::Prompt& prompt) {
    const std::optional<std::string> text = readWholeFile(c.description);
    if (!text) {
        prompt.show("Could not read the description \"" + c.description + "\".", Icon::Error);
        return kExitFailed;
    }
    std::vector<std::uint8_t> ecf;
    // One handler serves both steps: the text may fail to parse, or the parsed description may
    // fail to build.
    try {
        ecf = app::buildEcf(app::parseEcfDescriptionText(*text));
    } catch (const app::EcfDescriptionError& e) {
        prompt.show(c.description + ": " + e.what(), Icon::Error);
        return kExitFailed;
    }
    if (!database::replaceFile(c.output, ecf.data(), ecf.size())) {
        prompt.show("Could not write the configuration file \"" + c.output + "\".", Icon::Error);
        return kExitFailed;
    }
    return kExitOk;
}

// The dialog's lists after the user picked the positions: the file opens with everything at
// position 0, choosing a manufacturer refills products and configurations, choosing a product
// refills the configurations.
bool fillLists(const EcfCommands& c, app::ConfigurationLists& lists, platform::Prompt& prompt) {
    // The three flags choose which lists are refilled: manufacturers, products, configurations.
    // Each later call clears the flags of the levels already settled.
    if (!app::AddConfigurationListToComboBox(c.file, lists, true, true, true, prompt))
        return false;
    if (c.manufacturer) {
        // The size is known only now that the list is filled. With two manufacturers 0 and 1 pass
        // and 2 throws; an empty list refuses every position.
        if (*c.manufacturer >= lists.manufacturers.size())
            throw Usage{"the file has no manufacturer at position " +
                        std::to_string(*c.manufacturer)};
        // Set before the refill, because the lists object is the only way the next call learns
        // which manufacturer was chosen.
        lists.manufacturer = *c.manufacturer;
        if (!app::AddConfigurationListToComboBox(c.file, lists, false, true, true, prompt))
            return false;
    }
    // Without --manufacturer the position counts among the products of the manufacturer selected
    // by the first fill.
    if (c.product) {
        if (*c.product >= lists.products.size())
            throw Usage{"the manufacturer has no product at position " +
                        std::to_string(*c.product)};
        lists.product = *c.product;
        if (!app::AddConfigurationListToComboBox(c.file, lists, false, false, true, prompt))
            return false;
    }
    // Nothing depends on the configuration, so selecting it needs no refill.
    if (c.configuration) {
        if (*c.configuration >= lists.configurations.size())
            throw Usage{"the product has no configuration at position " +
                        std::to_string(*c.configuration)};
        lists.configuration = *c.configuration;
    }
    return true;
}

void printList(std::ostream& out, std::string_view title, const std::vector<std::string>& items,
               std::size_t selected) {
    out << title << '\n';
    // The selected line starts with '*' and the others with a space, as in "*0 First" and " 1
    // Second". An empty list prints just its title.
    for (std::size_t i = 0; i < items.size(); ++i)
        out << (i == selected ? '*' : ' ') << i << ' ' << items[i] << '\n';
}

// The list subcommand has no --config option, so the star in the last list stays where filling put
// it.
int list(const EcfCommands& c, std::ostream& out, platform::Prompt& prompt) {
    app::ConfigurationLists lists;
    if (!fillLists(c, lists, prompt))
        return kExitFailed;
    // The labels of the dialog's lists 1040, 1067 and 1033.
    printList(out, "Manufacture Id", lists.manufacturers, lists.manufacturer);
    printList(out, "Product Id", lists.products, lists.product);
    printList(out, "Configuration List", lists.configurations, lists.configuration);
    return kExitOk;
}

// The region ids of the chosen configuration's E2P records, in file order. The reader keeps
// only the sizes, by id, so which ids the configuration has is read from the file here; nothing
// when the walk does not reach the configuration.
std::optional<std::vector<std::uint8_t>> e2pRegionIds(const std::string& path,
                                                      const app::AppSettings& s) {
    // Follows the file's own structure: header, manufacturer, product, configuration, then the
    // blocks behind the configuration. Offsets count from the start of the file.
    const std::optional<std::string> text = readWholeFile(path);
    if (!text)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    const std::uint64_t size = text->size();
    // Offsets read from the file have 32 bits and the sum is made in 64, so it cannot wrap round
    // and pass the test by mistake. Each record is tested before its bytes are read.
    const auto fits = [&](std::uint64_t offset, std::uint64_t n) { return offset + n <= size; };
    if (!fits(0, app::kEcfHeaderSize))
        return std::nullopt;
    const std::uint16_t manufacturers = database::loadU16(bytes + 14);
    std::uint64_t m = app::kEcfHeaderSize;
    // A manufacturer that was not chosen is skipped through the offset of the next one, stored at
    // byte 4 of its record. The count also bounds the loop, so offsets that lead back to an
    // earlier record cannot keep it running.
    for (std::size_t i = 0; i < manufacturers && fits(m, app::kEcfManufacturerSize); ++i) {
        if (i != s.manufacturerIndex) {
            m = database::loadU32(bytes + m + 4);
            continue;
        }
        const std::uint16_t products = database::loadU16(bytes + m + 2);
        // The first product follows its manufacturer's record directly; further ones are reached
        // through the offset at byte 44 of each product.
        std::uint64_t p = m + app::kEcfManufacturerSize;
        for (std::size_t j = 0; j < products && fits(p, app::kEcfProductSize); ++j) {
            if (j != s.productIndex) {
                p = database::loadU32(bytes + p + 44);
                continue;
            }
            // This count is a single byte, unlike the 16-bit counts of manufacturers and products.
            const std::uint8_t configurations = bytes[p + 37];
            std::uint64_t k = p + app::kEcfProductSize;
            for (std::size_t n = 0; n < configurations && fits(k, app::kEcfConfigurationSize);
                 ++n) {
                // Same skipping as above, with the next offset at byte 144 of the configuration.
                if (n != s.configIndex) {
                    k = database::loadU32(bytes + k + 144);
                    continue;
                }
                const std::uint8_t regions = bytes[k + 133];
                const std::uint8_t partitions = bytes[k + 134];
                std::uint64_t block = k + app::kEcfConfigurationSize;
                // The partition block exists only when there are partitions. With three, the
                // regions' block starts one block header, three partition records and the URT
                // parameters after the configuration record; with none, directly after that
                // record.
                if (partitions != 0)
                    block += app::kEcfBlockHeaderSize + partitions * app::kEcfPartitionSize +
                             app::kEcfUrtParamsSize;
                std::vector<std::uint8_t> ids;
                // An empty list is an answer, "no regions", and differs from no value, which makes
                // show fall back to the sizes alone.
                if (regions == 0)
                    return ids;
                block += app::kEcfBlockHeaderSize;
                // Tests the whole table at once, so the loop below can read the first byte of each
                // record, the region's id.
                if (!fits(block, std::uint64_t{regions} * app::kEcfE2pRegionSize))
                    return std::nullopt;
                for (std::size_t r = 0; r < regions; ++r)
                    ids.push_back(bytes[block + r * app::kEcfE2pRegionSize]);
                return ids;
            }
            // The chosen product was reached but not the configuration. Other products cannot hold
            // it, so the search ends here, and likewise one level up for the manufacturer.
            return std::nullopt;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

ordered_json languagesJson(const std::vector<app::LanguageEntry>& table) {
    // Made an array explicitly: an untouched JSON value would print as null for an empty table,
    // not as [].
    ordered_json list = ordered_json::array();
    for (const app::LanguageEntry& e : table)
        list.push_back({{"code", e.code}, {"label", e.label}});
    return list;
}

std::string hexBytes(const std::vector<std::uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // Two digits per byte, high half first: 0x3F gives "3F", so byte n stands at characters 2n and
    // 2n + 1.
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

int show(const EcfCommands& c, std::ostream& out, platform::Prompt& prompt) {
    app::Configuration config;
    config.configFilePath = c.file;
    app::AppSettings& s = config.settings;
    // The casts lose nothing, because the parser accepts only 0 to 255 for these options. An
    // option not given means position 0.
    s.manufacturerIndex = static_cast<std::uint8_t>(c.manufacturer.value_or(0));
    s.productIndex = static_cast<std::uint8_t>(c.product.value_or(0));
    s.configIndex = static_cast<std::uint8_t>(c.configuration.value_or(0));
    if (!app::InitConfig(config, prompt))
        return kExitFailed;
    // InitConfig passes over positions that match nothing without a word; here that would
    // print the defaults as if they had been read.
    EcfCommands chosen = c;
    // With all three positions set, fillLists checks every level and throws Usage for the first
    // that the file lacks. The filled lists themselves are not used.
    chosen.manufacturer = s.manufacturerIndex;
    chosen.product = s.productIndex;
    chosen.configuration = s.configIndex;
    app::ConfigurationLists lists;
    if (!fillLists(chosen, lists, prompt))
        return kExitFailed;

    const app::ConfigTables& t = config.tables;
    ordered_json partitions = ordered_json::array();
    for (const app::PartitionRecord& p : t.partitions)
        partitions.push_back({{"recordName", p.recordName},
                              {"label", p.label},
                              {"compressed", p.compressed},
                              {"imageType", p.imageType},
                              {"targetCode", p.targetCode},
                              {"startAddress", p.startAddress},
                              {"endAddress", p.endAddress},
                              {"extraAddress", p.extraAddress}});
    ordered_json regionSizes = ordered_json::object();
    // Keys are the ids in decimal, in file order because ordered_json keeps the order of
    // insertion. A region whose size is 0 is listed too.
    if (const auto ids = e2pRegionIds(c.file, s)) {
        for (std::uint8_t id : *ids)
            regionSizes[std::to_string(id)] = t.e2pRegionSize[id];
    } else {
        // Without the ids a size of 0 cannot be told from a region that is absent, so only the
        // other sizes are printed, in order of id.
        for (std::size_t id = 0; id < t.e2pRegionSize.size(); ++id)
            if (t.e2pRegionSize[id] != 0)
                regionSizes[std::to_string(id)] = t.e2pRegionSize[id];
    }
    // The verdict goes into the output and does not affect the exit status; only a result of 1
    // counts as valid.
    const int valid = app::validateConfigFile(config, app::productProfile(), prompt);

    const ordered_json result = {
        {"settings",
         {{"manufacturerIndex", s.manufacturerIndex},
          {"productIndex", s.productIndex},
          {"configIndex", s.configIndex},
          {"manufacturerId", s.manufacturerId},
          {"productByte", s.productByte},
          {"productName", s.productName},
          {"configName", s.configName},
          {"configByte128", s.configByte128},
          {"configByte129", s.configByte129},
          {"partitionCount", s.partitionCount},
          {"eepromBlockCount", s.eepromBlockCount}}},
        {"switchFieldLevel", t.switchFieldLevel},
        {"partitions", partitions},
        {"urtParams",
         {{"headerTag", t.urtParams.headerTag},
          {"dataTag", t.urtParams.dataTag},
          {"sectionKb", t.urtParams.sectionKb},
          {"packetSize", t.urtParams.packetSize}}},
        {"e2pRegionSize", regionSizes},
        {"osdLanguages", languagesJson(t.osdLanguages)},
        {"audioLanguages", languagesJson(t.audioLanguages)},
        {"productEntryCount", t.productEntryCount},
        {"productTable", hexBytes(t.productTable)},
        {"validConfigFile", valid == 1},
    };
    // Names are stored byte for byte; one that is not UTF-8 is shown with replacement
    // characters rather than refused.
    out << result.dump(-1, ' ', false, ordered_json::error_handler_t::replace) << '\n';
    return kExitOk;
}

} // namespace

// The group pointer is null until addEcfCommands has run; the answer is then false.
bool EcfCommands::parsed() const {
    return group && group->parsed();
}

void addEcfCommands(CLI::App& app, EcfCommands& c) {
    c.group = app.add_subcommand("ecf", "Build and read ECF configuration files");
    // Makes the parser insist on one of build, list and show, which lets runEcfCommand treat show
    // as the remaining case.
    c.group->require_subcommand(1);

    c.build = c.group->add_subcommand("build", "Write an ECF file from its JSON description");
    c.build->add_option("description", c.description, "The JSON description")->required();
    c.build->add_option("-o,--output", c.output, "The ECF file to write")->required();

    // The upper limit matches the 8-bit indexes that show stores in the settings. Whether the file
    // has such a position is checked later, in fillLists.
    const auto position = CLI::Range(0u, 255u);
    c.list = c.group->add_subcommand(
        "list", "Print the manufacturer, product and configuration lists of the Settings dialog");
    c.list->add_option("file", c.file, "The ECF file")->required();
    c.list->add_option("--manufacturer", c.manufacturer, "Chosen manufacturer (0-based)")
        ->check(position);
    c.list->add_option("--product", c.product, "Chosen product of the manufacturer (0-based)")
        ->check(position);

    c.show = c.group->add_subcommand("show",
                                     "Print as JSON what the program reads from one configuration");
    // Bound to the same members as the options of list; only one of the two subcommands can be
    // parsed in a run.
    c.show->add_option("file", c.file, "The ECF file")->required();
    c.show->add_option("--manufacturer", c.manufacturer, "Chosen manufacturer (0-based)")
        ->check(position);
    c.show->add_option("--product", c.product, "Chosen product of the manufacturer (0-based)")
        ->check(position);
    c.show->add_option("--config", c.configuration, "Chosen configuration of the product (0-based)")
        ->check(position);
}

int runEcfCommand(const EcfCommands& c, std::ostream& out, std::ostream& err,
                  platform::Prompt& prompt) {
    // Usage must be caught here: the type is local to these commands, so the handler of the same
    // name in runVexo would not match it.
    try {
        if (c.build->parsed())
            return build(c, prompt);
        if (c.list->parsed())
            return list(c, out, prompt);
        return show(c, out, prompt);
    } catch (const Usage& usage) {
        err << "vexo ecf: " << usage.message << '\n';
        return kExitUsage;
    }
}

} // namespace vexo::cli
