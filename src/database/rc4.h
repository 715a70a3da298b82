#pragma once
// RC4 stream cipher. The receiver's tools keep small settings files under RC4, so we need it to
// read and write them in the same form.

#include <cstdint>
#include <span>
#include <string_view>

namespace vexo::database {

// Encrypts or decrypts `data` in place (RC4 is its own inverse). Every call starts from the
// beginning of the key stream of `key`. RC4 is not defined for an empty key; an empty key
// leaves the data as it is.
void rc4Crypt(std::span<std::uint8_t> data, std::string_view key);

} // namespace vexo::database
