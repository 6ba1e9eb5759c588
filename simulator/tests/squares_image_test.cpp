// A flash image file kept beside its instruction text: the assembler makes
// the same bytes, and the program greets and sums the squares of 1 to 10.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "simulator/image_loader.h"
#include "simulator/tests/vm_test_support.h"
#include "test_support/child_process.h"

namespace drovin::test {
namespace {

const std::string kImage = std::string(PELMORA_SOURCE_DIR) + "/simulator/tests/squares_image";

std::vector<uint8_t> ReadFile(const std::string& path) {
  const std::string bytes = pelmora::test::ReadWholeFile(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<uint8_t> ImageCode() {
  const std::vector<uint8_t> text = ReadFile(kImage + ".vmasm");
  return Assemble(std::string(text.begin(), text.end()));
}

// The image file is rebuilt from the instruction text when
// DROVIN_WRITE_SQUARES_IMAGE is set; otherwise it must match it.
TEST(SquaresImage, MatchesItsInstructionText) {
  std::vector<uint8_t> image(ImageCodeOffset, 0xFF);
  const std::vector<uint8_t> code = ImageCode();
  ASSERT_FALSE(code.empty());
  image.insert(image.end(), code.begin(), code.end());
  if (std::getenv("DROVIN_WRITE_SQUARES_IMAGE")) {
    std::ofstream(kImage + ".bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
  }
  EXPECT_EQ(ReadFile(kImage + ".bin"), image);
}

TEST(SquaresImage, GreetsAndSumsTheSquares) {
  const std::vector<uint8_t> code = ImageCode();
  ScriptedConsole io("Q");
  VirtualMachine vm(code.data(), static_cast<int>(code.size()), io.console());
  EXPECT_EQ(vm.Start(), RunEnd::Normal);
  EXPECT_EQ(vm.ReadWord(20), 385);
  EXPECT_EQ(io.Err(), "");
  const std::string out = io.Out();
  EXPECT_NE(out.find("Hello from Pelmora!"), std::string::npos);
  EXPECT_NE(out.find("385"), std::string::npos);
}

}  // namespace
}  // namespace drovin::test
