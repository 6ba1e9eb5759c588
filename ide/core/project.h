// The project: the source, header and resource files of one build, the
// project file (".kprj") that lists them relative to the project folder, the
// mirror of the file list in the Project Explorer's tree, and the tool runs
// of the project.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "ide/core/project_entries.h"
#include "ide/core/tool_kind.h"
#include "ide/core/tool_run.h"
#include "ide/core/toolkit_folders.h"

namespace obrenta {

// The Project Explorer's tree as the project fills it. Items are handles of
// the tree; 0 stands for no item (and for the tree's top as a parent).
class IProjectTree {
 public:
  using Item = std::uintptr_t;
  virtual ~IProjectTree() = default;
  virtual void DeleteAllItems() = 0;
  // Inserts an item at the end of parent's children.
  virtual Item InsertItem(Item parent, const std::string& text, int image, bool bold) = 0;
  virtual void DeleteItem(Item item) = 0;
  virtual void Expand(Item item) = 0;
  virtual void Redraw() = 0;
};

// What the project needs from the windows around it. PostLine and PostFinished
// (of IToolSink) may be called from a run's reader thread.
class IProjectHost : public IToolSink {
 public:
  virtual void ClearOutput() = 0;
  // A message box with the text and an OK button.
  virtual void ShowError(const std::string& text) = 0;
  // The standard report of a file that could not be written.
  virtual void ReportFileError(const std::string& path, int error) = 0;
  virtual void AddToRecentProjects(const std::string& path) = 0;
  // Opens the program in a console window of its own, not watched.
  virtual void OpenInConsole(const ToolCommand& command) = 0;
};

class CPelmoraProject {
 public:
  using Item = IProjectTree::Item;
  using FileList = std::list<std::string>;

  struct FileGroup {
    FileList files;  // absolute paths in the order they were added or read
    Item hItem = 0;  // the group's tree item
    int nImage = 0;  // image of the group's file items
  };

  struct ProjectItem {
    FileGroup* group;
    FileList::iterator pos;
    Item hItem;
  };

  // A new, empty project; the toolchain folders come from the toolkit folder.
  // Until it is saved, its folder is a new private folder under the
  // temporary folder, removed when the project ends or moves elsewhere.
  explicit CPelmoraProject(IProjectHost& host);
  CPelmoraProject(IProjectHost& host, ToolchainFolders folders);
  virtual ~CPelmoraProject();
  CPelmoraProject(const CPelmoraProject&) = delete;
  CPelmoraProject& operator=(const CPelmoraProject&) = delete;

  // Reads a project file; false (and no change) unless it is a regular file
  // whose version is 0x0100. A "\" in a relative entry separates folders
  // (files written on Windows). Entries after a gap in the numbering, beyond
  // the 1000th of a group or under a repeated key are left out and listed
  // (SkippedEntries, Message).
  bool Load(const std::string& path);
  // Writes the project file with every entry the project holds and makes it
  // the project's file; false when it cannot (the project file cannot hold
  // an entry, the path is no regular file, the write fails): the project's
  // path then stays as it was, and the old file is kept. Relative entries
  // have "\" between folders, as on Windows.
  bool Save(const std::string& path);
  // What the last Load or Save has to tell the user: why it failed, or
  // which entries a load left out; empty when there is nothing to tell.
  const std::string& Message() const { return m_strMessage; }
  // The lines of the project file that the last load left out (a save to it
  // drops them); empty once the project was saved.
  const std::vector<std::string>& SkippedEntries() const { return m_skippedEntries; }

  // Adds a ".c", ".h" or ".mco" file to its group and the tree; other files
  // are ignored. A file that the project file cannot hold (judged on its
  // entry from the project's folder) is refused: the
  // message that tells why comes back (empty when the file was added or
  // ignored).
  std::string AddFile(const std::string& path);
  // Removes a file of the project; a path that is not one of its files changes nothing.
  void RemoveFile(const std::string& path);
  // Removes the file behind a file item of the tree.
  void RemoveItem(Item item);
  bool ContainsFile(const std::string& path) const;
  FileGroup& GetGroupForFile(const std::string& path);
  const FileGroup& GetGroupForFile(const std::string& path) const;
  // The file behind a tree item; none for the root and the group items.
  std::optional<std::string> GetItemPath(Item item) const;

  // Binds the tree (or none); FillTree then rebuilds it from the groups.
  void SetTree(IProjectTree* tree) { m_pTree = tree; }
  void FillTree();

  bool IsBuilding() const { return m_Running[kToolBuild] || m_Running[kToolSyntaxCheck]; }
  bool IsUpdatingTags() const { return m_Running[kToolDependencies] || m_Running[kToolTags]; }
  bool IsRunning(int kind) const { return kind >= 0 && kind < kToolKindCount && m_Running[kind]; }
  void SetRunning(int kind, bool running);

  // Tool runs.
  bool RunTool(const ToolCommand& command, bool showError, int kind);
  void Build();
  void CheckSyntax(const std::string& file);
  void Download(const std::string& port);
  void Simulate();
  void UpdateDependencies();
  void UpdateTags();

  // Tag hints and completion from the project's tags file.
  bool HasTagsFile() const;
  std::string GetTagHint(const std::string& name) const;
  std::string GetTagCompletions(const std::string& prefix) const;

  const FileGroup& Sources() const { return m_Sources; }
  const FileGroup& Headers() const { return m_Headers; }
  const FileGroup& Resources() const { return m_Resources; }
  const std::string& FileName() const { return m_strFileName; }
  const std::string& Folder() const { return m_strFolder; }
  const std::string& PathName() const { return m_strPathName; }
  bool IsModified() const { return m_bModified; }
  const ToolchainFolders& Folders() const { return m_folders; }
  // The project file name up to its last "."; the tools' files are named after it.
  std::string BaseName() const;
  // A file in the project folder named after the project: folder, base name, extension.
  std::string ProjectFilePath(const char* extension) const;
  // The group's files as the tools run in the project folder name them.
  std::vector<std::string> RelativePaths(const FileGroup& group) const;

 private:
  struct GroupSection {
    const char* name;
    FileGroup CPelmoraProject::*group;
  };
  static const std::array<GroupSection, 3> kSections;

  void SetPathName(const std::string& path);
  void RemovePrivateFolder();
  void InsertFileItem(FileGroup& group, FileList::iterator pos);
  void FillTreeGroup(Item parent, const char* title, FileGroup& group);
  void EraseFile(FileGroup& group, FileList::iterator pos);

  IProjectHost& m_host;
  FileGroup m_Sources;
  FileGroup m_Headers;
  FileGroup m_Resources;
  std::string m_strFileName;
  std::string m_strFolder;
  std::string m_strPathName;
  std::string m_privateFolder;  // the new project's own temporary folder, until it moves
  bool m_bModified = false;
  std::string m_strMessage;
  std::vector<std::string> m_skippedEntries;
  ToolchainFolders m_folders;
  std::list<ProjectItem> m_Items;
  IProjectTree* m_pTree = nullptr;
  std::array<bool, kToolKindCount> m_Running{};
};

// The end of a run (the project may be none): clears its running flag, posts
// the end text of its kind (and after a successful dependency run starts the
// tags run). False, and nothing posted, for a kind that has no end text.
bool OnToolFinished(CPelmoraProject* project, IToolSink& sink, int kind, int exitCode);

// The system's folder for temporary files, ending with "/".
std::string TemporaryFolder();

}  // namespace obrenta
