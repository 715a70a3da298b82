/*
 * Holds the one compile-time product profile and builds the program's caption from its version
 * numbers.
 */
#include "app/product_profile.h"

namespace vexo::app {

const ProductProfile& productProfile() {
    static constexpr ProductProfile profile{
        .projectId = "VXS1",
        .versionMajor = 1,
        .versionMinor = 0,
        .versionBuild = 0,
        .maxSdbs = 32,
        .maxUbis = 16,
        .configRequired = false,
        .showSkew = false,
    };
    return profile;
}

std::string appTitle(const ProductProfile& profile) {
    // std::to_string turns each byte into digits; appended directly, it would become a raw
    // character.
    return std::string(kAppName) + ' ' + std::to_string(profile.versionMajor) + '.' +
           std::to_string(profile.versionMinor) + '.' + std::to_string(profile.versionBuild);
}

} // namespace vexo::app
