/*
 * Fills an object with the version numbers and strings that ReadVersionRecord finds in a program
 * or library. Reading by path and reading for the running program both go through Create or clear
 * the object, so nothing of an earlier file outlives a failed read. The four 16-bit parts of a
 * version are packed in pairs into two 32-bit words, which FormatVersion takes apart again.
 */
#include "ide/core/file_version_info.h"

#include <unistd.h>

#include <climits>
#include <optional>

#include "platform/version_record.h"

namespace obrenta {

namespace {
// The part is widened before the shift, which in plain int could overflow from 0x8000 up. {1, 2,
// 3, 4} gives 0x00010002 here and 0x00030004 from Low.
uint32_t High(const std::array<uint16_t, 4>& v) { return (uint32_t{v[0]} << 16) | v[1]; }
uint32_t Low(const std::array<uint16_t, 4>& v) { return (uint32_t{v[2]} << 16) | v[3]; }
}  // namespace

const std::array<const char*, CFileVersionInfo::kStringCount> CFileVersionInfo::kStringNames = {
    "CompanyName",    "FileDescription",  "FileVersion",  "InternalName",
    "LegalCopyright", "OriginalFileName", "ProductName",  "ProductVersion",
    "Comments",       "LegalTrademarks",  "PrivateBuild", "SpecialBuild"};

void CFileVersionInfo::Reset() {
  m_fixed = FixedInfo();
  for (std::string& text : m_strings) text.clear();
}

bool CFileVersionInfo::Create(const std::string& path) {
  Reset();
  std::optional<pelmora::VersionRecord> record = pelmora::ReadVersionRecord(path);
  if (!record) return false;
  m_fixed.fileVersionMS = High(record->fileVersion);
  m_fixed.fileVersionLS = Low(record->fileVersion);
  m_fixed.productVersionMS = High(record->productVersion);
  m_fixed.productVersionLS = Low(record->productVersion);
  for (size_t i = 0; i < kStringCount; ++i) {
    // A string the record lacks stays empty, as Reset left it.
    auto text = record->strings.find(kStringNames[i]);
    if (text != record->strings.end()) m_strings[i] = text->second;
  }
  return true;
}

bool CFileVersionInfo::CreateForModule() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) {
    Reset();
    return false;
  }
  // readlink writes no closing zero, so the length goes along with the text.
  return Create(std::string(path, static_cast<size_t>(n)));
}

std::string FormatVersion(uint32_t versionMS, uint32_t versionLS) {
  return std::to_string(versionMS >> 16) + "." + std::to_string(versionMS & 0xFFFF) + "." +
         std::to_string(versionLS >> 16) + " (" + std::to_string(versionLS & 0xFFFF) + ")";
}

std::string CFileVersionInfo::FormatFileVersion() const {
  return FormatVersion(m_fixed.fileVersionMS, m_fixed.fileVersionLS);
}

}  // namespace obrenta
