#pragma once
#include <array>
#include <cstdint>

namespace qh {

// Room for the largest controller's flash (STR91x: 512 KiB main flash) and more.
inline constexpr uint32_t FlashImageCapacity = 1u << 20;

// The flash, indexed by flash address, and the program's size (its highest end
// address): written by the file reader, read by the bootloader operations.
struct FirmwareImage {
    std::array<uint8_t, FlashImageCapacity> flash{};
    uint32_t size = 0;
};

// The program-wide image.
FirmwareImage& TheFirmwareImage();

} // namespace qh
