/*
 * Keeps three lists of file paths in step with a project file and a tree. Load and Save convert
 * between these paths and entries relative to the project file's folder, and move the project to
 * that folder through SetPathName only when nothing can refuse any more. m_Items ties a tree
 * handle to a list position, so a file can be found from its item and the other way round. Load
 * leaves the tree alone: FillTree has to follow before it shows the new lists. Adding, erasing and
 * FillTree also call UpdateDependencies, unless a dependency or tags run is under way.
 */
#include "ide/core/project.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "ide/core/ini_file.h"
#include "ide/core/project_paths.h"
#include "ide/core/settings.h"
#include "ide/core/text_util.h"
#include "platform/process.h"
#include "platform/resolved_paths.h"
#include "platform/temp_folder.h"

namespace obrenta {

namespace {
constexpr const char* kVersionSection = "Obrenta";
constexpr const char* kVersionKey = "Version";
constexpr const char* kVersionText = "0x0100";
constexpr int kVersion = 0x0100;
constexpr int kMaxFilesPerGroup = 1000;

constexpr int kImageRoot = 0;
constexpr int kImageGroup = 1;

// The extension is compared with its dot, while GetGroupForFile compares without it.
bool IsProjectExtension(const std::string& extension) {
  return EqualNoCase(extension, ".c") || EqualNoCase(extension, ".h") ||
         EqualNoCase(extension, ".mco");
}

// A new folder of its own under the temporary folder, ending with "/"; empty
// when none can be made.
std::string MakePrivateFolder() {
  std::string folder = pelmora::MakePrivateTempFolder("obrenta-");
  return folder.empty() ? folder : folder + "/";
}

// At most this many of the lines a load leaves out are named to the user.
constexpr size_t kNamedSkippedLines = 10;

// Why a project file cannot be read, as the user is told: the load reads
// only a regular file (EINVAL otherwise) of a bounded size (EFBIG).
std::string FileErrorText(int error) {
  if (error == EINVAL) return "it is not a regular file";
  if (error == EFBIG) return "it is too large for a project file";
  return pelmora::SystemErrorText(error);
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// The lines, one a line, at most `count` of them named.
std::string LinesNamed(const std::vector<std::string>& lines, size_t count) {
  // Each line brings its own line break in front, so the text can follow a colon directly. With 12
  // lines and a count of 10, ten are named and "and 2 more" ends the text.
  std::string text;
  for (size_t i = 0; i < lines.size() && i < count; ++i) text += "\n" + lines[i];
  if (lines.size() > count) text += "\nand " + std::to_string(lines.size() - count) + " more";
  return text;
}
}  // namespace

// Load, Save and FillTree walk this table in its order. A name is both the section in the project
// file and the group's title in the tree, so changing one would leave the entries of existing
// project files unread.
const std::array<CPelmoraProject::GroupSection, 3> CPelmoraProject::kSections = {{
    {"Source Files", &CPelmoraProject::m_Sources},
    {"Header Files", &CPelmoraProject::m_Headers},
    {"Resource Files", &CPelmoraProject::m_Resources},
}};

std::string TemporaryFolder() {
  std::string folder = pelmora::TempFolder();
  if (folder.back() != '/') folder += '/';
  return folder;
}

CPelmoraProject::CPelmoraProject(IProjectHost& host)
    : CPelmoraProject(host, GetToolchainFolders()) {}

CPelmoraProject::CPelmoraProject(IProjectHost& host, ToolchainFolders folders)
    : m_host(host),
      m_strFileName("NewProject.kprj"),
      m_privateFolder(MakePrivateFolder()),
      m_folders(std::move(folders)) {
  // Without a folder of its own (no room for one), the files the tools
  // write go to the temporary folder, where writing most likely fails too
  // and is reported.
  m_strFolder = m_privateFolder.empty() ? TemporaryFolder() : m_privateFolder;
  m_Sources.nImage = 2;
  m_Headers.nImage = 3;
  m_Resources.nImage = 4;
}

CPelmoraProject::~CPelmoraProject() { RemovePrivateFolder(); }

// The temporary folder goes when the project ends or moves elsewhere; a
// project file saved inside it (by whatever path) keeps it.
void CPelmoraProject::RemovePrivateFolder() {
  // A project never saved has no path name, so its folder goes. After a save the new folder
  // decides, which is why SetPathName sets it before the call.
  bool keep = !m_strPathName.empty() && !m_privateFolder.empty() &&
              pelmora::IsInsideFolder(m_strFolder, m_privateFolder);
  if (!m_privateFolder.empty() && !keep) {
    // With the error code, a file system error is not thrown; thrown out of the destructor it
    // would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(m_privateFolder, ignored);
  }
  // Forgotten even when kept, so a later move or the destructor leaves a folder that now holds a
  // saved project alone.
  m_privateFolder.clear();
}

void CPelmoraProject::SetRunning(int kind, bool running) {
  if (kind >= 0 && kind < kToolKindCount) m_Running[kind] = running;
}

std::string CPelmoraProject::BaseName() const {
  return std::string(obrenta::BaseName(m_strFileName));
}

// With the folder "/w/" and the file name "lamp.kprj", the extension ".x" gives "/w/lamp.x".
std::string CPelmoraProject::ProjectFilePath(const char* extension) const {
  return m_strFolder + BaseName() + extension;
}

std::vector<std::string> CPelmoraProject::RelativePaths(const FileGroup& group) const {
  std::vector<std::string> paths;
  for (const auto& file : group.files) paths.push_back(PathFromFolder(file, m_strFolder));
  return paths;
}

void CPelmoraProject::SetPathName(const std::string& path) {
  m_strPathName = path;
  m_strFolder = FolderPart(path);
  m_strFileName = NamePart(path);
  RemovePrivateFolder();
}

// ---- Project file -------------------------------------------------------

bool CPelmoraProject::Load(const std::string& path) {
  m_strMessage.clear();
  CIniFile ini;
  if (!ini.Load(path)) {
    m_strMessage =
        "The project " + Quoted(path) + " cannot be opened: " + FileErrorText(errno) + ".";
    return false;
  }
  std::optional<std::string> version = ini.Get(kVersionSection, kVersionKey);
  if (!version || version->empty()) {
    m_strMessage = Quoted(path) + " is not a project file: it has no [" + kVersionSection + "] " +
                   kVersionKey + ".";
    return false;
  }
  if (ParseProfileInt(*version) != kVersion) {
    m_strMessage = "The project " + Quoted(path) + " has the version " + *version +
                   ", which this IDE cannot read (it reads " + kVersionText + ").";
    return false;
  }
  // The refusals are all behind, so the project may change from here on. The folder has to be set
  // first, as the entries below are resolved against it.
  SetPathName(path);
  m_bModified = false;
  // These hold iterators into the file lists, which clearing the lists below would leave dangling.
  m_Items.clear();
  m_skippedEntries.clear();
  for (const auto& section : kSections) {
    FileGroup& group = this->*section.group;
    group.files.clear();
    for (int i = 0; i < kMaxFilesPerGroup; ++i) {
      std::string value = ini.GetString(section.name, NumberedKey("File", i));
      // The first missing or empty entry ends the group. With numbers 0, 1 and 3 in the file, two
      // files are read, and that 2 tells SkippedEntryLines how many were taken.
      if (value.empty()) break;
      group.files.push_back(FileOfProjectEntry(m_strFolder, value));
    }
    std::vector<std::string> skipped = SkippedEntryLines(section.name, ini.Lines(section.name),
                                                         static_cast<int>(group.files.size()));
    m_skippedEntries.insert(m_skippedEntries.end(), skipped.begin(), skipped.end());
  }
  // The load still succeeds here, so a caller has to look at Message after true as well as after
  // false.
  if (!m_skippedEntries.empty())
    m_strMessage =
        "The project " + Quoted(path) + " was opened without " +
        std::to_string(m_skippedEntries.size()) +
        " of its entries (a gap in the numbering, more than " + std::to_string(kMaxFilesPerGroup) +
        " files in a group, or a repeated key):" + LinesNamed(m_skippedEntries, kNamedSkippedLines);
  m_host.AddToRecentProjects(m_strPathName);
  return true;
}

bool CPelmoraProject::Save(const std::string& path) {
  m_strMessage.clear();
  if (path.empty()) {
    m_strMessage = "The project has no file to be saved to.";
    return false;
  }
  // Entries are made relative to the target's folder, not m_strFolder, which still names the old
  // place until the write has succeeded.
  std::string folder(FolderPart(path));
  CIniFile ini;
  ini.SetString(kVersionSection, kVersionKey, kVersionText);
  std::vector<std::string> unheld;
  for (const auto& section : kSections) {
    // Numbers start at 0 in each section and rise by one per entry written, because Load stops at
    // the first gap.
    int i = 0;
    for (const auto& file : (this->*section.group).files) {
      std::string entry = ProjectFileEntry(file, folder);
      if (entry.empty())
        unheld.push_back(file);
      else
        ini.SetString(section.name, NumberedKey("File", i++), entry);
    }
  }
  // Every entry is written, or nothing.
  if (!unheld.empty()) {
    m_strMessage = "The project cannot be saved as " + Quoted(path) + ": the project file " +
                   "cannot hold the path from its folder (a line break) of:" +
                   LinesNamed(unheld, kNamedSkippedLines);
    return false;
  }
  // A folder, a pipe or a device is never written into.
  if (!ini.Save(path)) {
    // Taken at once, since building the message could change errno.
    int error = errno;
    m_strMessage = "The project cannot be saved as " + Quoted(path) + ": " +
                   (error == ENODEV ? "it is not a regular file"
                                    : pelmora::SystemErrorText(error)) +
                   ".";
    return false;
  }
  // Only now does the project move; this may remove its private folder, so it must not happen
  // before the file is written.
  SetPathName(path);
  m_bModified = false;
  m_skippedEntries.clear();
  m_host.AddToRecentProjects(m_strPathName);
  return true;
}

// ---- File list ----------------------------------------------------------

const CPelmoraProject::FileGroup& CPelmoraProject::GetGroupForFile(const std::string& path) const {
  std::string_view name = NamePart(path);
  size_t dot = name.rfind('.');
  // A name without a dot counts as its own extension: "h" goes to the headers, "notes" to the
  // resources. Case does not matter, so "main.C" is a source.
  std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  if (EqualNoCase(extension, "c")) return m_Sources;
  if (EqualNoCase(extension, "h")) return m_Headers;
  return m_Resources;
}

CPelmoraProject::FileGroup& CPelmoraProject::GetGroupForFile(const std::string& path) {
  // The object is not const in this overload, so casting const away from its own member is
  // allowed.
  return const_cast<FileGroup&>(std::as_const(*this).GetGroupForFile(path));
}

bool CPelmoraProject::ContainsFile(const std::string& path) const {
  const FileList& files = GetGroupForFile(path).files;
  return std::find(files.begin(), files.end(), path) != files.end();
}

std::string CPelmoraProject::AddFile(const std::string& path) {
  if (!IsProjectExtension(GetFileExtension(path))) return {};
  // Judged before anything changes, so a refused file leaves the list, the tree and the modified
  // flag as they were.
  if (std::string why = ProjectFileRefusal(path, m_strFolder); !why.empty())
    return "\"" + path + "\" cannot be added to the project: " + why + ".";
  FileGroup& group = GetGroupForFile(path);
  group.files.push_back(path);
  if (!IsUpdatingTags()) UpdateDependencies();
  InsertFileItem(group, std::prev(group.files.end()));
  // The group has no item until FillTree has run with a tree; before that the file is only listed,
  // and a later FillTree shows it.
  if (m_pTree && group.hItem) {
    m_pTree->Expand(group.hItem);
    m_pTree->Redraw();
  }
  m_bModified = true;
  return {};
}

void CPelmoraProject::InsertFileItem(FileGroup& group, FileList::iterator pos) {
  if (!m_pTree || !group.hItem) return;
  Item item =
      m_pTree->InsertItem(group.hItem, MakeRelativePath(*pos, m_strFolder), group.nImage, false);
  // The position stays valid while other files come and go, as a std::list keeps its iterators
  // until their own element is erased.
  m_Items.push_back({&group, pos, item});
}

void CPelmoraProject::EraseFile(FileGroup& group, FileList::iterator pos) {
  // Looked up before the erase, because afterwards pos is invalid and may not be compared.
  // Matching by position rather than by path picks the right item even if two entries have the
  // same path.
  auto item = std::find_if(m_Items.begin(), m_Items.end(),
                           [&](const ProjectItem& p) { return p.group == &group && p.pos == pos; });
  group.files.erase(pos);
  if (!IsUpdatingTags()) UpdateDependencies();
  if (item != m_Items.end()) {
    if (m_pTree) {
      m_pTree->DeleteItem(item->hItem);
      m_pTree->Redraw();
    }
    m_Items.erase(item);
  }
  m_bModified = true;
}

void CPelmoraProject::RemoveFile(const std::string& path) {
  FileGroup& group = GetGroupForFile(path);
  // Paths are compared exactly as text, and the first match in the group goes.
  auto pos = std::find(group.files.begin(), group.files.end(), path);
  if (pos != group.files.end()) EraseFile(group, pos);
}

void CPelmoraProject::RemoveItem(Item item) {
  // Item 0 stands for none and must match nothing, hence the test of item itself.
  auto it = std::find_if(m_Items.begin(), m_Items.end(),
                         [&](const ProjectItem& p) { return item && p.hItem == item; });
  // EraseFile gets the position by value and the group as the project's own member, so it can
  // erase this very entry of m_Items.
  if (it != m_Items.end()) EraseFile(*it->group, it->pos);
}

std::optional<std::string> CPelmoraProject::GetItemPath(Item item) const {
  for (const auto& p : m_Items)
    if (item && p.hItem == item) return *p.pos;
  return std::nullopt;
}

// ---- Tree ---------------------------------------------------------------

void CPelmoraProject::FillTree() {
  m_Items.clear();
  // Cleared even without a tree, so that InsertFileItem and AddFile do not use handles of a tree
  // that is gone or about to be emptied.
  for (const auto& section : kSections) (this->*section.group).hItem = 0;
  if (m_pTree) {
    m_pTree->DeleteAllItems();
    Item root = m_pTree->InsertItem(0, m_strFileName, kImageRoot, true);
    for (const auto& section : kSections) FillTreeGroup(root, section.name, this->*section.group);
    m_pTree->Expand(root);
  }
  if (!IsUpdatingTags()) UpdateDependencies();
}

void CPelmoraProject::FillTreeGroup(Item parent, const char* title, FileGroup& group) {
  // The group's item must be set before its files are inserted: InsertFileItem does nothing while
  // it is 0.
  group.hItem = m_pTree->InsertItem(parent, title, kImageGroup, false);
  for (auto pos = group.files.begin(); pos != group.files.end(); ++pos) InsertFileItem(group, pos);
  m_pTree->Expand(group.hItem);
}

}  // namespace obrenta
