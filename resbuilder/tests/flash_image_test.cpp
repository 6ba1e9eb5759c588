// The flash image: program at 0x20000, version constants at 0x2FFF0, resource
// data from 0x30000, as raw bytes and as Intel HEX.
#include <cerrno>
#include <cstring>

#include "resbuilder/tests/gastrel_fixture.h"

namespace gastrel::test {
namespace {

const std::string kProgram = "\x10\x20\x30\x40\x50";

class FlashImageTest : public GastrelTest {
 protected:
  int Build(const std::string& resourceImage, int version) {
    StderrCapture capture(Path("stderr.txt"));
    const int result = ResData_Build(Path("out").c_str(), Path("prog.kobj").c_str(),
                                     resourceImage.c_str(), version);
    errors_ = capture.Finish();
    return result;
  }
  void SetUp() override {
    GastrelTest::SetUp();
    Put("prog.kobj", kProgram);
  }
};

TEST_F(FlashImageTest, ProgramAndVersionWithoutResources) {
  ASSERT_EQ(Build("", 255), 0) << errors_;
  std::string expected(0x20000, '\xFF');
  expected += kProgram;
  expected.resize(0x2FFF0, '\xFF');
  expected += "\x01\xFF";
  EXPECT_EQ(ReadFile(Path("out.bin")), expected);
  EXPECT_EQ(ReadFile(Path("out.hex")),
            ":020000040002F8\n:0500000010203040500B\n:02FFF00001FF0F\n:00000001FF\n");
}

TEST_F(FlashImageTest, ResourceImageFollowsTheConstants) {
  const std::string resources = Put("res.bin", "RRR");
  ASSERT_EQ(Build(resources, 0), 0) << errors_;
  const std::string bin = ReadFile(Path("out.bin"));
  ASSERT_EQ(bin.size(), 0x30003u);
  EXPECT_EQ(bin.substr(0x2FFF0), std::string("\x01\x00", 2) + std::string(14, '\xFF') + "RRR");
  EXPECT_EQ(ReadFile(Path("out.hex")),
            ":020000040002F8\n:0500000010203040500B\n:02FFF00001000E\n"
            ":020000040003F7\n:0300000052525207\n:00000001FF\n");
}

TEST_F(FlashImageTest, LongDataIsCutIntoRecordsOf16Bytes) {
  std::string program;
  for (int i = 0; i < 18; ++i) program += static_cast<char>(i);
  Put("prog.kobj", program);
  ASSERT_EQ(Build("", 255), 0) << errors_;
  EXPECT_EQ(ReadFile(Path("out.hex")),
            ":020000040002F8\n:10000000000102030405060708090A0B0C0D0E0F78\n:020010001011CD\n"
            ":02FFF00001FF0F\n:00000001FF\n");
}

TEST_F(FlashImageTest, ToolCommandLines) {
  Put("prepared.hex", ":00000001FF\n");
  UseSonaveth(FakeSonaveth("", WriteAfterOption("-h", Path("prepared.hex"))));
  const std::string tool = Path("fake/bin/mkexe.exe"), out = Path("out");
  ASSERT_EQ(Build("", 0), 0) << errors_;
  EXPECT_EQ(ReadFile(tool + ".args"), tool + "\n-p\n020000h\n-i\n" + Path("prog.kobj") +
                                          "\n-p\n02FFF0h\n-c\n1\n-c\n0\n-b\n" + out + ".bin\n-h\n" +
                                          out + ".hex\n");
  ASSERT_EQ(Build(Path("res.bin"), 255), 0) << errors_;
  EXPECT_EQ(ReadFile(tool + ".args"), tool + "\n-p\n030000h\n-i\n" + Path("res.bin") +
                                          "\n-p\n020000h\n-i\n" + Path("prog.kobj") +
                                          "\n-p\n02FFF0h\n-c\n1\n-c\n255\n-b\n" + out +
                                          ".bin\n-h\n" + out + ".hex\n");
}

TEST_F(FlashImageTest, MissingOrStaleHexIsReported) {
  const std::string message =
      "resource: error R007 -- cannot update output file (" + Path("out.hex") + ")\n";
  // The installation went away after ResData_Init.
  const std::string gone = FakeSonaveth("", "");
  UseSonaveth(gone);
  std::filesystem::remove_all(gone);
  EXPECT_EQ(Build("", 255), -7);
  EXPECT_EQ(errors_, message);

  // A HEX file left from an earlier build is older than the new program image.
  Put("out.hex", ":00000001FF\n");
  MakeOlder(Path("out.hex"), 3600);
  UseSonaveth(FakeSonaveth("", "true"));
  EXPECT_EQ(Build("", 255), -7);
  EXPECT_EQ(errors_, message);

  // The stand-in refuses a version that is not one byte and writes nothing.
  UseSonaveth(kStandInFolder);
  EXPECT_EQ(Build("", 256), -7);
  EXPECT_EQ(errors_, "mkexe.exe: bad constant byte '256'\n" + message);

  // A failed run fails the step, though the HEX file left by an earlier build
  // is dated a day ahead.
  Put("out.hex", ":00000001FF\n");
  MakeOlder(Path("out.hex"), -86400);
  std::filesystem::create_directory(Path("out.bin"));  // cannot be replaced
  EXPECT_EQ(Build("", 255), -7);
  EXPECT_EQ(errors_, "mkexe.exe: cannot write '" + Path("out.bin") + "'\n" + message);
  std::filesystem::remove(Path("out.bin"));

  // A tool that cannot start: the HEX file left from before does not count,
  // however new it looks.
  const std::string folder = FakeSonaveth("", "true");
  chmod((folder + "/bin/mkexe.exe").c_str(), 0644);
  UseSonaveth(folder);
  MakeOlder(Path("out.hex"), -3600);
  EXPECT_EQ(Build("", 255), -7);
  EXPECT_EQ(errors_, "resource: cannot run " + folder +
                         "/bin/mkexe.exe: cannot start the program: " + std::strerror(EACCES) +
                         "\n" + message);

  // No program image: nothing to compare the HEX file with.
  std::filesystem::remove(Path("prog.kobj"));
  EXPECT_EQ(Build("", 255), -7);
}

}  // namespace
}  // namespace gastrel::test
