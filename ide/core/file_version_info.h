// A file's version information: the fixed record and the twelve strings,
// taken from the version record the toolkit writes into its programs and
// libraries (platform/version_record.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace obrenta {

class CFileVersionInfo {
 public:
  enum StringIndex {
    kCompanyName,
    kFileDescription,
    kFileVersion,
    kInternalName,
    kLegalCopyright,
    kOriginalFileName,
    kProductName,
    kProductVersion,
    kComments,
    kLegalTrademarks,
    kPrivateBuild,
    kSpecialBuild,
    kStringCount
  };
  // The names of the strings, in the order of StringIndex.
  static const std::array<const char*, kStringCount> kStringNames;

  struct FixedInfo {
    uint32_t fileVersionMS = 0, fileVersionLS = 0;
    uint32_t productVersionMS = 0, productVersionLS = 0;
  };

  CFileVersionInfo() { Reset(); }
  virtual ~CFileVersionInfo() = default;
  virtual void Reset();
  // Reads the version information of a file; false (and all fields reset)
  // when it has none.
  bool Create(const std::string& path);
  // The running program's own version information.
  bool CreateForModule();

  const FixedInfo& Fixed() const { return m_fixed; }
  const std::string& GetFileDescription() const { return m_strings[kFileDescription]; }
  const std::string& GetString(StringIndex index) const { return m_strings[index]; }
  // The file version as "major.minor.build (revision)".
  std::string FormatFileVersion() const;

 private:
  FixedInfo m_fixed;
  std::array<std::string, kStringCount> m_strings;
};

// "%d.%d.%d (%d)" of the four parts of a version.
std::string FormatVersion(uint32_t versionMS, uint32_t versionLS);

}  // namespace obrenta
