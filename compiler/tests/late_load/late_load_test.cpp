// libTolvane.so loaded with dlopen into a process that already holds other
// libraries, the way a host program loads it late: it needs no static thread
// storage, compiles on any thread, and hands back what it kept once the
// threads and the library are gone.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <malloc.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_support/current_folder.h"
#include "test_support/scratch_folder.h"
#include "test_support/child_process.h"

namespace {

const char* const kLibrary = PELMORA_TOOLCHAIN_DIR "/libTolvane.so";
// Loaded first: the toolkit's other libraries and a few of the system's.
const char* const kOthers[] = {PELMORA_TOOLCHAIN_DIR "/libEmbrith.so",
                               PELMORA_TOOLCHAIN_DIR "/libGastrel.so", "libm.so.6"};

// A program of many small functions: enough records and code for the
// library's pools and buffers to hold a sizeable amount.
std::string LargeProgram() {
  std::string text = "long total;\n";
  for (int i = 0; i < 300; ++i) {
    std::string n = std::to_string(i);
    text += "int f" + n + "(int a, int b) { int x = a * " + n +
            " + b; long l = x;"
            " struct { char c; int v[3]; } s; s.v[1] = x;"
            " if (x > " +
            n +
            ") x -= b; else x = a ? x : b;"
            " total += l; return x + s.v[1] + (int)(l >> 2)" +
            (i > 0 ? " + f" + std::to_string(i - 1) + "(b, x)" : std::string()) + "; }\n";
  }
  return text + "void __crtStartup(void) { f299(1, 2); }\n";
}

struct Library {
  void* handle = nullptr;
  int (*init)(int) = nullptr;
  int (*file)(const char*) = nullptr;
  int (*exit)(void) = nullptr;
  int (*mergeStart)(void) = nullptr;
  int (*mergeLink)(const char*) = nullptr;

  explicit Library(int flags) {
    handle = dlopen(kLibrary, flags);
    if (!handle) return;
    init = reinterpret_cast<int (*)(int)>(dlsym(handle, "Compile_Init"));
    file = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "Compile_File"));
    exit = reinterpret_cast<int (*)(void)>(dlsym(handle, "Compile_Exit"));
    mergeStart = reinterpret_cast<int (*)(void)>(dlsym(handle, "Merge_Start"));
    mergeLink = reinterpret_cast<int (*)(const char*)>(dlsym(handle, "Merge_Link"));
  }
  bool ok() const { return handle && init && file && exit && mergeStart && mergeLink; }

  // One whole compilation of prog.c into the image file; the result of each
  // step, in order.
  std::vector<int> Build(const std::string& image) const {
    return {init(1), file("prog.c"), mergeStart(), mergeLink(image.c_str()), exit()};
  }
};

std::vector<unsigned char> ReadBytes(const std::string& path) {
  const std::string bytes = pelmora::test::ReadWholeFile(path);
  return {bytes.begin(), bytes.end()};
}

// The flags of the library's dynamic section.
ElfW(Xword) DynamicFlags(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return ~ElfW(Xword){0};
  for (const ElfW(Dyn)* d = map->l_ld; d->d_tag != DT_NULL; ++d)
    if (d->d_tag == DT_FLAGS) return d->d_un.d_val;
  return 0;
}

size_t HeapInUse() { return mallinfo2().uordblks; }

TEST(LateLoad, LibraryNeedsNoStaticThreadStorage) {
  Library lib(RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib.ok()) << dlerror();
  EXPECT_EQ(DynamicFlags(lib.handle) & DF_STATIC_TLS, 0u);
  dlclose(lib.handle);
}

TEST(LateLoad, CompilesInTwoThreadsAndGivesBackWhatItKept) {
  // The link writes output.kdbg into the current folder.
  pelmora::test::ScratchFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  pelmora::test::CurrentFolder here(folder.Path());
  std::ofstream("prog.c") << LargeProgram();
  std::vector<void*> others;
  for (const char* name : kOthers) {
    others.push_back(dlopen(name, RTLD_NOW | RTLD_LOCAL));
    ASSERT_NE(others.back(), nullptr) << dlerror();
  }
  const size_t before = HeapInUse();
  {
    Library lib(RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib.ok()) << dlerror();
    std::vector<int> first, second;
    std::thread([&] { first = lib.Build("first.kobj"); }).join();
    std::thread([&] { second = lib.Build("second.kobj"); }).join();
    const std::vector<int> success(5, 0);
    EXPECT_EQ(first, success);
    EXPECT_EQ(second, success);
    std::vector<unsigned char> image = ReadBytes("first.kobj");
    EXPECT_GT(image.size(), 10000u);
    EXPECT_EQ(ReadBytes("second.kobj"), image);
    EXPECT_EQ(dlclose(lib.handle), 0);
    EXPECT_EQ(dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  }
  // The block pools went with each compilation, the spare buffers with the
  // library; what the loader keeps for a module it unloaded is small.
  const size_t after = HeapInUse();
  EXPECT_LT(after, before + 16 * 1024) << "in use before: " << before << ", after: " << after;
  for (void* h : others) dlclose(h);
}

}  // namespace
