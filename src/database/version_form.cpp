/*
 * Moves the version numbers and user initials between a Database and the text form that edits
 * them. Loading turns stored values into text, with defaults for a zero major version and for
 * empty initials. Confirming parses the text back and returns either success or the field to focus
 * again.
 */
#include "database/version_form.h"

#include <cctype>

namespace vexo::database {

namespace {

// Decimal digits from the start of the text; text that is not a number counts as 0.
unsigned readNumber(std::string_view text) {
    // Stopping above 100000 keeps a long digit string from wrapping round to a small number that
    // would pass the 255 limit; "12a" gives 12.
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 100000)
            break;
    }
    return value;
}

} // namespace

VersionForm loadVersionForm(const Database& db) {
    VersionForm form;
    form.major = db.sdbVersionMajor == 0 ? "1" : std::to_string(db.sdbVersionMajor);
    form.minor = std::to_string(db.sdbVersionMinor);
    const std::string initials = fieldText(db.userInitials.data(), db.userInitials.size());
    form.initials = initials.empty() ? std::string(kDefaultUserInitials) : initials;
    return form;
}

std::string limitVersionField(std::string_view text) {
    return std::string(text.substr(0, kVersionFieldLength));
}

VersionConfirm confirmVersionForm(const VersionForm& form, Database& db, platform::Prompt& prompt) {
    auto refuse = [&](std::string_view message, VersionField field) {
        prompt.show(message, platform::Icon::Error);
        return VersionConfirm{false, field};
    };
    // Emptiness is tested before parsing because readNumber turns empty text into 0, which the
    // range check would accept.
    if (form.major.empty())
        return refuse("Major Version should be entered", VersionField::Major);
    const unsigned major = readNumber(form.major);
    if (major > 255)
        return refuse("Major Version should be less than 256", VersionField::Major);
    db.sdbVersionMajor = static_cast<std::uint8_t>(major);

    if (form.minor.empty())
        return refuse("Minor Version should be entered", VersionField::Minor);
    const unsigned minor = readNumber(form.minor);
    if (minor > 255)
        return refuse("Minor Version should be less than 256", VersionField::Minor);
    db.sdbVersionMinor = static_cast<std::uint8_t>(minor);

    if (form.initials.empty())
        return refuse("User Initial should be entered", VersionField::Initials);
    // Cut again here, so the stored initials keep to three characters even if the form holds more:
    // "ABCD" becomes "ABC".
    const std::string initials = limitVersionField(form.initials);
    setFieldText(db.userInitials.data(), db.userInitials.size(), initials);
    return {true, VersionField::None};
}

} // namespace vexo::database
