// Outputs named by descriptors and devices, tried the way the promise "a
// build writes only into what its caller handed it" can break: a descriptor
// number the caller never opened, another spelling of /dev/stdout, a reader
// that went away, an object file named after a device.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/driver_paths.h"
#include "keelo_run.h"
#include "tree_state.h"

namespace {

using namespace keelo_test;

class KeeloDescriptorTest : public KeeloTest {
 protected:
  // Keelo with the test's descriptor `fd` as its standard output.
  RunResult KeeloWritingTo(int fd, const std::vector<std::string>& args) {
    return RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", args, work_, tmp_, 60000, nullptr, {},
                      [fd](pelmora::test::ChildStart& start) { start.Copy(fd, 1); });
  }
  // No private or temporary folder of a build is left.
  void ExpectNothingLeft() {
    for (const std::string& name : NamesBelow(root_.Path()))
      EXPECT_EQ(name.find("keelo-"), std::string::npos) << name;
    EXPECT_TRUE(TmpIsEmpty());
  }
};

// Every spelling of the caller's standard output, and its file named through
// another process's descriptor folder, is written into the open file as
// /dev/stdout is: appended to a log opened for appending, its earlier lines
// kept, the same file.
TEST_F(KeeloDescriptorTest, EverySpellingOfADescriptorIsWrittenIntoIt) {
  ASSERT_EQ(Keelo({"-I", "src", "-L", "list.deps", "sum.c"}).status, 0);
  const std::string list = ReadFile(Work("list.deps"));
  ASSERT_FALSE(list.empty());
  fs::create_symlink("/dev/stdout", Work("out"));
  fs::create_symlink("/dev/fd", Work("fds"));
  const std::string log = root_.Write("build.log", "earlier lines\n");
  const int appending = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  const TreeState before = StateBelow(work_);
  struct stat logBefore {};
  ASSERT_EQ(stat(log.c_str(), &logBefore), 0);
  const std::string names[] = {
      "/dev/./stdout",
      "//dev/stdout",
      "/dev/fd/./1",
      "/dev/fd/../fd/1",
      "out",
      "fds/1",
      "/proc/self/fd/1",
      // The test's own descriptor of the log: the same open file as Keelo's 1.
      "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(appending),
  };
  std::string expected = "earlier lines\n";
  for (const std::string& name : names) {
    RunResult r = KeeloWritingTo(appending, {"-I", "src", "-L", name, "sum.c"});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    expected += list;
    EXPECT_EQ(ReadFile(log), expected) << name;
  }
  close(appending);
  struct stat logAfter {};
  ASSERT_EQ(stat(log.c_str(), &logAfter), 0);
  EXPECT_EQ(logAfter.st_ino, logBefore.st_ino);
  EXPECT_EQ(StateBelow(work_), before);
  ExpectNothingLeft();
}

// A descriptor name for a descriptor that the caller did not hand over (3 to
// 12 are closed for Keelo) is refused as a missing folder is, whatever the
// build opened under that number itself, and nothing changes.
TEST_F(KeeloDescriptorTest, DescriptorsTheCallerDidNotOpenAreRefused) {
  root_.Write("work/list.deps", "old list\n");
  const TreeState before = StateBelow(work_);
  const auto closeTheirs = [](pelmora::test::ChildStart& start) {
    for (int fd = 3; fd <= 12; ++fd) start.Close(fd);
  };
  for (int fd = 3; fd <= 12; ++fd) {
    const std::string name = "/dev/fd/" + std::to_string(fd);
    RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"-I", "src", "-L", name, "sum.c"},
                             work_, tmp_, 60000, nullptr, {}, closeTheirs);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "preprocessor: cannot write '" + name + "': No such file or directory\n");
  }
  EXPECT_EQ(StateBelow(work_), before);
  ExpectNothingLeft();
}

// The object file names the flash image's files: a descriptor or a device is
// refused before anything is written, so that no /dev/stdout.bin is made.
TEST_F(KeeloDescriptorTest, AnObjectFileNamedByADeviceIsRefused) {
  fs::create_symlink("/dev/null", Work("null.kobj"));
  const TreeState before = StateBelow(work_);
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/dev/null", "null.kobj"}) {
    SCOPED_TRACE(name);
    std::map<std::string, bool>
        imageFiles;  // each name the image would get, and whether it was there
    for (const char* extension : {".bin", ".hex"}) {
      const std::string made = driver::ChangeExtension(name, extension);
      imageFiles[made] = fs::exists(fs::symlink_status(made));
    }
    RunResult r = Keelo({"-I", "src", "-o", name, "src/hello.c", "sum.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("Cannot write the object file '") + name +
                         "': it is a device or a descriptor, and the flash image's .bin and .hex "
                         "are named after it\n");
    EXPECT_EQ(r.out, "");
    for (const auto& [made, wasThere] : imageFiles) {
      const bool there = fs::exists(fs::symlink_status(made));
      EXPECT_EQ(there, wasThere) << made;
      if (there && !wasThere) fs::remove(made);  // made by a build that did not refuse
    }
  }
  EXPECT_EQ(StateBelow(work_), before);
  ExpectNothingLeft();
}

// A reader that went away: the write fails with the reason and the output's
// name, the build fails as for any failure, and nothing is left.
TEST_F(KeeloDescriptorTest, AReaderThatWentAwayFailsTheBuild) {
  root_.Write("work/x.kobj", "old object");
  root_.Write("work/x.bin", "old image");
  // The debug lines go to standard output, written before any other output
  // goes in place.
  fs::create_symlink("/dev/stdout", Work("output.kdbg"));
  const TreeState before = StateBelow(work_);
  int pipeEnds[2], socketEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socketEnds), 0);
  close(pipeEnds[0]);
  close(socketEnds[0]);
  for (int fd : {pipeEnds[1], socketEnds[1]}) {
    RunResult r = KeeloWritingTo(fd, {"-I", "src", "-L", "/dev/stdout", "sum.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "preprocessor: cannot write '/dev/stdout': Broken pipe\n");
    r = KeeloWritingTo(fd, {"-I", "src", "-o", "x.kobj", "src/hello.c", "sum.c"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "cannot write file: output.kdbg: Broken pipe\n");
    EXPECT_EQ(StateBelow(work_), before);
    ExpectNothingLeft();
  }
  close(pipeEnds[1]);
  close(socketEnds[1]);
}

}  // namespace
