// Shared fixtures of the core tests: a host that records what the project
// posts, a tree that records its items, and a private temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ide/core/project.h"
#include "test_support/child_process.h"
#include "test_support/scratch_folder.h"

namespace obrenta::testing {

struct PostedLine {
  std::string text;
  int kind;
  bool operator==(const PostedLine&) const = default;
};

// Records lines and end notices (from any thread) and the host calls.
class RecordingHost : public IProjectHost {
 public:
  void PostLine(std::string line, int kind) override {
    std::lock_guard lock(m_mutex);
    lines.push_back({std::move(line), kind});
  }
  void PostFinished(int exitCode, int kind) override {
    std::lock_guard lock(m_mutex);
    finished.emplace_back(kind, exitCode);
    m_changed.notify_all();
  }
  void ClearOutput() override { ++clears; }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ReportFileError(const std::string& path, int) override { fileErrors.push_back(path); }
  void AddToRecentProjects(const std::string& path) override { recent.push_back(path); }
  void OpenInConsole(const ToolCommand& command) override { consoles.push_back(command); }

  // Waits until count end notices have arrived; false after a minute, a
  // bound that only a hang reaches.
  bool WaitFinished(size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::minutes(1),
                              [&] { return finished.size() >= count; });
  }
  std::vector<std::pair<int, int>> Finished() {
    std::lock_guard lock(m_mutex);
    return finished;
  }
  std::vector<PostedLine> Lines() {
    std::lock_guard lock(m_mutex);
    return lines;
  }
  std::vector<std::string> LinesOfKind(int kind) {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> texts;
    for (const auto& line : lines)
      if (line.kind == kind) texts.push_back(line.text);
    return texts;
  }

  std::vector<PostedLine> lines;
  std::vector<std::pair<int, int>> finished;  // kind, exit code
  int clears = 0;
  std::vector<std::string> errors;
  std::vector<std::string> fileErrors;
  std::vector<std::string> recent;
  std::vector<ToolCommand> consoles;

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
};

// A tree that keeps its items as (parent, text) records.
class RecordingTree : public IProjectTree {
 public:
  struct Node {
    Item parent;
    std::string text;
    int image;
    bool bold;
  };
  void DeleteAllItems() override { nodes.clear(); }
  Item InsertItem(Item parent, const std::string& text, int image, bool bold) override {
    Item item = ++m_next;
    nodes[item] = {parent, text, image, bold};
    return item;
  }
  void DeleteItem(Item item) override { nodes.erase(item); }
  void Expand(Item) override {}
  void Redraw() override {}

  // Texts of the children of parent, in insertion order.
  std::vector<std::string> Children(Item parent) const {
    std::vector<std::string> texts;
    for (const auto& [item, node] : nodes)
      if (node.parent == parent) texts.push_back(node.text);
    return texts;
  }
  Item Find(const std::string& text) const {
    for (const auto& [item, node] : nodes)
      if (node.text == text) return item;
    return 0;
  }

  std::map<Item, Node> nodes;

 private:
  Item m_next = 0;
};

// A private folder under the temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder() : path(m_folder.Path().empty() ? std::string() : m_folder.Path() + "/") {}
  std::string Write(const std::string& name, const std::string& text) const {
    return m_folder.Write(name, text);
  }
  std::string Read(const std::string& name) const {
    return pelmora::test::ReadWholeFile(path + name);
  }

 private:
  pelmora::test::ScratchFolder m_folder;

 public:
  std::string path;  // ends with "/"
};

// Hands every end notice to the project as the main frame does, until no run
// of the project is active (a successful dependency run starts the tags run).
inline void SettleRuns(CPelmoraProject& project, RecordingHost& host, size_t& handled) {
  for (;;) {
    bool active = false;
    for (int kind = 0; kind < kToolKindCount; ++kind) active = active || project.IsRunning(kind);
    if (!active) return;
    if (!host.WaitFinished(handled + 1)) return;
    auto finished = host.Finished();
    for (; handled < finished.size(); ++handled)
      OnToolFinished(&project, host, finished[handled].first, finished[handled].second);
  }
}

// Toolchain folders that hold no programs, so every run fails to start at once.
inline ToolchainFolders NoTools() {
  return {"/nonexistent-obrenta-tools/", "/nonexistent-obrenta-tools/"};
}

}  // namespace obrenta::testing
