#pragma once
// Layout of SDB BIN files: a container of SDB images and one UBI block, or one bare SDB image.

#include <cstddef>
#include <cstdint>

namespace vexo::database::binfmt {

inline constexpr std::uint8_t kMagic0 = 0x4B; // 'K'
inline constexpr std::uint8_t kMagic1 = 0x76; // 'v'
inline constexpr std::uint8_t kContainerMarker = 0x10;

inline constexpr std::size_t kContainerHeaderSize = 24;
inline constexpr std::size_t kDirectoryEntrySize = 28;
inline constexpr std::size_t kImageHeaderSize = 24;
inline constexpr std::size_t kBlockHeaderSize = 16;

// Container header offsets.
inline constexpr std::size_t kHdrVersionMajor = 2;
inline constexpr std::size_t kHdrVersionMinor = 3;
inline constexpr std::size_t kHdrMarker = 4;
inline constexpr std::size_t kHdrFileVersion = 5;
inline constexpr std::size_t kHdrInitials = 8;
inline constexpr std::size_t kHdrCompressed = 11;
inline constexpr std::size_t kHdrPayloadSize = 12;
inline constexpr std::size_t kHdrStoredSize = 16;
inline constexpr std::size_t kHdrSdbCount = 20;
inline constexpr std::size_t kHdrUbiCount = 22;

// Directory entry offsets.
inline constexpr std::size_t kEntryName = 0;
inline constexpr std::size_t kEntryNameSize = 7;
inline constexpr std::size_t kEntryCompressed = 7;
inline constexpr std::size_t kEntryImageSize = 8;
inline constexpr std::size_t kEntryStoredSize = 12;
inline constexpr std::size_t kEntryOffset = 16;
inline constexpr std::size_t kEntryLnbCount = 20;
inline constexpr std::size_t kEntrySatelliteCount = 22;
inline constexpr std::size_t kEntryCarrierCount = 24;
inline constexpr std::size_t kEntryServiceCount = 26;

// Image header offsets.
inline constexpr std::size_t kImgFormatVersion = 6;
inline constexpr std::size_t kImgInitials = 16;
inline constexpr std::size_t kImgVersionMajor = 20;
inline constexpr std::size_t kImgVersionMinor = 21;
inline constexpr std::uint16_t kFormatWithFavourites = 6;
inline constexpr std::uint16_t kFormatWithoutFavourites = 5;

// Block header offsets.
inline constexpr std::size_t kBlockName = 0;
inline constexpr std::size_t kBlockNameSize = 8;
inline constexpr std::size_t kBlockRecordSize = 8;
inline constexpr std::size_t kBlockCount = 12;

inline constexpr const char* kUbiEntryName = "UBIblk";
inline constexpr const char* kUbiBlockName = "UserBox";
inline constexpr const char* kFavouriteBlockName = "FGLblk";

// The largest image any legal SDB makes (16-bit counts throughout), rounded up. Sizes declared
// above these cannot come from a real file and are not allocated.
inline constexpr std::uint64_t kMaxImageBytes = 8u << 20;
inline constexpr std::uint64_t kMaxUbiBlockBytes = 4u << 20;
inline constexpr std::uint64_t kMaxPayloadBytes = 33 * kMaxImageBytes + kMaxUbiBlockBytes;
// deflate cannot pack more than about 1032 bytes into one.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;

} // namespace vexo::database::binfmt
