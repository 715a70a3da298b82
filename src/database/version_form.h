#pragma once
// The "StaticDatabase Version" dialog (108), shown before every save: the SDB version and the
// user's initials written into the file. The dialog binds its three edits to this form.

#include "database/database.h"
#include "platform/prompt.h"

#include <string>
#include <string_view>

namespace vexo::database {

inline constexpr std::size_t kVersionFieldLength = 3; // each edit takes three characters

struct VersionForm {
    std::string major;    // edit 1038 "SDB Major version"
    std::string minor;    // edit 1039 "SDB Minor version"
    std::string initials; // edit 1041 "User initial"
};

enum class VersionField { None, Major, Minor, Initials };

struct VersionConfirm {
    bool closes;        // the dialog ends with success
    VersionField focus; // the field that gets the focus back when it does not
};

VersionForm loadVersionForm(const Database& db);
// What an edit keeps of typed text: its first three characters.
std::string limitVersionField(std::string_view text);
// Ok: checks the fields in order and stores each one that passes at once, as the dialog always
// did; the first one that fails is told to the user and keeps the dialog open.
VersionConfirm confirmVersionForm(const VersionForm& form, Database& db, platform::Prompt& prompt);

} // namespace vexo::database
