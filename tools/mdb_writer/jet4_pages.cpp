/*
 * Builds the 4 KiB pages of a database file in memory and writes them at their numbered offsets.
 * PageFile hands out page numbers before the content exists, so rows can refer to pages written
 * later. RowPage packs rows downwards from the page's end while its slot table grows upwards, and
 * callers ask fits() before add(). PageSet collects page numbers as bitmaps, which write_usage_map
 * later stores on pages of their own.
 */
#include "mdb_writer/jet4_pages.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mdb_writer::jet4 {

namespace {

// A type-1 usage map is 64 bytes, like Access's own: a type byte and pointers to 15 bitmap pages,
// which is enough to map every page of the largest file the format allows.
constexpr std::size_t usage_map_size = 64;
// 63 bytes after the type byte hold 15 whole pointers, with 3 bytes left over. At 32,736 pages per
// bitmap that makes 491,040 pages, a little under 2 GiB.
constexpr std::uint32_t bitmaps_per_map = (usage_map_size - 1) / 4;
constexpr std::uint32_t max_pages = bitmaps_per_map * PageSet::pages_per_bitmap;

// Part of the database definition page is hidden with RC4 under a fixed key.
void rc4(std::span<const std::uint8_t> key, std::span<std::uint8_t> data) {
  // The data is XORed in place, so a second pass with the same key would restore it. The byte-wide
  // indexes wrap at 256 by themselves, and the key must not be empty because its size is a
  // divisor.
  std::array<std::uint8_t, 256> s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
    std::swap(s[i], s[j]);
  }
  std::uint8_t a = 0;
  std::uint8_t b = 0;
  for (auto& byte : data) {
    a = static_cast<std::uint8_t>(a + 1);
    b = static_cast<std::uint8_t>(b + s[a]);
    std::swap(s[a], s[b]);
    byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
  }
}

}  // namespace

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put64(std::uint8_t* at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void append16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t PageFile::allocate(std::uint32_t count) {
  // Comparing with the pages that remain, instead of adding first, keeps a huge count from
  // wrapping round and passing the check.
  if (count > max_pages - next_page_)
    throw std::runtime_error("the database would outgrow the largest file a Jet 4 database can be");
  const std::uint32_t first = next_page_;
  next_page_ += count;
  return first;
}

void PageFile::write(std::uint32_t page, const Page& content) {
  const auto offset = static_cast<off_t>(page) * static_cast<off_t>(page_size);
  std::size_t done = 0;
  // pwrite may store fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from the last byte stored.
  while (done < content.size()) {
    const ssize_t n =
        ::pwrite(fd_, content.data() + done, content.size() - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot write the database: ") + std::strerror(errno));
    }
    done += static_cast<std::size_t>(n);
  }
}

RowPage::RowPage(std::uint32_t owner) : owner_(owner) {
  clear();
}

void RowPage::clear() {
  page_.fill(0);
  page_[0] = page_type_data;
  page_[1] = 0x01;
  put32(&page_[4], owner_);
  rows_ = 0;
  data_start_ = page_size;
  put16(&page_[2], static_cast<std::uint16_t>(free_space()));
}

std::size_t RowPage::free_space() const {
  // The header takes 14 bytes and each slot 2. An empty page has 4082 bytes free; after one
  // 100-byte row, 3996 - 16 = 3980 remain.
  return data_start_ - (14 + 2 * rows_);
}

bool RowPage::fits(std::size_t row_size) const {
  return rows_ < max_rows_per_page && row_size + 2 <= free_space();
}

std::uint8_t RowPage::add(std::span<const std::uint8_t> row) {
  // The row must have passed fits(): nothing here stops it from running into the slot table.
  data_start_ -= row.size();
  std::memcpy(&page_[data_start_], row.data(), row.size());
  put16(&page_[14 + 2 * rows_], static_cast<std::uint16_t>(data_start_));
  const auto slot = static_cast<std::uint8_t>(rows_++);
  put16(&page_[12], static_cast<std::uint16_t>(rows_));
  put16(&page_[2], static_cast<std::uint16_t>(free_space()));
  return slot;
}

void PageSet::add(std::uint32_t page) {
  auto& bits = bitmaps_[page / pages_per_bitmap];
  // A bitmap comes into being with the first page in its range. Page 40003 falls in bitmap 1 as
  // bit 7267, which is byte 908, mask 0x08; adding it again changes nothing.
  if (bits.empty()) bits.assign(page_size - 4, 0);
  const std::uint32_t bit = page % pages_per_bitmap;
  bits[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
}

std::vector<std::uint8_t> PageSet::write_usage_map(PageFile& file) const {
  std::vector<std::uint8_t> map(usage_map_size, 0);
  map[0] = 0x01;
  for (const auto& [number, bits] : bitmaps_) {
    Page page{};
    page[0] = page_type_usage_bitmap;
    page[1] = 0x01;
    std::memcpy(&page[4], bits.data(), bits.size());
    const std::uint32_t at = file.allocate();
    file.write(at, page);
    // The pointer's place follows from the bitmap number, so a range without pages keeps a zero
    // pointer instead of shifting the later ones.
    put32(&map[1 + 4 * number], at);
  }
  return map;
}

std::vector<std::uint8_t> empty_usage_map() {
  // Type 0: the map's bits follow inline, after the number of the first page they stand for.
  return std::vector<std::uint8_t>(usage_map_size, 0);
}

Page database_header() {
  Page page{};
  page[1] = 0x01;
  static constexpr char signature[] = "Standard Jet DB";
  std::memcpy(&page[4], signature, sizeof signature);
  page[0x14] = 0x01;  // Jet 4

  // The hidden part: code page 1252, no encryption key, an empty password and the "General"
  // sort order. The creation date stays 0.0 because it also masks the stored password.
  put16(&page[0x3C], 1252);
  put32(&page[0x6E], 0x0409);
  static constexpr std::array<std::uint8_t, 4> key = {0xC7, 0xDA, 0x39, 0x6B};
  // This must come after the fields at 0x3C and 0x6E are set, as both lie in the 128 bytes from
  // 0x18 that are hidden here.
  rc4(key, std::span<std::uint8_t>(&page[0x18], 128));
  return page;
}

}  // namespace mdb_writer::jet4
