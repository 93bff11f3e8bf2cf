#include "quarvel_visualizer/support/file_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::support {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLoggerName = "quarvel_visualizer.support.file_writer";
// Large enough that a file of hundreds of megabytes goes out in few system calls.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Names are drawn from 64 random bits; a clash is next to impossible, a few retries cover it.
constexpr int kTemporaryNameAttempts = 16;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any new file
// What a replaced file hands on: the read, write and execute permissions, not the set-user-id,
// set-group-id and sticky bits.
constexpr mode_t kPermissionBits = 0777;

std::string error_text(std::string_view action, const fs::path& path, int error) {
  return std::string(action) + " " + path.string() + ": " + std::strerror(error);
}

// The temporary's name does not depend on the target's, so a target name at the length limit
// still gets one.
fs::path unique_temporary_name(const fs::path& folder) {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  char name[40];
  std::snprintf(name, sizeof name, ".quarvel-%016llx.tmp", static_cast<unsigned long long>(engine()));
  return folder / name;
}

fs::path folder_of(const fs::path& target) {
  return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

int sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)) {
  if (!target_.has_filename()) fail("Cannot write", target_, target_.empty() ? ENOENT : EISDIR);
  const fs::path folder = folder_of(target_);
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temporary_ = unique_temporary_name(folder);
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd_ < 0 && (errno != EEXIST || attempt + 1 == kTemporaryNameAttempts)) {
      const int error = errno;
      temporary_.clear();  // nothing of ours to remove
      fail("Cannot write", target_, error);
    }
  }
  buffer_.reserve(kBufferSize);
}

ReplacingFile::~ReplacingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void ReplacingFile::fail(std::string_view action, const fs::path& path, int error) {
  throw FileWriteError(error_text(action, path, error));
}

void ReplacingFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    flush_buffer();
    if (bytes.size() >= kBufferSize) {
      buffer_.assign(bytes);
      flush_buffer();
      return;
    }
  }
  buffer_.append(bytes);
}

void ReplacingFile::flush_buffer() {
  if (fd_ < 0) fail("Cannot write", target_, EBADF);  // written after finish
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail("Cannot write", target_, errno);
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The disk starts on each block while the next is made, so that the sync before the rename has
  // little left to wait for. Only a hint: a failure shows in that sync.
  ::sync_file_range(fd_, written_, static_cast<off_t>(buffer_.size()), SYNC_FILE_RANGE_WRITE);
  written_ += static_cast<off_t>(buffer_.size());
  buffer_.clear();
}

void ReplacingFile::keep_permissions_of_target() {
  struct stat replaced {};
  if (::stat(target_.c_str(), &replaced) != 0 || !S_ISREG(replaced.st_mode)) return;
  if (::fchmod(fd_, replaced.st_mode & kPermissionBits) != 0) fail("Cannot write", target_, errno);
}

void ReplacingFile::finish() {
  if (fd_ < 0) return;
  flush_buffer();
  keep_permissions_of_target();
  // Forced to the disk before the rename, so that a crash can never put an empty or partial file
  // in the target's place.
  if (::fsync(fd_) != 0) fail("Cannot write", target_, errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("Cannot write", target_, errno);
}

void ReplacingFile::rename_over_target() {
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail("Cannot replace", target_, errno);
  committed_ = true;
}

void ReplacingFile::commit() {
  commit_replacing_files({this});
}

SetAsideFile::SetAsideFile(fs::path target) : target_(std::move(target)) {
  const fs::path folder = folder_of(target_);
  fd_ = ::open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (fd_ >= 0) return;
  if (errno != EOPNOTSUPP && errno != EISDIR) fail(errno);
  // A file system without unnamed files: a named one, unlinked at once.
  for (int attempt = 0; fd_ < 0; ++attempt) {
    const fs::path name = unique_temporary_name(folder);
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      ::unlink(name.c_str());
    } else if (errno != EEXIST || attempt + 1 == kTemporaryNameAttempts) {
      fail(errno);
    }
  }
}

SetAsideFile::~SetAsideFile() {
  if (fd_ >= 0) ::close(fd_);
}

void SetAsideFile::fail(int error) const {
  throw FileWriteError(error_text("Cannot write", target_, error));
}

void SetAsideFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), written_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
    written_ += n;
  }
}

void SetAsideFile::copy_into(ReplacingFile& file) const {
  std::string block(kBufferSize, '\0');
  for (off_t at = 0; at < written_;) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<off_t>(written_ - at, kBufferSize));
    const ssize_t n = ::pread(fd_, block.data(), wanted, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(EIO);  // shorter than written: the file was cut by someone else
    file.write(std::string_view(block.data(), static_cast<std::size_t>(n)));
    at += n;
  }
}

void commit_replacing_files(std::initializer_list<ReplacingFile*> files) {
  for (ReplacingFile* file : files) file->finish();
  // A folder in a target's place is the one rename failure that can be seen coming; refusing it
  // here keeps the other targets unchanged.
  for (ReplacingFile* file : files) {
    std::error_code error;
    if (fs::is_directory(file->target(), error)) file->fail("Cannot replace", file->target(), EISDIR);
  }
  std::vector<fs::path> folders;
  for (ReplacingFile* file : files) {
    file->rename_over_target();
    const fs::path folder = folder_of(file->target());
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  for (const fs::path& folder : folders) {
    if (const int error = sync_folder(folder); error != 0) {
      get_logger(kLoggerName)
          .warning("Replaced files in %s, but the folder could not be synced: %s", folder,
                   std::strerror(error));
    }
  }
}

void write_file_replacing(const fs::path& target, std::string_view content) {
  ReplacingFile file(target);
  file.write(content);
  file.commit();
}

}  // namespace quarvel_visualizer::support
