#include "tests/settings/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <system_error>

namespace settings::testing {

TempDir::TempDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("tavrin-settings-" + std::to_string(random()));
    if (std::filesystem::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;  // best effort: a test must not fail in its clean-up
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::writeFile(const std::string& name, std::string_view bytes) const {
  const auto file = path_ / name;
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  EXPECT_TRUE(out) << "cannot write " << file;
  return file.string();
}

}  // namespace settings::testing
