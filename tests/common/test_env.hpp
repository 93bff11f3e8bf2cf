#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qv_test {

// The build tree (programs in bin/, libraries in lib/, odbcinst.ini) and the source tree.
std::filesystem::path build_dir();
std::filesystem::path source_dir();

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A fresh folder that is the home folder ($HOME) while it lives; the home folder before it comes
// back at the end, before the folder goes.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
  std::optional<std::string> previous_;
};

struct CommandResult {
  int exit_code = -1;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs a shell command line and collects its output streams and exit code.
CommandResult run_command(const std::string& command_line);

// Quotes a text as one word of a POSIX shell command line.
std::string shell_quote(const std::string& text);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

}  // namespace qv_test
