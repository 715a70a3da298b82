/*
 * Converts records between memory and their file bytes at fixed offsets. Each load() has a store()
 * that mirrors its offsets, so a layout change has to touch both. The in-memory links and member
 * lists are not touched here.
 */
#include "database/records.h"

#include <algorithm>

namespace vexo::database {

std::string fieldText(const char* field, std::size_t size) {
    const char* end = std::find(field, field + size, '\0');
    return std::string(field, end);
}

void setFieldText(char* field, std::size_t size, std::string_view text) {
    if (size == 0)
        return;
    const std::size_t n = std::min(text.size(), size - 1);
    // Clearing the whole field first supplies the NUL and wipes remains of a longer name. The text
    // must therefore not be a view of this same field.
    std::fill(field, field + size, '\0');
    std::copy_n(text.data(), n, field);
}

void LnbRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
}
void LnbRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
}

void SatelliteRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
    // Two words take 8 bytes and the name 20, which makes the 28 of kFileSize.
    loadChars(nameField, p + 8);
}
void SatelliteRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
    storeChars(nameField, p + 8);
}

void CarrierRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
    loadChars(nameField, p + 12);
    frequency = loadU32(p + 32);
}
void CarrierRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
    storeChars(nameField, p + 12);
    storeU32(p + 32, frequency);
}

void ServiceRecord::load(const std::uint8_t* p) {
    loadWords(w, p);
    loadChars(nameField, p + 12);
}
void ServiceRecord::store(std::uint8_t* p) const {
    storeWords(w, p);
    storeChars(nameField, p + 12);
}

void FavouriteGroup::load(const std::uint8_t* p) {
    // This brings in the member counts of the file but not the members; the lists have to be
    // filled separately for the two to agree.
    loadWords(w, p);
    loadChars(tvNameField, p + 4);
    loadChars(radioNameField, p + 24);
}
void FavouriteGroup::store(std::uint8_t* p) const {
    storeWords(w, p);
    storeChars(tvNameField, p + 4);
    storeChars(radioNameField, p + 24);
}

void UserBoxInfo::load(const std::uint8_t* p, std::size_t recordSize) {
    loadWords(w, p);
    loadChars(osdLanguage, p + 4);
    for (std::size_t i = 0; i < audioLanguages.size(); ++i)
        loadChars(audioLanguages[i], p + 8 + 4 * i);
    // The size check keeps a 24-byte record from being read past its end.
    parentalCode = recordSize >= kFileSize ? loadU32(p + 24) : 0;
}
void UserBoxInfo::store(std::uint8_t* p) const {
    storeWords(w, p);
    storeChars(osdLanguage, p + 4);
    for (std::size_t i = 0; i < audioLanguages.size(); ++i)
        storeChars(audioLanguages[i], p + 8 + 4 * i);
    // Written whatever form was loaded, so the destination needs room for 28 bytes.
    storeU32(p + 24, parentalCode);
}

} // namespace vexo::database
