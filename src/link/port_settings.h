#pragma once
// The serial line settings of the receiver link as the user picks them: a port name and four
// indices into the tables below. The serial port library maps them to the line state.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::link {

struct PortSettings {
    std::string portName = "COM1";  // at most 5 characters
    std::uint8_t baudIndex = 12;    // 115200 bit/s
    std::uint8_t parityIndex = 0;   // "None"
    std::uint8_t dataBitsIndex = 4; // 8 bits
    std::uint8_t stopBitsIndex = 0; // "1"
};

inline constexpr std::size_t kPortNameLength = 5;

inline constexpr std::array<std::uint32_t, 15> kBaudRates = {110,   300,   600,    1200,   2400,
                                                             4800,  9600,  14400,  19200,  38400,
                                                             56000, 57600, 115200, 128000, 256000};
// The Settings dialog offers the first 13 rates; the line accepts all 15.
inline constexpr std::size_t kDialogBaudRates = 13;
inline constexpr std::array<std::string_view, 5> kParityNames = {"None", "Even", "Odd", "Mark",
                                                                 "Space"};
inline constexpr std::array<std::uint8_t, 5> kDataBits = {4, 5, 6, 7, 8};
inline constexpr std::array<std::string_view, 3> kStopBitsNames = {"1", "1.5", "2"};
inline constexpr std::array<std::string_view, 4> kPortNames = {"COM1", "COM2", "COM3", "COM4"};

} // namespace vexo::link
