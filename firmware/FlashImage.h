#pragma once
#include <array>
#include <cstdint>

namespace qh {

// Room for the largest controller's flash (STR91x: 512 KiB main flash) and more.
inline constexpr uint32_t FlashImageCapacity = 1u << 20;

// FlashImage, indexed by flash address, and FlashSize: written by the file reader,
// read by the bootloader operations.
struct FirmwareImage {
    std::array<uint8_t, FlashImageCapacity> FlashImage{};
    uint32_t FlashSize = 0;
};

// The program-wide image.
FirmwareImage& TheFirmwareImage();

} // namespace qh
