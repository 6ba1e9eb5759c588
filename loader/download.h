// Writes a flash image into the module through its bootloader: enter,
// identify, check the firmware version, erase the used sectors, program the
// non-blank blocks, verify, restart.
#pragma once

#include <string>

#include "loader/hex_reader.h"
#include "loader/loader_link.h"
#include "loader/loader_settings.h"
#include "loader/port_lookup.h"

namespace quarlet {

struct DownloadSettings {
  LoaderTimings timings;
  std::string sysfsRoot = kSysfsRoot;
};

// Opens the port of the port text and downloads; 0 or exit code 10-18
// (already reported). The port is closed on every way out.
int DownloadUserProgram(const std::string& portText, const FlashImage& image,
                        const DownloadSettings& settings = {});

// The download over a link that is already open (everything after OpenLink).
int DownloadOverLink(LoaderLink& link, const FlashImage& image, const LoaderTimings& timings);

// Where the firmware keeps its version, and where the image holds the
// version that the program was built for.
inline constexpr uint32_t kFirmwareVersionAddress = 0x1FFF0;
inline constexpr uint32_t kProgramVersionAddress = 0x2FFF0;
inline constexpr uint32_t kUserProgramStart = 0x20000;

}  // namespace quarlet
