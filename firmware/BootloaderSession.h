#pragma once

namespace qh {

// The tool's side of the serial bootloader (not built yet).
class BootloaderSession {};

} // namespace qh
