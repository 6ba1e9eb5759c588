// Placing object modules in flash for mkexe.exe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resbuilder/sonaveth/flash_space.h"
#include "resbuilder/sonaveth/mco_module.h"

namespace sonaveth {

struct Range {
  uint32_t start = 0, end = 0;  // [start, end)
};

struct PlacedSegment {
  std::string name, segmentClass, module;
  uint32_t start = 0, size = 0;
};

struct PlacedSymbol {
  std::string name, module;
  uint32_t address = 0;
};

struct Placement {
  std::vector<PlacedSegment> segments;
  std::vector<PlacedSymbol> symbols;
};

// Places the modules' segments: absolute ones at their address, relocatable
// ones one after the other from the lowest free address, outside the `excluded`
// ranges and the `busy` ones (bytes placed already). Fills each slot with the
// address of its public symbol and puts the bytes into `flash`. False with a
// message on an overlap, an excluded address, a symbol defined twice or never,
// or when the flash is full.
bool PlaceModules(const std::vector<McoModule>& modules, const std::vector<Range>& excluded,
                  const std::vector<Range>& busy, FlashSpace& flash, Placement& placement,
                  std::string& error);

// The map file's text: one line per segment and per public symbol.
std::string MapText(const Placement& placement);

}  // namespace sonaveth
