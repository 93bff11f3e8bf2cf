/*
 * Gives tests a temporary folder, a temporary $HOME, whole-file reads and writes, and shell
 * commands whose two output streams are kept apart. TempHome is built on TempDir: the folder
 * exists before HOME points at it and goes after HOME is restored. run_command sends standard
 * error to a file in its own TempDir and reads it back once the command has ended.
 */
#include "common/test_env.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv_test {

namespace fs = std::filesystem;

fs::path build_dir() {
  if (const char* env = std::getenv("QV_BUILD_DIR")) return env;
  return QV_BUILD_DIR;
}

fs::path source_dir() {
  if (const char* env = std::getenv("QV_SOURCE_DIR")) return env;
  return QV_SOURCE_DIR;
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A folder without write permission would refuse to have its entries removed, so owner rights
  // come first. Errors go to ec, so the destructor does not throw.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

TempHome::TempHome() {
  if (const char* home = std::getenv("HOME")) previous_ = home;
  setenv("HOME", dir_.path().c_str(), 1);
}

TempHome::~TempHome() {
  if (previous_)
    setenv("HOME", previous_->c_str(), 1);
  else
    unsetenv("HOME");
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out << content;
}

std::string shell_quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A single quote cannot stand inside single quotes, so the quoting closes, an escaped quote
    // follows and it opens again: a'b becomes 'a'\''b'.
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

CommandResult run_command(const std::string& command_line) {
  TempDir dir;
  const auto err = dir / "stderr";
  // The redirection is appended to the text, so for "a; b" it covers b alone.
  const std::string full = command_line + " 2>" + shell_quote(err.string());
  FILE* pipe = popen(full.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  CommandResult result;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) result.output.append(buf, n);
  const int status = pclose(pipe);
  // -1 marks a shell that did not exit normally, such as one killed by a signal.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.errors = read_file(err);
  return result;
}

}  // namespace qv_test
