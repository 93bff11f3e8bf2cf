#pragma once

// The folder the files of an export test go to. Every export test writes into one, so that the
// whole suite holds every export file to this: no number in it is "nan" or "inf", which no reader
// of any of the formats takes. The check runs when the folder goes, over every file in it but the
// takeoff databases a test keeps there.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "common/test_env.hpp"

namespace qv_test {

// A little of `text` around the first word of it that is "nan" or "inf" (with "-nan", "Infinity",
// "NaN" and every other letter case: a number that is not finite as C, Python or JavaScript print
// it); the empty text when there is none. A word is a run of letters, digits and "_".
inline std::string non_finite_number_in(const std::string& text) {
  const auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t start = 0; start < text.size();) {
    if (!is_word(text[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < text.size() && is_word(text[end])) ++end;
    std::string word = text.substr(start, end - start);
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word == "nan" || word == "inf" || word == "infinity") {
      const std::size_t from = start < 40 ? 0 : start - 40;
      return text.substr(from, end + 40 - from);
    }
    start = end;
  }
  return {};
}

class ExportFolder {
 public:
  ExportFolder() = default;
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;
  ~ExportFolder() {
    std::error_code error;
    for (auto entry = std::filesystem::recursive_directory_iterator(dir_.path(), error);
         !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
      if (!entry->is_regular_file(error) || entry->path().extension() == ".mdb") continue;
      const std::string found = non_finite_number_in(read_file(entry->path()));
      EXPECT_EQ(found, "") << entry->path() << " holds a number that is not finite";
    }
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

}  // namespace qv_test
