// The version record that every program and library of the toolkit carries:
// an ELF note of owner "Pelmora", type 1, written at build time (see
// cmake/version_record.c.in). It is read from the file, never by running it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

struct VersionRecord {
  // major, minor, build, revision
  std::array<uint16_t, 4> fileVersion{};
  std::array<uint16_t, 4> productVersion{};
  // "CompanyName", "FileDescription", "ProductName" and the like.
  std::map<std::string, std::string> strings;
};

// The record of an ELF file's bytes; none when the bytes are no ELF file of
// this machine's byte order, carry no record or a damaged one.
std::optional<VersionRecord> ParseVersionRecord(std::string_view elf);

// The record of the file at path; none when it cannot be read or has none.
std::optional<VersionRecord> ReadVersionRecord(const std::string& path);

}  // namespace pelmora
