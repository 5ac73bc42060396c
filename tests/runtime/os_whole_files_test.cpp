// The platform layer's whole-file reading and writing, which the library's MemoRead and MemoWrit,
// the preprocessor's #include and the engine's compiled-script files all go through.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "runtime/os/os.h"

using namespace tarvel;
namespace fs = std::filesystem;

TEST(OsWholeFiles, WriteThenReadGivesTheBytesBackAndFailuresSetTheError) {
  std::random_device rd;
  fs::path dir = fs::temp_directory_path() / ("tarvel-os-" + std::to_string(rd()));
  fs::create_directories(dir);
  const std::string file = (dir / "bytes.bin").string();
  // Every byte value, CR LF and zero bytes included, and more than one read's worth.
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7 % 256);

  ASSERT_TRUE(os::writeWholeFile(file, bytes));
  std::string back = "left over";
  ASSERT_TRUE(os::readWholeFile(file, back));
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(os::lastError(), 0);

  // Writing again truncates; an empty file reads as "".
  ASSERT_TRUE(os::writeWholeFile(file, ""));
  ASSERT_TRUE(os::readWholeFile(file, back));
  EXPECT_EQ(back, "");

  // Larger than the limit: nothing, and error 8.
  ASSERT_TRUE(os::writeWholeFile(file, bytes));
  EXPECT_FALSE(os::readWholeFile(file, back, 1000));
  EXPECT_EQ(back, "");
  EXPECT_EQ(os::lastError(), os::kErrNotEnoughMemory);

  // A file that is not there, and a folder that is not there.
  EXPECT_FALSE(os::readWholeFile((dir / "missing").string(), back));
  EXPECT_EQ(os::lastError(), os::kErrFileNotFound);
  EXPECT_FALSE(os::writeWholeFile((dir / "no" / "such.txt").string(), "x"));
  EXPECT_NE(os::lastError(), 0);

  std::error_code ec;
  fs::remove_all(dir, ec);
}
