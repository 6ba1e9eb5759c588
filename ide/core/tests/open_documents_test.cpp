#include "ide/core/open_documents.h"

#include <gtest/gtest.h>

namespace obrenta {
namespace {

// Only documents that have a file are kept for the next start (an untitled
// one's name would be looked for as a file in the working folder), and they
// replace every document kept before.
TEST(OpenDocuments, OnlyDocumentsWithAFileAreKept) {
  CMemorySettings settings;
  SaveOpenDocuments(settings, {{"/p/a.c", true}, {"/p/b.c", true}, {"/p/c.c", true}});
  settings.SetString("Settings/Documents/Old", "Document9", "/p/below.c");
  SaveOpenDocuments(
      settings, {{"unnamed1", false}, {"/p/main.c", true}, {"unnamed2", false}, {"/p/io.h", true}});
  EXPECT_EQ(LoadOpenDocuments(settings), (std::vector<std::string>{"/p/main.c", "/p/io.h"}));
  EXPECT_EQ(settings.GetString("Settings/Documents", "Document3", "none"), "none");
  EXPECT_EQ(settings.GetString("Settings/Documents/Old", "Document9", "none"), "none");
  EXPECT_EQ(KeptPath({"unnamed1", false}), "");
  EXPECT_EQ(KeptPath({"/p/main.c", true}), "/p/main.c");
}

// The list as earlier runs kept it reads as it did.
TEST(OpenDocuments, ListKeptByEarlierRunsIsRead) {
  CMemorySettings settings;
  settings.SetString("Settings/Documents", "Document1", "/p/a.c");
  settings.SetString("Settings/Documents", "Document2", "/p/b h.h");
  settings.SetString("Settings/Documents", "Document4", "/p/after-a-gap.c");
  EXPECT_EQ(LoadOpenDocuments(settings), (std::vector<std::string>{"/p/a.c", "/p/b h.h"}));
  SaveOpenDocuments(settings, {});
  EXPECT_TRUE(LoadOpenDocuments(settings).empty());
}

}  // namespace
}  // namespace obrenta
