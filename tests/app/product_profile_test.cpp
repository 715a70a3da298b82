// The product profile fixes the project, the version and the database limits of this build.

#include "app/product_profile.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo::app {
namespace {

TEST(ProductProfileTest, ValuesOfThisBuild) {
    const ProductProfile& p = productProfile();
    EXPECT_EQ(p.projectId, "VXS1");
    EXPECT_EQ(p.versionMajor, 1);
    EXPECT_EQ(p.versionMinor, 0);
    EXPECT_EQ(p.versionBuild, 0);
    EXPECT_EQ(p.maxSdbs, 32);
    EXPECT_EQ(p.maxUbis, 16);
    EXPECT_FALSE(p.configRequired);
    EXPECT_FALSE(p.showSkew);
}

TEST(ProductProfileTest, FitsItsFields) {
    const ProductProfile& p = productProfile();
    // The project id lives in 8 bytes with its NUL; at most 32 SDB slots exist.
    EXPECT_LE(p.projectId.size(), 7u);
    EXPECT_EQ(p.projectId.find('\0'), std::string_view::npos);
    EXPECT_LE(p.maxSdbs, 32);
    EXPECT_GT(p.maxSdbs, 0);
    EXPECT_GT(p.maxUbis, 0);
}

TEST(ProductProfileTest, OneProfilePerRun) {
    EXPECT_EQ(&productProfile(), &productProfile());
}

TEST(AppTitleTest, NameAndVersion) {
    EXPECT_EQ(appTitle(), "Vexo Editor 1.0.0");
    EXPECT_EQ(kAppName, "Vexo Editor");
}

TEST(AppTitleTest, TakesEachVersionNumberFromTheProfile) {
    struct Case {
        std::uint8_t major, minor, build;
        const char* title;
    };
    const Case cases[] = {
        {2, 5, 13, "Vexo Editor 2.5.13"},
        {0, 0, 0, "Vexo Editor 0.0.0"},
        {255, 10, 7, "Vexo Editor 255.10.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ProductProfile p = productProfile();
        p.versionMajor = c.major;
        p.versionMinor = c.minor;
        p.versionBuild = c.build;
        EXPECT_EQ(appTitle(p), c.title);
    }
}

} // namespace
} // namespace vexo::app
