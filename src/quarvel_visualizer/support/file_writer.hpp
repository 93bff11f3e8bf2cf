#pragma once

// Files that replace their targets only once they are complete. Every file the program writes
// (the settings, the export files) goes through here, so that a full disk, a missing permission or
// a crash half-way never leaves a partial file where a good one stood: the new content goes into a
// temporary of a unique name in the target's own folder, every write, the flush, the sync and the
// close are checked, and only then is the temporary renamed over the target. Two writers of one
// target (two programs saving their settings) each have their own temporary, and the last rename
// wins. A replaced file keeps its permissions, so that a file its owner made private stays
// private; a new one gets those of any new file. A temporary that is not committed is removed.

#include <sys/types.h>

#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarvel_visualizer::support {

// An I/O failure while replacing a file; what() is the action, the path and the system's reason,
// for instance "Cannot write /out/model.obj: No space left on device".
class FileWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One file being written in place of `target`.
class ReplacingFile {
 public:
  // Creates the temporary, a new file of a unique name beside the target, created exclusively
  // (never an existing file). Throws FileWriteError when the target has no file name or its folder
  // cannot take the temporary (missing, not writable).
  explicit ReplacingFile(std::filesystem::path target);
  // Removes the temporary unless the file was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Appends bytes; they are buffered and reach the temporary in large blocks. Throws
  // FileWriteError when a block cannot be written (a full disk, a file-size limit).
  void write(std::string_view bytes);
  ReplacingFile& operator<<(std::string_view bytes) {
    write(bytes);
    return *this;
  }

  // Writes what is buffered, gives the temporary the permissions of the regular file that the
  // target is now (if it is one), forces it to the disk and closes it; throws FileWriteError when
  // any of that fails. `commit` does it for a file not yet finished.
  void finish();
  // Finishes the file and renames it over the target (see `commit_replacing_files`).
  void commit();

  const std::filesystem::path& target() const { return target_; }
  const std::filesystem::path& temporary() const { return temporary_; }

 private:
  friend void commit_replacing_files(std::initializer_list<ReplacingFile*> files);
  void flush_buffer();
  void keep_permissions_of_target();
  void rename_over_target();
  [[noreturn]] void fail(std::string_view action, const std::filesystem::path& path, int error);

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_ = -1;
  off_t written_ = 0;  // bytes handed to the temporary so far
  bool committed_ = false;
  std::string buffer_;
};

// Bytes a file being written needs later, set aside on the disk rather than in memory: an unnamed
// file in the folder of that file's target, which no one else sees and which vanishes when its
// object goes, whatever happened. Failures throw FileWriteError naming the target.
class SetAsideFile {
 public:
  explicit SetAsideFile(std::filesystem::path target);
  ~SetAsideFile();
  SetAsideFile(const SetAsideFile&) = delete;
  SetAsideFile& operator=(const SetAsideFile&) = delete;

  void write(std::string_view bytes);
  // Appends every byte set aside, in order, to `file`.
  void copy_into(ReplacingFile& file) const;

 private:
  [[noreturn]] void fail(int error) const;

  std::filesystem::path target_;
  int fd_ = -1;
  off_t written_ = 0;
};

// Finishes every file first and renames them over their targets only when all are complete, in
// the order given; then syncs their folders. A failure before the renames throws FileWriteError
// and leaves every target as it was (the temporaries go when their objects do). A folder whose
// sync fails after the renames is logged as a warning and the write counts as done: the new files
// are in place, only their survival of a power cut is not assured.
void commit_replacing_files(std::initializer_list<ReplacingFile*> files);

// Replaces `target` by `content` in one go; throws FileWriteError.
void write_file_replacing(const std::filesystem::path& target, std::string_view content);

}  // namespace quarvel_visualizer::support
