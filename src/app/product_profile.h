#pragma once
// The receiver project this build serves. It fixes the title, the registry key path and the
// database limits for the whole run.

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::app {

struct ProductProfile {
    std::string_view projectId; // at most 7 characters
    std::uint8_t versionMajor;
    std::uint8_t versionMinor;
    std::uint8_t versionBuild;
    std::uint8_t maxSdbs; // at most 32
    std::uint8_t maxUbis;
    bool configRequired;
    bool showSkew;
};

// The one profile of this program.
const ProductProfile& productProfile();

// The program's name; the caption until the frame first takes its size.
inline constexpr std::string_view kAppName = "Vexo Editor";

// The caption of the frame and of every message box: "Vexo Editor 1.0.0".
std::string appTitle(const ProductProfile& profile = productProfile());

} // namespace vexo::app
