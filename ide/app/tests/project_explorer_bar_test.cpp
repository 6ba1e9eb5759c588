/*
 * Tests the project tree pane with a project of one source, one header and one resource file in a
 * temporary folder. The fixture builds the project and the pane but does not connect them, so a
 * test fills the tree by calling SetProject. It then selects items by their position and checks
 * the selection kind, the enabled commands and what a command does to the frame, project and tree.
 */
#include "ide/app/project_explorer_bar.h"

#include <gtest/gtest.h>

#include "ide/app/tests/editor_test_support.h"

namespace obrenta {
namespace {

using testing_support::CFakeMainFrame;
using testing_support::CRecordingHost;
using testing_support::CTempFolder;
using testing_support::CTestWindow;

class ExplorerTest : public ::testing::Test {
 protected:
  ExplorerTest() : m_project(m_host) {
    // No dependency run starts (adding files, filling the tree) while one counts as running.
    m_project.SetRunning(kToolDependencies, true);
    m_source = m_folder.File("main.c", "int main(void) { return 0; }\n");
    m_header = m_folder.File("main.h", "");
    m_resource = m_folder.File("sounds.mco", "");
    m_project.AddFile(m_source);
    m_project.AddFile(m_header);
    m_project.AddFile(m_resource);
    // The file name given here becomes the text of the tree's root.
    m_project.Save(m_folder.Path() + "demo.kprj");
    m_frame.project = &m_project;
    m_bar = new CFileViewBar(m_window.Get(), m_frame);
  }
  // m_project is destroyed before m_window, the pane's parent, so the pane lets go of the project
  // while it still exists.
  ~ExplorerTest() override { m_bar->SetProject(nullptr); }

  // The cookie carries the place between calls: index 2 takes GetFirstChild and then two
  // GetNextChild calls. An index past the end gives an item that is not Ok.
  wxTreeItemId Child(wxTreeItemId parent, size_t index) {
    wxTreeItemIdValue cookie;
    wxTreeItemId child = m_bar->Tree().GetFirstChild(parent, cookie);
    for (; index > 0 && child.IsOk(); --index) child = m_bar->Tree().GetNextChild(parent, cookie);
    return child;
  }
  // Groups stand in a fixed order: 0 sources, 1 headers, 2 resources.
  wxTreeItemId Group(size_t index) { return Child(m_bar->Tree().GetRootItem(), index); }

  // Which of Open File, Compile, Remove File and Open Containing Folder are enabled.
  std::string Enabled() {
    // One digit per command in the order of the list, so "0011" means that only Remove File and
    // Open Containing Folder are enabled.
    std::string flags;
    for (int command : {ID_EXPLORER_OPEN_FILE, ID_EXPLORER_COMPILE, ID_PROJECT_REMOVE_FILE,
                        ID_OPEN_CONTAINING_FOLDER})
      flags += m_bar->IsCommandEnabled(command) ? '1' : '0';
    return flags;
  }

  CTestWindow m_window;
  CRecordingHost m_host;
  CTempFolder m_folder;
  // Declared after m_host, which its constructor takes.
  CPelmoraProject m_project;
  CFakeMainFrame m_frame;
  CFileViewBar* m_bar = nullptr;
  std::string m_source, m_header, m_resource;
};

TEST_F(ExplorerTest, WithoutProjectTheTreeIsEmptyAndNothingIsEnabled) {
  EXPECT_FALSE(m_bar->Tree().GetRootItem().IsOk());
  EXPECT_EQ(Enabled(), "0000");
  // Filling the tree first shows that clearing the project removes existing items too.
  m_bar->SetProject(&m_project);
  m_bar->SetProject(nullptr);
  EXPECT_EQ(m_bar->Tree().GetCount(), 0u);
  EXPECT_EQ(Enabled(), "0000");
}

TEST_F(ExplorerTest, TreeShowsTheProjectAndItsGroups) {
  m_bar->SetProject(&m_project);
  wxTreeItemId root = m_bar->Tree().GetRootItem();
  ASSERT_TRUE(root.IsOk());
  EXPECT_EQ(m_bar->Tree().GetItemText(root), "demo.kprj");
  EXPECT_TRUE(m_bar->Tree().IsBold(root));
  EXPECT_EQ(m_bar->Tree().GetItemText(Group(0)), "Source Files");
  EXPECT_EQ(m_bar->Tree().GetItemText(Group(1)), "Header Files");
  EXPECT_EQ(m_bar->Tree().GetItemText(Group(2)), "Resource Files");
  EXPECT_EQ(m_bar->Tree().GetItemText(Child(Group(0), 0)), "main.c");
}

TEST_F(ExplorerTest, CommandsFollowTheSelectedItem) {
  m_bar->SetProject(&m_project);
  struct Case {
    wxTreeItemId item;
    ExplorerSelection kind;
    const char* enabled;
  };
  // The root offers just its folder, a group nothing. A header can be compiled like a source,
  // while a resource can only be removed or have its folder opened.
  const Case cases[] = {
      {Group(1), ExplorerSelection::Group, "0000"},
      {m_bar->Tree().GetRootItem(), ExplorerSelection::Root, "0001"},
      {Child(Group(0), 0), ExplorerSelection::File, "1111"},
      {Child(Group(1), 0), ExplorerSelection::File, "1111"},
      {Child(Group(2), 0), ExplorerSelection::File, "0011"},
  };
  for (const Case& c : cases) {
    m_bar->Tree().SelectItem(c.item);
    EXPECT_EQ(m_bar->GetSelectionKind(), c.kind) << m_bar->Tree().GetItemText(c.item);
    EXPECT_EQ(Enabled(), c.enabled) << m_bar->Tree().GetItemText(c.item);
  }
}

TEST_F(ExplorerTest, OpenFileOpensTheSelectedSource) {
  m_bar->SetProject(&m_project);
  m_bar->Tree().SelectItem(Child(Group(2), 0));
  EXPECT_FALSE(m_bar->HandleCommand(ID_EXPLORER_OPEN_FILE));  // a resource is not opened
  m_bar->Tree().SelectItem(Child(Group(1), 0));
  EXPECT_TRUE(m_bar->HandleCommand(ID_EXPLORER_OPEN_FILE));
  // The count of one also proves that the refused resource never reached the frame.
  ASSERT_EQ(m_frame.opened.size(), 1u);
  EXPECT_EQ(m_frame.opened[0], m_header);
}

TEST_F(ExplorerTest, RemoveFileTakesTheFileOutOfProjectAndTree) {
  m_bar->SetProject(&m_project);
  m_bar->Tree().SelectItem(Child(Group(2), 0));
  EXPECT_EQ(m_bar->GetSelectedPath(), m_resource);
  EXPECT_TRUE(m_bar->HandleCommand(ID_PROJECT_REMOVE_FILE));
  EXPECT_FALSE(m_project.ContainsFile(m_resource));
  // The emptied group itself stays in the tree.
  EXPECT_EQ(m_bar->Tree().GetChildrenCount(Group(2)), 0u);
  EXPECT_TRUE(m_project.ContainsFile(m_source));
}

}  // namespace
}  // namespace obrenta
