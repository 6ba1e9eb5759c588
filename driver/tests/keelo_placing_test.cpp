// How the Keelo program puts its outputs in place, tried the way the promise
// "a build is all or nothing and never touches a file it does not own" can
// break: a file system without hard links or fallocate, a folder that takes
// no new entry, an output named by an open descriptor, a second user of the
// machine, signals and kills at any moment.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "keelo_run.h"
#include "tree_state.h"
#include "test_support/child_process.h"
#include "test_support/other_user.h"

namespace {

using namespace keelo_test;

// The names below the folder that belong to a build's private folders.
std::vector<std::string> StagingLeft(const std::string& folder) {
  std::vector<std::string> left;
  for (const std::string& name : NamesBelow(folder))
    if (name.find(".keelo-") != std::string::npos || name.rfind("keelo-", 0) == 0)
      left.push_back(name);
  return left;
}

// Whether a name that StagingLeft gives is the staged file of the output
// `output` ("<number>.<output>" in a private folder).
bool IsStagedFileOf(const std::string& name, const std::string& output) {
  const std::string last = name.substr(name.rfind('/') + 1);
  return last != name && last.ends_with("." + output) &&
         last.find_first_not_of("0123456789") == last.size() - output.size() - 1;
}

// Makes the folder take no new entry (or take them again): immutable for the
// superuser, whom rights do not stop, read-only for anyone else. False when
// the file system cannot.
bool SealFolder(const std::string& folder, bool sealed) {
  if (geteuid() != 0) return chmod(folder.c_str(), sealed ? 0555 : 0755) == 0;
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = sealed ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return done;
}

// The process ids of the running children of a process.
std::vector<pid_t> ChildrenOf(pid_t pid) {
  const std::string list =
      ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (size_t at = 0; at < list.size();) {
    size_t end = list.find(' ', at);
    if (end == std::string::npos) end = list.size();
    if (end > at) children.push_back(std::stoi(list.substr(at, end - at)));
    at = end + 1;
  }
  return children;
}

// Waits until the build runs a program (the preprocessor blocked on its
// header) while `ready` holds; its process id, or -1 when the build ended
// first.
pid_t WaitForChildOf(
    pid_t pid, const std::function<bool()>& ready = [] { return true; }) {
  while (pelmora::test::IsProcessRunning(pid)) {
    std::vector<pid_t> children = ChildrenOf(pid);
    if (!children.empty() && ready()) return children[0];
    usleep(2000);
  }
  return -1;
}

class KeeloPlacingTest : public KeeloTest {
 protected:
  void SetUp() override {
    KeeloTest::SetUp();
    root_.Write("work/a.c", "int a;\n");
  }
  // Keelo in the folder with the shim's settings (none: no shim).
  RunResult KeeloIn(const std::string& folder, const std::vector<std::string>& args,
                    const std::vector<std::string>& shim = {}, int limitMs = -1,
                    const std::function<void(pid_t)>& whileRunning = nullptr) {
    return RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", args, folder, tmp_, limitMs, whileRunning,
                      ShimEnvironment(shim));
  }
  // The bytes a plain build with these arguments writes to each output, in
  // a copy of the sources.
  std::map<std::string, std::string> Reference(const std::vector<std::string>& args,
                                               const std::vector<std::string>& outputs) {
    const std::string ref = root_ / "ref";
    fs::remove_all(ref);
    fs::create_directories(ref + "/m");
    fs::copy(work_ + "/src", ref + "/src");
    for (const char* name : {"sum.c", "a.c"}) fs::copy(Work(name), ref + "/" + name);
    RunResult r = KeeloIn(ref, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> bytes;
    for (const std::string& output : outputs) bytes[output] = ReadFile(ref + "/" + output);
    return bytes;
  }
  void ExpectNothingLeft() {
    EXPECT_EQ(StagingLeft(root_.Path()), std::vector<std::string>{});
    EXPECT_TRUE(TmpIsEmpty());
  }
};

using Files = std::vector<std::pair<std::string, std::string>>;
constexpr char kFifo[] = "<fifo>";  // a file that is a FIFO
constexpr char kLinkTo[] = "-> ";   // a file that is a link to the rest

void WriteFiles(ScratchFolder& root, const Files& files) {
  for (const auto& [name, bytes] : files) {
    if (bytes == kFifo)
      ASSERT_EQ(mkfifo(root.File("work/" + name).c_str(), 0600), 0);
    else if (bytes.rfind(kLinkTo, 0) == 0)
      fs::create_symlink(bytes.substr(3), root.File("work/" + name));
    else
      root.Write("work/" + name, bytes);
  }
}

// "file" or "file=other": an output that ends as `file`, holding the bytes
// the plain build writes to `other` (where links led it elsewhere).
std::pair<std::string, std::string> OutputAndReference(const std::string& built) {
  const size_t equals = built.find('=');
  if (equals == std::string::npos) return {built, built};
  return {built.substr(0, equals), built.substr(equals + 1)};
}

// Every output goes in place, or none does, whatever the file system lacks
// and wherever a later step fails; afterwards every file holds the bytes it
// should, links stay links, and files written where they stand (in a folder
// that takes no new entry) keep their inode.
TEST_F(KeeloPlacingTest, AllOrNothingOnEveryRoute) {
  const std::vector<std::string> x = {"-o", "x.kobj", "src/hello.c", "sum.c"};
  const std::vector<std::string> p = {"-o", "m/p.kobj", "src/hello.c", "sum.c"};
  const std::vector<std::string> xOutputs = {"x.kobj", "x.bin", "x.hex", "output.kdbg"};
  const std::vector<std::string> pOutputs = {"m/p.kobj", "m/p.bin", "m/p.hex", "output.kdbg"};
  const Files earlierX = {{"x.kobj", "old object"},
                          {"x.bin", "old image"},
                          {"x.hex", "old hex"},
                          {"output.kdbg", "old lines"},
                          {"y.kobj", "kept"}};
  // What a folder that takes no new entry answers (SealFolder).
  const std::string sealedReason = geteuid() == 0 ? "Operation not permitted" : "Permission denied";
  const Files earlierP = {{"m/p.kobj", "old object"},
                          {"m/p.bin", "old image"},
                          {"m/p.hex", "old hex"},
                          {"output.kdbg", "old lines"}};
  struct Case {
    const char* shows;
    std::vector<std::string> args;
    std::vector<std::string> shim;
    Files before;
    int status;
    std::string err;                 // the end of standard error
    std::vector<std::string> built;  // the outputs that hold the build's bytes afterwards
    bool sealed = false;             // the folder m takes no new entry
  } const cases[] = {
      {"outputs replace the earlier ones", x, {}, earlierX, 0, "", xOutputs},
      {"a rename that fails takes back the ones before it",
       x,
       {"KEELO_SHIM_FAIL_PLACING=4"},
       earlierX,
       1,
       "cannot write file: x.hex: Input/output error\n",
       {}},
      {"new outputs are taken back",
       x,
       {"KEELO_SHIM_FAIL_PLACING=3"},
       {},
       1,
       "cannot write file: x.bin: Input/output error\n",
       {}},
      {"without hard links or exchanging renames",
       x,
       {"KEELO_SHIM_NO_LINKS=1"},
       earlierX,
       0,
       "",
       xOutputs},
      {"without hard links a replaced file is renamed back",
       x,
       {"KEELO_SHIM_NO_LINKS=1", "KEELO_SHIM_FAIL_PLACING=3"},
       earlierX,
       1,
       "cannot write file: x.bin: Input/output error\n",
       {}},
      {"a folder that takes no new entry is written where the files stand",
       p,
       {},
       earlierP,
       0,
       "",
       pOutputs,
       true},
      {"without fallocate too", p, {"KEELO_SHIM_NO_FALLOCATE=1"}, earlierP, 0, "", pOutputs, true},
      {"files written in place get their bytes back when a rename fails",
       p,
       {"KEELO_SHIM_FAIL_PLACING=1"},
       earlierP,
       1,
       "cannot write file: output.kdbg: Input/output error\n",
       {},
       true},
      {"files grown without fallocate shrink back",
       p,
       {"KEELO_SHIM_NO_FALLOCATE=1", "KEELO_SHIM_FAIL_PLACING=1"},
       earlierP,
       1,
       "cannot write file: output.kdbg: Input/output error\n",
       {},
       true},
      {"an output that cannot be made fails the build before anything changes",
       p,
       {},
       {{"m/p.kobj", "old object"}, {"output.kdbg", "old lines"}},
       1,
       "cannot create file: m/p.bin: " + sealedReason + "\n",
       {},
       true},
      {"a FIFO without a reader fails at once, before anything changes",
       {"-o", "f.kobj", "src/hello.c", "sum.c"},
       {},
       {{"f.kobj", kFifo}, {"output.kdbg", "old"}},
       1,
       "cannot create file: f.kobj: No such device or address\n",
       {}},
      {"the image tool's files move to where links of the user's own lead",
       x,
       {},
       {{"z.img", "old image"},
        {"x.bin", "-> z.img"},
        {"sub/y.hex", "old hex"},
        {"x.hex", "-> sub/y.hex"},
        {"output.kdbg", "old lines"}},
       0,
       "",
       {"x.kobj", "z.img=x.bin", "sub/y.hex=x.hex", "output.kdbg"}},
      {"-p with -L keeps the user's a.i as it was",
       {"-p", "-L", "a.deps", "a.c"},
       {},
       {{"a.i", "the user's a.i\n"}, {"a.deps", "old list\n"}},
       0,
       "",
       {"a.deps"}},
  };
  fs::create_directories(Work("m"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shows);
    std::vector<std::string> args = {"-I", "src"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<std::string> referenced;
    for (const std::string& built : c.built) referenced.push_back(OutputAndReference(built).second);
    const auto reference = Reference(args, referenced);
    WriteFiles(root_, c.before);
    const TreeState before = StateBelow(work_);
    if (c.sealed && !SealFolder(Work("m"), true)) {
      ADD_FAILURE() << "the test cannot make a folder that takes no new entry";
      continue;
    }
    RunResult r = KeeloIn(work_, args, c.shim, 120000);
    if (c.sealed) { ASSERT_TRUE(SealFolder(Work("m"), false)); }
    EXPECT_EQ(r.status, c.status) << r.err;
    ASSERT_GE(r.err.size(), c.err.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << r.err;
    TreeState after = StateBelow(work_);
    for (const std::string& built : c.built) {
      const auto [output, referenceName] = OutputAndReference(built);
      EXPECT_EQ(after[output].what, "file:" + reference.at(referenceName)) << output;
      const bool inPlace = c.sealed && output.rfind("m/", 0) == 0;
      if (before.count(output)) {
        EXPECT_EQ(after[output].inode == before.at(output).inode, inPlace) << output;
      }
      after.erase(output);
    }
    TreeState unchanged = before;
    for (const std::string& built : c.built) unchanged.erase(OutputAndReference(built).first);
    EXPECT_EQ(after, unchanged);
    ExpectNothingLeft();
    for (const auto& [name, bytes] : c.before) fs::remove(Work(name));
    for (const std::string& built : c.built) fs::remove(Work(OutputAndReference(built).first));
    fs::remove(Work("output.kdbg"));
  }
}

// An output named by an open descriptor is written into the open file at its
// place: appended to a log opened for appending (the same file, its earlier
// lines kept), into a pipe, into standard error.
TEST_F(KeeloPlacingTest, OutputsNamedByADescriptorAreWrittenIntoIt) {
  RunResult r = Keelo({"-I", "src", "-L", "list.deps", "sum.c"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string list = ReadFile(Work("list.deps"));
  ASSERT_FALSE(list.empty());
  const std::string log = root_.Write("build.log", "earlier lines\n");
  struct stat before {};
  stat(log.c_str(), &before);
  const int appending = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(appending, 0);
  auto toLog = [&](pelmora::test::ChildStart& start) { start.Copy(appending, 1); };
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"-I", "src", "-L", name, "sum.c"}, work_, tmp_,
                   -1, nullptr, {}, toLog);
    EXPECT_EQ(r.status, 0) << name << r.err;
  }
  close(appending);
  struct stat after {};
  stat(log.c_str(), &after);
  EXPECT_EQ(ReadFile(log), "earlier lines\n" + list + list + list);
  EXPECT_EQ(after.st_ino, before.st_ino);

  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  r = RunProgram(
      PELMORA_TOOLCHAIN_DIR "/Keelo", {"-I", "src", "-L", "/dev/stdout", "sum.c"}, work_, tmp_, -1,
      [&](pid_t) { close(ends[1]); }, {},
      [&](pelmora::test::ChildStart& start) { start.Copy(ends[1], 1); });
  EXPECT_EQ(r.status, 0) << r.err;
  std::string piped(65536, '\0');
  piped.resize(
      static_cast<size_t>(std::max<ssize_t>(0, read(ends[0], piped.data(), piped.size()))));
  close(ends[0]);
  EXPECT_EQ(piped, list);

  r = Keelo({"-I", "src", "-L", "/dev/stderr", "sum.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, list);
  EXPECT_EQ(StagingLeft(root_.Path()), std::vector<std::string>{});
  EXPECT_TRUE(TmpIsEmpty());
}

// How the process ended (its wait status), waiting a minute at most: -1 when
// it still ran then (it is killed).
int EndOf(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(20000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A header that is a FIFO blocks the preprocessor; one SIGTERM, sent once it
// waits there (a writer can open the FIFO: a reader waits on it; the writer
// stays open, so that the reader goes on waiting), is passed on to it, and
// the build ends by the signal with no program left running and nothing left
// behind.
TEST_F(KeeloPlacingTest, OneSignalEndsABlockedPreprocessor) {
  root_.Write("work/fifo.c", "#include \"pipe.h\"\nint x;\n");
  ASSERT_EQ(mkfifo(Work("pipe.h").c_str(), 0600), 0);
  const TreeState before = StateBelow(work_);
  pid_t child = -1;
  int end = -1, writer = -1;
  KeeloIn(work_, {"-c", "fifo.c"}, {}, -1, [&](pid_t pid) {
    child = WaitForChildOf(pid, [&] {
      writer = open(Work("pipe.h").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return writer >= 0;
    });
    kill(pid, SIGTERM);
    end = EndOf(pid);
  });
  if (writer >= 0) close(writer);
  EXPECT_GT(child, 0);
  // Ended by the signal, not killed when the minute was over.
  EXPECT_TRUE(end != -1 && WIFSIGNALED(end) && WTERMSIG(end) == SIGTERM) << end;
  EXPECT_FALSE(pelmora::test::IsProcessRunning(child));
  EXPECT_EQ(StateBelow(work_), before);
  ExpectNothingLeft();
}

// A second signal, while the program the first was passed on to goes on (it
// ignores it), ends that program and removes every staged and temporary file
// before the build ends.
TEST_F(KeeloPlacingTest, ASecondSignalLeavesNothingBehind) {
  root_.Write("work/fifo.c", "#include \"pipe.h\"\nint x;\n");
  ASSERT_EQ(mkfifo(Work("pipe.h").c_str(), 0600), 0);
  const TreeState before = StateBelow(work_);
  pid_t child = -1;
  bool staged = false;
  RunResult r = KeeloIn(work_, {"-p", "-c", "a.c", "fifo.c"}, {"KEELO_SHIM_CHILD_IGNORES=1"}, 60000,
                        [&](pid_t pid) {
                          // a.i waits to go in place while fifo.c is preprocessed.
                          child = WaitForChildOf(pid, [&] { return !StagingLeft(work_).empty(); });
                          staged = child > 0;
                          kill(pid, SIGTERM);
                          kill(pid, SIGINT);
                        });
  EXPECT_GT(child, 0);
  EXPECT_TRUE(staged);
  EXPECT_EQ(r.status, -1);
  EXPECT_FALSE(pelmora::test::IsProcessRunning(child));
  EXPECT_EQ(StateBelow(work_), before);
  ExpectNothingLeft();
}

// A signal that comes once the first output has changed is held: every new
// output goes in place and the build ends with exit code 0, as the outputs
// tell.
TEST_F(KeeloPlacingTest, ASignalWhileOutputsGoInPlaceIsHeld) {
  const std::vector<std::string> args = {"-I", "src", "-o", "x.kobj", "src/hello.c", "sum.c"};
  const std::vector<std::string> outputs = {"x.kobj", "x.bin", "x.hex", "output.kdbg"};
  const auto reference = Reference(args, outputs);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    WriteFiles(root_, {{"x.kobj", "old object"}, {"x.bin", "old image"}, {"output.kdbg", "old"}});
    RunResult r =
        KeeloIn(work_, args, {"KEELO_SHIM_SIGNAL_AT_PLACING=" + std::to_string(signal)}, 120000);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& output : outputs)
      EXPECT_EQ(ReadFile(Work(output)), reference.at(output)) << output;
    ExpectNothingLeft();
  }
}

// An output that is a FIFO gets its bytes once every output is ready, with
// the signals held: one signal does not stop a write that waits for the
// reader, and the build ends as it would have; a second one stops it, and
// the build fails with every other file as it was.
TEST_F(KeeloPlacingTest, AWriteIntoAFifoStopsAtTheSecondSignal) {
  const std::vector<std::string> args = {"-I", "src", "-o", "x.kobj", "src/hello.c", "sum.c"};
  const auto reference = Reference(args, {"x.bin"});
  ASSERT_EQ(mkfifo(Work("x.bin").c_str(), 0600), 0);
  for (int signals : {1, 2}) {
    SCOPED_TRACE(signals);
    WriteFiles(root_, {{"x.kobj", "old object"}, {"x.hex", "old hex"}, {"output.kdbg", "old"}});
    const TreeState before = StateBelow(work_);
    const int reader = open(Work("x.bin").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::string read;
    int queued = 0;
    RunResult r = KeeloIn(work_, args, {}, 60000, [&](pid_t pid) {
      // The build waits for the reader once the pipe is full.
      while (pelmora::test::IsProcessRunning(pid) &&
             (ioctl(reader, FIONREAD, &queued) != 0 || queued < 4096 * 16))
        usleep(2000);
      kill(pid, SIGTERM);
      if (signals == 2) {
        kill(pid, SIGINT);
        return;
      }
      fcntl(reader, F_SETFL, 0);  // read to the end: the build's end closes the FIFO
      char buffer[65536];
      for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) != 0;)
        if (n > 0) read.append(buffer, static_cast<size_t>(n));
    });
    close(reader);
    EXPECT_GE(queued, 4096 * 16) << "the build ended before its write waited";
    const std::string waiting = "waiting for the reader of x.bin; a second signal stops\n";
    if (signals == 1) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, waiting);
      EXPECT_EQ(read, reference.at("x.bin"));
      EXPECT_NE(ReadFile(Work("x.kobj")), "old object");
    } else {
      EXPECT_EQ(r.status, 1);
      // Told of the wait when the first signal came alone.
      const std::string failed = "cannot write file: x.bin: Interrupted system call\n";
      EXPECT_TRUE(r.err == failed || r.err == waiting + failed) << r.err;
      EXPECT_EQ(StateBelow(work_), before);
    }
    ExpectNothingLeft();
  }
}

// Builds killed at random moments leave their private folders; one more
// build removes every one of them, and every temporary file of theirs.
TEST_F(KeeloPlacingTest, KilledBuildsLeaveNothingAfterTheNextOne) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the killed builds' programs end here
  root_.Write("work/res/sounds.mco",
              "mco 1\nsegment SOUNDS const\npublic snd_beep\ndata 01 02 03 04\nend\n");
  root_.Write("work/player.c",
              "extern far const char snd_beep;\nint main(void)\n{\n"
              "    _PlaySnd(1, &snd_beep, 0);\n    return 0;\n}\n");
  const std::vector<std::string> args = {"-p", "-r",          "res/sounds.mco",
                                         "-o", "player.kobj", "player.c"};
  ASSERT_EQ(Keelo(args).status, 0);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(Keelo(args).status, 0);
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
  std::mt19937 random(33);
  std::uniform_int_distribution<long> moment(0, duration);
  int leftBehind = 0;
  for (int trial = 0; trial < 30; ++trial) {
    RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", args, work_, tmp_, -1, [&](pid_t pid) {
      usleep(static_cast<useconds_t>(moment(random)));
      kill(pid, SIGKILL);
    });
    while (waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {}  // the programs it left
    leftBehind += !StagingLeft(root_.Path()).empty();
  }
  EXPECT_GT(leftBehind, 0) << "no kill came while a build ran";
  RunResult r = Keelo(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Work("player.bin")).substr(0x30000), "\x01\x02\x03\x04");
  ExpectNothingLeft();
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// The build's private folders in the folder itself (not below it).
std::vector<std::string> PrivateFoldersIn(const std::string& folder) {
  std::vector<std::string> left = StagingLeft(folder);
  std::erase_if(left, [](const std::string& name) { return name.find('/') != std::string::npos; });
  return left;
}

// The user's folders named like a build's, beside the outputs and in the
// temporary folder, with files in them, are the user's: a build leaves them
// whole, and so does the build after a killed one, which removes only what
// the killed build made.
TEST_F(KeeloPlacingTest, FoldersNamedLikeABuildsStay) {
  root_.Write("work/m.c", "int main(void) { return 0; }\n");
  root_.Write("work/.keelo-backup/notes.txt", "backup");
  root_.Write("work/.keelo-abcdef/results.txt", "results");
  root_.Write("tmp/keelo-master/src/important.txt", "work");
  root_.Write("tmp/keelo-abcdef/x", "x");
  root_.Write("work/fifo.c", "#include \"pipe.h\"\nint x;\n");
  ASSERT_EQ(mkfifo(Work("pipe.h").c_str(), 0600), 0);
  ASSERT_EQ(chmod((root_ / "work/.keelo-abcdef").c_str(), 0700), 0);
  ASSERT_EQ(chmod((root_ / "tmp/keelo-abcdef").c_str(), 0700), 0);
  const TreeState work = StateBelow(work_), tmp = StateBelow(tmp_);
  // A build killed while its private folders hold a staged text.
  auto staged = [&] {
    for (const std::string& name : StagingLeft(work_))
      if (IsStagedFileOf(name, "a.i")) return true;
    return false;
  };
  RunResult killed = KeeloIn(work_, {"-p", "-c", "a.c", "fifo.c"}, {}, 60000, [&](pid_t pid) {
    const pid_t child = WaitForChildOf(pid, staged);
    kill(pid, SIGKILL);
    if (child > 0) kill(child, SIGKILL);
  });
  ASSERT_EQ(killed.status, -1);
  RunResult r = KeeloIn(work_, {"-p", "-o", "x.kobj", "m.c"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* output : {"x.kobj", "x.bin", "x.hex", "output.kdbg", "m.i"})
    EXPECT_TRUE(fs::remove(Work(output))) << output;
  EXPECT_EQ(StateBelow(work_), work);
  EXPECT_EQ(StateBelow(tmp_), tmp);
}

// In a folder that a group may write, another member renames the victim's
// folder (which he could not remove) to the name of a private folder that a
// killed build of the victim left, and that folder away: the victim's next
// build finds its record, but not its mark, and leaves the folder whole.
TEST_F(KeeloPlacingTest, AFolderRenamedByAnotherUserStays) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string team = root_ / "team";
  fs::create_directories(team);
  ASSERT_EQ(chown(team.c_str(), 0, pelmora::test::kOtherUser), 0);
  ASSERT_EQ(chmod(team.c_str(), 0770), 0);
  root_.Write("team/a.c", "int main(void) { return 0; }\n");
  root_.Write("team/fifo.c", "#include \"pipe.h\"\nint x;\n");
  ASSERT_EQ(mkfifo((team + "/pipe.h").c_str(), 0600), 0);
  root_.Write("team/results/run1.txt", "first run");
  ASSERT_EQ(chmod((team + "/results").c_str(), 0700), 0);
  RunResult killed = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"-p", "-c", "a.c", "fifo.c"}, team,
                                tmp_, 60000, [&](pid_t pid) {
                                  const pid_t child = WaitForChildOf(
                                      pid, [&] { return !StagingLeft(team).empty(); });
                                  kill(pid, SIGKILL);
                                  if (child > 0) kill(child, SIGKILL);
                                });
  ASSERT_EQ(killed.status, -1);
  const std::vector<std::string> left = PrivateFoldersIn(team);
  ASSERT_EQ(left.size(), 1u);
  const std::string abandoned = left[0];
  ASSERT_TRUE(pelmora::test::AsOtherUser(team, [&] {
    return rename(abandoned.c_str(), "junk") == 0 && rename("results", abandoned.c_str()) == 0;
  }));
  const TreeState before = StateBelow(team + "/" + abandoned);
  RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"-o", "b.kobj", "a.c"}, team, tmp_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(StateBelow(team + "/" + abandoned), before);
  EXPECT_EQ(ReadFile(team + "/" + abandoned + "/run1.txt"), "first run");
}

// Where names cannot be exchanged, a file being replaced first moves aside
// into the private folder. A build killed right then leaves it there; the
// next build beside it (of another program) gives it its name again, the
// same file. Where the name was taken meanwhile, the file stays where it is
// and the message says where.
TEST_F(KeeloPlacingTest, AFileMovedAsideByAKilledBuildComesBack) {
  const std::vector<std::string> x = {"-I", "src", "-o", "x.kobj", "src/hello.c", "sum.c"};
  root_.Write("work/b.c", "int main(void) { return 0; }\n");
  for (const bool taken : {false, true}) {
    SCOPED_TRACE(taken);
    WriteFiles(root_, {{"x.kobj", "old object"}, {"x.bin", "old image"}, {"x.hex", "old hex"}});
    const TreeState before = StateBelow(work_);
    RunResult killed =
        KeeloIn(work_, x, {"KEELO_SHIM_NO_LINKS=1", "KEELO_SHIM_KILL_AFTER_ASIDE=1"});
    ASSERT_EQ(killed.status, -1) << killed.err;
    ASSERT_FALSE(Exists("x.kobj"));
    const std::vector<std::string> left = PrivateFoldersIn(work_);
    ASSERT_EQ(left.size(), 1u);
    if (taken) root_.Write("work/x.kobj", "new work");
    RunResult r = KeeloIn(work_, {"-o", "y.kobj", "b.c"});
    EXPECT_EQ(r.status, 0) << r.err;
    TreeState after = StateBelow(work_);
    for (const char* output : {"y.kobj", "y.bin", "y.hex", "output.kdbg"})
      EXPECT_EQ(after.erase(output), 1u) << output;
    if (!taken) {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(after, before);
      ExpectNothingLeft();
      continue;
    }
    const std::string kept = left[0] + "/aside/x.kobj";
    EXPECT_EQ(r.err, "kept '" + Work(kept) + "': a build that was killed had moved '" +
                         Work("x.kobj") + "' aside, and that name is taken now\n");
    EXPECT_EQ(after.at(kept), before.at("x.kobj"));
    EXPECT_EQ(after.at("x.kobj").what, "file:new work");
    for (const char* name : {"x.bin", "x.hex", "a.c", "sum.c", "src/hello.c"})
      EXPECT_EQ(after.at(name), before.at(name)) << name;
    fs::remove_all(Work(left[0]));
    fs::remove(Work("x.kobj"));
  }
}

// A second signal removes every private folder, however many: here one
// beside each of twenty sources, whose kept texts wait to go in place.
TEST_F(KeeloPlacingTest, ASecondSignalRemovesEveryFolder) {
  std::vector<std::string> args = {"-p", "-c"};
  constexpr int kFolders = 20;
  for (int i = 0; i < kFolders; ++i) {
    const std::string source = "d" + std::to_string(i) + "/s.c";
    const std::string name = "int x" + std::to_string(i) + ";\n";
    root_.Write("work/" + source, i + 1 < kFolders ? name : "#include \"pipe.h\"\n" + name);
    args.push_back(source);
  }
  ASSERT_EQ(mkfifo(Work("d" + std::to_string(kFolders - 1) + "/pipe.h").c_str(), 0600), 0);
  const TreeState before = StateBelow(work_);
  auto textsStaged = [&] {
    const std::vector<std::string> left = StagingLeft(work_);
    return std::count_if(left.begin(), left.end(),
                         [](const std::string& name) { return IsStagedFileOf(name, "s.i"); });
  };
  pid_t child = -1;
  RunResult r = KeeloIn(work_, args, {"KEELO_SHIM_CHILD_IGNORES=1"}, 60000, [&](pid_t pid) {
    child = WaitForChildOf(pid, [&] { return textsStaged() == kFolders - 1; });
    kill(pid, SIGTERM);
    kill(pid, SIGINT);
  });
  EXPECT_GT(child, 0);
  EXPECT_EQ(r.status, -1);
  EXPECT_EQ(StateBelow(work_), before);
  ExpectNothingLeft();
}

// The old bytes of an output written where it stands are kept on disk, not
// in memory: a large old file (sparse) in a folder that takes no new entry
// is written under an address-space limit far below its size, and taken
// back whole, still sparse, when a later output fails.
TEST_F(KeeloPlacingTest, AnOutputWrittenInPlaceNeedsNoMemoryForItsOldBytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer needs more address space than the limit";
#endif
  ASSERT_EQ(KeeloIn(work_, {"-I", "src", "-L", "fresh.txt", "sum.c"}).status, 0);
  const std::string fresh = ReadFile(Work("fresh.txt"));
  ASSERT_FALSE(fresh.empty());
  fs::remove(Work("fresh.txt"));
  fs::create_directories(Work("m"));
  constexpr off_t kOldSize = 1536LL << 20, kOldBytesAt = 1000000000;
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> shim;
    std::string large;  // the large old file
    Files small;        // the other files there before
    int status;
    std::string err;
  } const cases[] = {
      {"written", {"-I", "src", "-L", "m/deps.txt", "sum.c"}, {}, "m/deps.txt", {}, 0, ""},
      {"taken back",
       {"-I", "src", "-o", "m/p.kobj", "src/hello.c", "sum.c"},
       {"KEELO_SHIM_FAIL_PLACING=1"},  // output.kdbg, renamed after the files in m
       "m/p.bin",
       {{"m/p.kobj", "old object"}, {"m/p.hex", "old hex"}},
       1,
       "cannot write file: output.kdbg: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFiles(root_, c.small);
    const std::string large = Work(c.large);
    const int fd = open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "old", 3, kOldBytesAt), 3);
    ASSERT_EQ(ftruncate(fd, kOldSize), 0);
    close(fd);
    struct stat old {};
    ASSERT_EQ(stat(large.c_str(), &old), 0);
    ASSERT_TRUE(SealFolder(Work("m"), true))
        << "the test cannot make a folder that takes no new entry";
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 600LL << 20;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
    // The limit holds for the build alone: the test takes its own back once
    // the build has started.
    RunResult r = KeeloIn(work_, c.args, c.shim, -1, [&](pid_t) { setrlimit(RLIMIT_AS, &saved); });
    setrlimit(RLIMIT_AS, &saved);
    EXPECT_TRUE(SealFolder(Work("m"), false));
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    for (const auto& [name, bytes] : c.small) EXPECT_EQ(ReadFile(Work(name)), bytes) << name;
    struct stat now {};
    ASSERT_EQ(stat(large.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino);
    if (c.status == 0) {
      EXPECT_EQ(ReadFile(large), fresh);
    } else {
      EXPECT_EQ(now.st_size, kOldSize);
      EXPECT_LT(now.st_blocks * 512, 16 << 20);  // still sparse: the holes stay holes
      const int back = open(large.c_str(), O_RDONLY | O_CLOEXEC);
      char start[16] = {1}, bytes[4] = {};
      EXPECT_EQ(pread(back, start, sizeof start, 0), 16);
      EXPECT_EQ(std::string(start, sizeof start), std::string(sizeof start, '\0'));
      EXPECT_EQ(pread(back, bytes, 3, kOldBytesAt), 3);
      EXPECT_STREQ(bytes, "old");
      close(back);
    }
    ExpectNothingLeft();
    fs::remove(large);
  }
}

// Another user of the machine, in a sticky folder that everyone may write
// (as /tmp is), plants links to the victim's notes under every name that
// appears there, as fast as it can, while the victim builds: the image tool
// writes inside the build's private folder, where nobody else can enter, and
// the notes stay whole. The same when the outputs are written where they
// stand and the build stages them in a shared temporary folder.
TEST_F(KeeloPlacingTest, AnotherUsersLinksReachNothing) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string shared = root_ / "shared", sharedTmp = root_ / "sharedtmp";
  for (const std::string& folder : {shared, sharedTmp}) {
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
  }
  root_.Write("shared/test.c", "int main(void) { return 0; }\n");
  root_.Write("victim/notes", "the victim's notes");
  ASSERT_EQ(chmod((root_ / "victim/notes").c_str(), 0666), 0);
  auto plantLinks = [](const std::string& victim) {
    return [victim] {
      for (;; usleep(1000))  // a watcher that leaves the builds some of the machine
        for (const std::string& name : NamesBelow(".")) {
          struct stat info {};
          if (lstat(name.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) continue;  // its own
          for (const char* suffix : {".bin", ".hex", "/test.bin", "/test.hex", "/x"})
            symlink(victim.c_str(), (name + suffix).c_str());
        }
    };
  };
  pid_t planter = pelmora::test::StartAsOtherUser(shared, plantLinks(root_ / "victim/notes"));
  pid_t tmpPlanter = pelmora::test::StartAsOtherUser(sharedTmp, plantLinks(root_ / "victim/notes"));
  ASSERT_GT(planter, 0);
  ASSERT_GT(tmpPlanter, 0);
  for (int round = 0; round < 5; ++round) {
    RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"test.c"}, shared, sharedTmp);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // Outputs written where they stand, staged in the shared temporary folder.
  const bool sealed = SealFolder(shared, true);
  if (sealed) {
    RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"test.c"}, shared, sharedTmp);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(SealFolder(shared, false));
  }
  for (pid_t pid : {planter, tmpPlanter}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  EXPECT_TRUE(sealed) << "the test cannot make a folder that takes no new entry";
  EXPECT_EQ(ReadFile(root_ / "victim/notes"), "the victim's notes");
  for (const char* name : {"test.kobj", "test.bin", "test.hex", "output.kdbg"}) {
    struct stat info {};
    ASSERT_EQ(lstat((shared + "/" + name).c_str(), &info), 0) << name;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << name;
    EXPECT_EQ(info.st_uid, 0u) << name;
  }
  // Only the other user's links are left, some named after the build's
  // private folders.
  std::vector<std::string> left = StagingLeft(shared);
  for (const std::string& name : NamesBelow(sharedTmp)) left.push_back("../sharedtmp/" + name);
  for (const std::string& name : left) {
    struct stat info {};
    EXPECT_TRUE(lstat((shared + "/" + name).c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
                info.st_uid == pelmora::test::kOtherUser)
        << name;
  }
}

// Another user's FIFO or file in a sticky folder that everyone may write is
// never opened or replaced: the build is refused at once and says why.
TEST_F(KeeloPlacingTest, AnotherUsersFifosAndFilesAreRefused) {
  if (!pelmora::test::CanActAsOtherUser()) GTEST_SKIP() << "needs a second user (run as root)";
  const std::string shared = root_ / "shared";
  fs::create_directories(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  root_.Write("shared/test.c", "int main(void) { return 0; }\n");
  const std::string where = fs::canonical(shared).string();
  struct Case {
    std::vector<std::pair<std::string, bool>> planted;  // a name, and whether it is a FIFO
    std::string err;
  } const cases[] = {
      {{{"test.kobj", true}, {"test.hex", true}},
       "Cannot write the object file 'test.kobj': '" + where +
           "/test.kobj' is a FIFO of another user in the shared folder '" + where + "'\n"},
      {{{"test.bin", false}},
       "Cannot write the flash image 'test.bin': '" + where +
           "/test.bin' is a file of another user in the shared folder '" + where + "'\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(pelmora::test::AsOtherUser(shared, [&] {
      for (const auto& [name, fifo] : c.planted)
        if (fifo ? mkfifo(name.c_str(), 0666) != 0
                 : !std::ofstream(name) || chmod(name.c_str(), 0666) != 0)
          return false;
      return true;
    }));
    const TreeState before = StateBelow(shared);
    RunResult r = RunProgram(PELMORA_TOOLCHAIN_DIR "/Keelo", {"test.c"}, shared, tmp_, 60000);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(StateBelow(shared), before);
    ExpectNothingLeft();
    for (const auto& [name, fifo] : c.planted) fs::remove(shared + "/" + name);
  }
}

}  // namespace
