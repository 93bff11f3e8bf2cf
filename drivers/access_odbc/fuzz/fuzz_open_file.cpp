// libFuzzer target: opening any bytes as a database either fails with 08001 or gives a file whose
// tables can all be described and read to their end; nothing crashes or reads out of bounds.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "access_file.hpp"
#include "driver_error.hpp"

namespace {

// The bytes as a file that the driver opens by path, without touching the disk.
class MemoryFile {
 public:
  MemoryFile(const std::uint8_t* data, std::size_t size) : fd_(memfd_create("database", MFD_CLOEXEC)) {
    for (std::size_t done = 0; fd_ >= 0 && done < size;) {
      const ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemoryFile file(data, size);
  try {
    const access_odbc::AccessFile database(file.path());
    for (const access_odbc::TableEntry& table : database.tables()) {
      try {
        access_odbc::TableReader reader(database, table);
        access_odbc::Value value;
        // Enough rows to cross pages, few enough to keep each input quick.
        for (int row = 0; row < 2000 && reader.next_row(); ++row) {
          for (std::size_t column = 0; column < reader.columns().size(); ++column) reader.read(column, value);
        }
      } catch (const access_odbc::DriverError& e) {
        if (e.sqlstate() != "HY000") std::abort();
      }
    }
  } catch (const access_odbc::DriverError& e) {
    if (e.sqlstate() != "08001") std::abort();
  }
  return 0;
}
