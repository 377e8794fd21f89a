// Whole files read and written by the job's data-half tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace jobdata_test {

inline std::string Slurp(const std::filesystem::path &Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

inline void Spit(const std::filesystem::path &Path, const std::string &Text) {
  std::ofstream(Path, std::ios::binary) << Text;
}

} // namespace jobdata_test
