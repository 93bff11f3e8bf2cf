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

TEST(TextEncoding, FindsTheFirstByteThatIsNotUtf8AndSaysWhyAsPythonDoes) {
  // The fault as "start-end reason" (the end exclusive), as Python's decoder reports it; "" when
  // the text is UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain {}", ""},
      {"Caf\xc3\xa9 \xf0\x9f\x8f\x97", ""},
      {"\xef\xbb\xbf{}", ""},  // a byte-order mark is UTF-8; refusing it is the caller's rule
      {"ab\xff", "2-3 invalid start byte"},
      {"\xc0\xaf", "0-1 invalid start byte"},                 // overlong
      {"x\xed\xa0\x80", "1-2 invalid continuation byte"},     // surrogate
      {"\xf4\x90\x80\x80", "0-1 invalid continuation byte"},  // beyond U+10FFFF
      {"\xe2\x82x", "0-2 invalid continuation byte"},         // a third byte that does not continue
      {"ok\xe2\x82", "2-4 unexpected end of data"},           // cut short
      {"\xe2\x41", "0-1 invalid continuation byte"},          // cut short, but a wrong byte comes first
      {"\xc3\xa9\x80", "2-3 invalid start byte"},             // a lone continuation byte
  };
  for (const auto& [bytes, fault] : cases) {
    const auto invalid = qs::first_invalid_utf8(bytes);
    const std::string found = invalid ? std::to_string(invalid->start) + "-" + std::to_string(invalid->end) +
                                            " " + std::string(invalid->reason)
                                      : "";
    EXPECT_EQ(found, fault) << bytes;
  }
}

}  // namespace

namespace {

TEST(TextEncoding, FoldsTheCaseOfEveryLetterOneCodePointForOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"Wall 8in", "wall 8in"},
      {"Ölwand", "ölwand"},
      {"СТЕНА", "стена"},
      {"ΟΔΟΣ", "οδοσ"},
      {"οδος", "οδοσ"},      // the final sigma folds like the others
      {"Straße", "straße"},  // no folding to "ss": one code point for one
      {"STRASSE", "strasse"},
      {"\u1E9E", "ß"},       // capital sharp s
      {"\u212A", "k"},       // Kelvin sign
      {"ǅ", "ǆ"},            // title case
      {"\u0130", "\u0130"},  // capital I with dot: no simple folding
      {"𐐀", "𐐨"},            // Deseret, outside the basic plane
      {"東京 #1", "東京 #1"},
      {"a\xff"
       "B",
       "a\xff"
       "b"},  // a byte that starts no sequence stays
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(qs::case_folded(text), folded) << text;
}

}  // namespace
