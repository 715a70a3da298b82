// The "StaticDatabase Version" form: what it opens with, what Ok takes and refuses.

#include "database/version_form.h"
#include "support/recording_prompt.h"

#include <gtest/gtest.h>

namespace vexo::database {
namespace {

// Exercises both directions between a Database's version fields and the text of a VersionForm.
// loadVersionForm turns the stored numbers and initials into text; confirmVersionForm checks such
// text, stores it and says whether the dialog may close. Refusals land in a RecordingPrompt, so no
// dialog has to be shown. The tests build their own Database, whose starting values 1, 0 and ABC
// are also what untouched fields are compared with.
TEST(VersionForm, OpensWithTheCurrentValues) {
    Database db(32, 16);
    VersionForm form = loadVersionForm(db);
    EXPECT_EQ(form.major, "1");
    EXPECT_EQ(form.minor, "0");
    EXPECT_EQ(form.initials, "ABC");

    db.sdbVersionMajor = 0; // shown as 1
    db.sdbVersionMinor = 42;
    db.userInitials = {}; // empty: the default initials
    form = loadVersionForm(db);
    EXPECT_EQ(form.major, "1");
    EXPECT_EQ(form.minor, "42");
    EXPECT_EQ(form.initials, "ABC");
}

// A refusal does not undo the fields stored before it: "7" with "999" leaves major 7 and minor 0.
TEST(VersionForm, OkChecksTheFieldsInOrderAndStoresWhatPassedSoFar) {
    struct Case {
        const char *major, *minor, *initials;
        const char* message; // nothing: the dialog closes
        VersionField focus;
        int storedMajor, storedMinor;
        const char* storedInitials;
    };
    const Case cases[] = {
        {"", "5", "XYZ", "Major Version should be entered", VersionField::Major, 1, 0, "ABC"},
        {"256", "5", "XYZ", "Major Version should be less than 256", VersionField::Major, 1, 0,
         "ABC"},
        {"7", "", "XYZ", "Minor Version should be entered", VersionField::Minor, 7, 0, "ABC"},
        {"7", "999", "XYZ", "Minor Version should be less than 256", VersionField::Minor, 7, 0,
         "ABC"},
        {"7", "8", "", "User Initial should be entered", VersionField::Initials, 7, 8, "ABC"},
        {"255", "255", "JKLMN", nullptr, VersionField::None, 255, 255, "JKL"},
        {"abc", "1x", "Q", nullptr, VersionField::None, 0, 1, "Q"}, // not a number: 0
        {"012", "0", "AB", nullptr, VersionField::None, 12, 0, "AB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.major) + "/" + c.minor + "/" + c.initials);
        // A fresh Database for each row, since values stored by one row would otherwise show up as
        // the untouched values of the next.
        Database db(32, 16);
        testsupport::RecordingPrompt prompt;
        const VersionConfirm result =
            confirmVersionForm(VersionForm{c.major, c.minor, c.initials}, db, prompt);
        EXPECT_EQ(result.closes, c.message == nullptr);
        EXPECT_EQ(result.focus, c.focus);
        if (c.message) {
            ASSERT_EQ(prompt.messages.size(), 1u);
            EXPECT_EQ(prompt.messages[0].text, c.message);
            EXPECT_EQ(prompt.messages[0].icon, platform::Icon::Error);
        } else {
            EXPECT_TRUE(prompt.messages.empty());
        }
        EXPECT_EQ(db.sdbVersionMajor, c.storedMajor);
        EXPECT_EQ(db.sdbVersionMinor, c.storedMinor);
        EXPECT_EQ(fieldText(db.userInitials.data(), db.userInitials.size()), c.storedInitials);
    }
}

// Three characters still let 256 to 999 through, so the range check on Ok is needed as well.
TEST(VersionForm, EditsKeepThreeCharacters) {
    EXPECT_EQ(limitVersionField("12345"), "123");
    EXPECT_EQ(limitVersionField("ab"), "ab");
    EXPECT_EQ(limitVersionField(""), "");
}

} // namespace
} // namespace vexo::database
