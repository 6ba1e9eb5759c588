// The memory card on a small disk image file: initialisation and status,
// sector reads and writes (the image never grows), the flush control.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "simulator/library_stubs_memory.h"
#include "simulator/library_stubs_mmc.h"
#include "simulator/tests/stubs_harness.h"
#include "test_support/scratch_folder.h"
#include "test_support/child_process.h"
#include "test_support/failing_calls.h"
#include "test_support/full_file_system.h"
#include "test_support/other_user.h"

namespace drovin::test {
namespace {

enum Mmc : uint16_t {
  kInitialize = 0x8009,
  kStatus = 0x800A,
  kRead = 0x800B,
  kWrite = 0x800C,
  kIoctl = 0x800D,
};

constexpr int kSectors = 8;
constexpr uint16_t kBuffer = 0x4000;

class MemoryCard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.Path().empty());
    folder_ = scratch_.Path();
    image_ = folder_ / "card.ima";
    std::string bytes(kSectors * 512, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 512);
    WriteFile(image_, bytes);
    setenv("DROVIN_MMC_IMAGE", image_.c_str(), 1);
    CloseMmcImage();
  }
  void TearDown() override {
    CloseMmcImage();
    unsetenv("DROVIN_MMC_IMAGE");
  }

  static void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Image() const { return pelmora::test::ReadWholeFile(image_); }

  // Calls a stub with the given frame in a fresh machine, `call` kept for checks.
  static uint32_t Result(StubCall& call, uint16_t number, int width, const Args& args) {
    call.Run(number, static_cast<uint16_t>(width), args);
    return call.SlotValue(static_cast<uint16_t>(width));
  }
  static uint32_t Initialize() {
    StubCall call;
    return Result(call, kInitialize, 1, Args().Byte(0));
  }
  // Nothing but the result word and `size` bytes at the buffer was written.
  static void ExpectWritesWithin(const StubCall& call, uint16_t buffer, int size) {
    const int slot = call.vm.PP - 6;
    for (int a : call.Changed()) {
      const bool inSlot = a == slot || a == slot + 1;
      EXPECT_TRUE(inSlot || static_cast<uint16_t>(a - buffer) < size) << "wrote at " << a;
    }
  }
  static Args Transfer(uint16_t buffer, uint32_t sector, uint8_t count) {
    return Args().Byte(0).Word(buffer).Long(sector).Byte(count);
  }

  pelmora::test::ScratchFolder scratch_;
  std::filesystem::path folder_, image_;
};

TEST_F(MemoryCard, InitialiseOpensTheImage) {
  StubCall call;
  EXPECT_EQ(Result(call, kInitialize, 1, Args().Byte(2)), 0u);
  EXPECT_EQ(call.io.Out(), "drovin::_MmcInitialize(drv=2)\n");
  StubCall status;
  EXPECT_EQ(Result(status, kStatus, 1, Args().Byte(0)), 0u);
  EXPECT_EQ(status.io.Out(), "drovin::_MmcStatus(drv=0)\n");
  EXPECT_EQ(Initialize(), 0u);  // again: the open image is closed first
}

TEST_F(MemoryCard, MissingImageFailsEveryTransfer) {
  setenv("DROVIN_MMC_IMAGE", (folder_ / "missing.ima").c_str(), 1);
  EXPECT_EQ(Initialize(), 1u);
  StubCall status, read, write;
  EXPECT_EQ(Result(status, kStatus, 1, Args().Byte(0)), 1u);
  EXPECT_EQ(Result(read, kRead, 2, Transfer(kBuffer, 0, 1)), 1u);
  EXPECT_EQ(Result(write, kWrite, 2, Transfer(kBuffer, 0, 1)), 1u);
  ExpectWritesWithin(read, kBuffer, 0);
}

TEST_F(MemoryCard, FolderCountsAsMissing) {
  setenv("DROVIN_MMC_IMAGE", folder_.c_str(), 1);
  EXPECT_EQ(Initialize(), 1u);
}

// Two blocks from sector 3 are image bytes 1536 to 2559.
TEST_F(MemoryCard, ReadCopiesSectorsAndShowsTheCallStack) {
  ASSERT_EQ(Initialize(), 0u);
  StubCall call;
  EXPECT_EQ(Result(call, kRead, 2, Transfer(kBuffer, 3, 2)), 0u);
  EXPECT_EQ(call.io.Out(),
            "drovin::_MmcRead(drv=0, buff=4000, sect=3, cnt=2)\n"
            "\t 4660: (0206) 0106 \n"
            "\t 4660: (0000) 0106 \n");
  EXPECT_EQ(ReadBytes(call.vm, kBuffer, 1024), Image().substr(1536, 1024));
  ExpectWritesWithin(call, kBuffer, 1024);
}

TEST_F(MemoryCard, ReadPastTheEndKeepsWhatWasRead) {
  ASSERT_EQ(Initialize(), 0u);
  StubCall call;
  EXPECT_EQ(Result(call, kRead, 2, Transfer(kBuffer, kSectors - 1, 2)), 1u);
  EXPECT_EQ(ReadBytes(call.vm, kBuffer, 512), Image().substr((kSectors - 1) * 512));
  ExpectWritesWithin(call, kBuffer, 512);

  StubCall far;  // sector 0xFFFFFFFF: far beyond the image, printed as signed
  EXPECT_EQ(Result(far, kRead, 2, Transfer(kBuffer, 0xFFFFFFFF, 1)), 1u);
  EXPECT_EQ(far.io.Out().substr(0, 50), "drovin::_MmcRead(drv=0, buff=4000, sect=-1, cnt=1)");
}

TEST_F(MemoryCard, ReadWrapsAtTheEndOfMemory) {
  ASSERT_EQ(Initialize(), 0u);
  StubCall call;
  EXPECT_EQ(Result(call, kRead, 2, Transfer(0xFF00, 0, 1)), 0u);
  EXPECT_EQ(ReadBytes(call.vm, 0xFF00, 512), Image().substr(0, 512));
}

TEST_F(MemoryCard, WriteStoresSectorsAndFlushes) {
  ASSERT_EQ(Initialize(), 0u);
  StubCall call;
  call.vm.FillBlock(kBuffer, 'w', 512);
  const std::string before = Image();
  EXPECT_EQ(Result(call, kWrite, 2, Transfer(kBuffer, 1, 1)), 0u);
  EXPECT_EQ(call.io.Out().substr(0, 51), "drovin::_MmcWrite(drv=0, buff=4000, sect=1, cnt=1)\n");
  StubCall sync;
  EXPECT_EQ(Result(sync, kIoctl, 2, Args().Byte(0).Byte(0).Word(0x1234)), 0u);
  EXPECT_EQ(sync.io.Out(), "drovin::_MmcIoctl(drv=0, ctl=0, param=1234)\n");
  std::string expected = before;
  expected.replace(512, 512, std::string(512, 'w'));
  EXPECT_EQ(Image(), expected);
}

// A sync that cannot make the writes reach the storage (the disk reports an
// error) is the card's error result, never a success; where the storage
// takes them it succeeds.
TEST_F(MemoryCard, SyncThatCannotReachTheStorageFails) {
  const auto syncResult = [] {
    StubCall sync;
    const uint32_t result = Result(sync, kIoctl, 2, Args().Byte(0).Byte(0).Word(0));
    return sync.io.Out() == "drovin::_MmcIoctl(drv=0, ctl=0, param=0000)\n" ? result : 99u;
  };
  ASSERT_EQ(Initialize(), 0u);
  StubCall write;
  write.vm.FillBlock(kBuffer, 'w', 512);
  ASSERT_EQ(Result(write, kWrite, 2, Transfer(kBuffer, 1, 1)), 0u);
  EXPECT_TRUE(pelmora::test::WithFailingCalls({SYS_fsync, SYS_fdatasync}, EIO,
                                              [&] { return syncResult() == 1u; }));
  EXPECT_EQ(syncResult(), 0u);
}

// The card image is swapped for a link to another file at the moment it is
// opened (another program acting at the worst moment): the link is not
// followed, so the card is not used, and the file the link led to is not
// written.
TEST_F(MemoryCard, ImageSwappedWhileItIsOpenedIsNotUsed) {
  const std::string other = folder_ / "other.ima", aside = folder_ / "aside.ima";
  WriteFile(other, std::string(kSectors * 512, 'o'));
  const std::string before = Image();
  bool swapped = false;
  const bool refused = pelmora::test::WithOpeningsWatched(
      [&](const std::string& path) {
        if (swapped || std::filesystem::path(path).filename() != image_.filename()) return;
        swapped = std::rename(image_.c_str(), aside.c_str()) == 0 &&
                  symlink("other.ima", image_.c_str()) == 0;
      },
      [&] {
        StubCall initialize, write;
        const uint32_t opened = Result(initialize, kInitialize, 1, Args().Byte(0));
        write.vm.FillBlock(kBuffer, 'w', 512);
        const uint32_t written = Result(write, kWrite, 2, Transfer(kBuffer, 0, 1));
        return opened == 1u && written == 1u &&
               initialize.io.Err() == "cannot use the memory card image: '" + image_.string() +
                                          "' changed while it was opened\n";
      });
  EXPECT_TRUE(swapped);
  EXPECT_TRUE(refused);
  EXPECT_EQ(pelmora::test::ReadWholeFile(other), std::string(kSectors * 512, 'o'));
  ASSERT_EQ(unlink(image_.c_str()), 0);
  ASSERT_EQ(std::rename(aside.c_str(), image_.c_str()), 0);
  EXPECT_EQ(Image(), before);
  EXPECT_EQ(Initialize(), 0u);  // the image at its place is the card again
}

// Writes never grow the image: a block past its end is not written.
TEST_F(MemoryCard, WritePastTheEndDoesNotGrowTheImage) {
  ASSERT_EQ(Initialize(), 0u);
  StubCall call;
  call.vm.FillBlock(kBuffer, 'w', 1024);
  EXPECT_EQ(Result(call, kWrite, 2, Transfer(kBuffer, kSectors - 1, 2)), 1u);
  StubCall beyond;
  EXPECT_EQ(Result(beyond, kWrite, 2, Transfer(kBuffer, kSectors + 3, 1)), 1u);
  CloseMmcImage();
  const std::string image = Image();
  ASSERT_EQ(image.size(), kSectors * 512u);
  EXPECT_EQ(image.substr((kSectors - 1) * 512), std::string(512, 'w'));
}

// On a full disk a block that cannot reach the card's file is an error the
// program is told of, and the sync that follows has nothing left to write.
// The card image is sparse, as a copied empty card may be: writing into it
// needs room that the disk has not.
TEST_F(MemoryCard, WriteOnAFullDiskFails) {
  pelmora::test::FullFileSystem full(folder_ / "full", "card.ima", "");
  if (full.Path().empty()) GTEST_SKIP() << "no full file system: the test may not mount one";
  const std::string card = full.Path() + "/card.ima";
  ASSERT_EQ(truncate(card.c_str(), kSectors * 512), 0);
  setenv("DROVIN_MMC_IMAGE", card.c_str(), 1);
  ASSERT_EQ(Initialize(), 0u);
  StubCall write;
  write.vm.FillBlock(kBuffer, 'w', 1024);
  EXPECT_EQ(Result(write, kWrite, 2, Transfer(kBuffer, 0, 2)), 1u);
  StubCall sync;
  EXPECT_EQ(Result(sync, kIoctl, 2, Args().Byte(0).Byte(0).Word(0)), 0u);
  StubCall read;
  EXPECT_EQ(Result(read, kRead, 2, Transfer(kBuffer, 0, 1)), 0u);
  EXPECT_EQ(ReadBytes(read.vm, kBuffer, 512), std::string(512, '\0'));
  CloseMmcImage();
  EXPECT_EQ(pelmora::test::ReadWholeFile(card), std::string(kSectors * 512, '\0'));
}

// In a shared folder (sticky and writable by all, as the temporary folder
// is) another user's entry in the card image's place is not used, as the
// build does not use it for its outputs: a link of theirs is not followed,
// a file of theirs (even one everyone may write) is not written. The card is
// not opened, the program gets the card's error results, the user a message
// that says why, and no file is written. A link of the user's own there is
// followed.
TEST_F(MemoryCard, AnotherUsersEntriesInASharedFolderAreNotUsed) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string shared = folder_ / "shared";
  std::filesystem::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string theirs(kSectors * 512, 't');
  ASSERT_TRUE(pelmora::test::AsOtherUser(shared, [&theirs] {
    if (symlink("../card.ima", "link.ima") != 0) return false;
    std::ofstream(std::string("file.ima"), std::ios::binary) << theirs;
    return chmod("file.ima", 0666) == 0;
  }));
  ASSERT_EQ(symlink("../card.ima", (shared + "/mine.ima").c_str()), 0);
  const std::string before = Image();

  for (const char* kind : {"link", "file"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string(kind) + ".ima";
    setenv("DROVIN_MMC_IMAGE", (shared + "/" + name).c_str(), 1);
    StubCall initialize;
    EXPECT_EQ(Result(initialize, kInitialize, 1, Args().Byte(0)), 1u);
    EXPECT_EQ(initialize.io.Err(), "cannot use the memory card image: '" + shared + "/" + name +
                                       "' is a " + kind +
                                       " of another user in the shared folder '" + shared + "'\n");
    StubCall status, write;
    EXPECT_EQ(Result(status, kStatus, 1, Args().Byte(0)), 1u);
    write.vm.FillBlock(kBuffer, 'w', 512);
    EXPECT_EQ(Result(write, kWrite, 2, Transfer(kBuffer, 0, 1)), 1u);
    EXPECT_EQ(Image(), before);
    EXPECT_EQ(pelmora::test::ReadWholeFile(shared + "/file.ima"), theirs);
  }

  setenv("DROVIN_MMC_IMAGE", (shared + "/mine.ima").c_str(), 1);
  EXPECT_EQ(Initialize(), 0u);
}

TEST_F(MemoryCard, OtherControlCodesAreInvalid) {
  StubCall call;
  EXPECT_EQ(Result(call, kIoctl, 2, Args().Byte(0).Byte(3).Word(0)), 4u);
  EXPECT_EQ(call.io.Out(), "drovin::_MmcIoctl(drv=0, ctl=3, param=0000)\n");
}

}  // namespace
}  // namespace drovin::test
