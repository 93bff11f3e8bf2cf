#include "quarvel_visualizer/support/unicode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

namespace qs = quarvel_visualizer::support;

namespace {

TEST(TextEncoding, RoundTripsEveryPlane) {
  const std::string text = "Zürich – 東京 – 🏗️ – \x7f";
  const std::u16string wide = qs::to_utf16(text);
  EXPECT_EQ(wide, u"Zürich – 東京 – 🏗️ – \x7f");
  EXPECT_EQ(qs::to_utf8(wide.data(), wide.size()), text);
}

TEST(TextEncoding, ReplacesWhatCannotBeConverted) {
  EXPECT_EQ(qs::to_utf16("a\xff"
                         "b"),
            u"a\uFFFDb");
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(qs::to_utf8(lone, 4), "a\uFFFDb\uFFFD");
}

TEST(TextEncoding, DropsInvalidUtf8Bytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"ä\xff"
       "ö",
       "äö"},
      {"a\xe2\x82"
       "b",
       "ab"},  // a sequence cut short
      {"a\xc0\xaf"
       "b",
       "ab"},  // overlong
      {"a\xed\xa0\x80"
       "b",
       "ab"},  // a surrogate
      {"a\xf4\x90\x80\x80"
       "b",
       "ab"},              // above U+10FFFF
      {"\x80\xbf€", "€"},  // stray continuation bytes
      {"\xf0\x9f\x8f\x97", "\xf0\x9f\x8f\x97"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(qs::utf8_dropping_invalid(bytes), text);
}

TEST(TextEncoding, FindsTheFirstByteThatIsNotUtf8) {
  const std::pair<std::string, std::optional<std::size_t>> cases[] = {
      {"", std::nullopt},
      {"plain {}", std::nullopt},
      {"Caf\xc3\xa9 \xf0\x9f\x8f\x97", std::nullopt},
      {"\xef\xbb\xbf{}", std::nullopt},  // a byte-order mark is UTF-8; refusing it is the caller's rule
      {"ab\xff", 2},
      {"\xc0\xaf", 0},                   // overlong
      {"x\xed\xa0\x80", 1},             // surrogate
      {"\xf4\x90\x80\x80", 0},         // beyond U+10FFFF
      {"ok\xe2\x82", 2},                 // cut short
      {"\xc3\xa9\x80", 2},              // a lone continuation byte
  };
  for (const auto& [bytes, position] : cases) EXPECT_EQ(qs::first_invalid_utf8(bytes), position) << bytes;
}

}  // namespace
