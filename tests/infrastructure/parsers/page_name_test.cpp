/*
 * Checks exact outputs of page-name cleaning and of the Access connection string built around a
 * database path.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"

namespace qi = quarvel_visualizer::infrastructure;

namespace {

// The extension goes before characters are replaced: in "a.b:c" the colon keeps ".b" from being an
// extension, so "a.b_c" remains, where replacing first would leave only "a".
TEST(CleanPageName, RemovesTheLastWordExtensionAndReplacesForbiddenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"Plan.pdf", "Plan"},
      {"A.tar.gz", "A.tar"},
      {"Level 1.5", "Level 1"},
      {"Plan.", "Plan."},
      {".pdf", ""},
      {"", ""},
      {"A/B:C.pdf", "A_B_C"},
      {"x.p|f", "x.p_f"},
      {"a.b:c", "a.b_c"},
      {"Plan.pdf\n", "Plan\n"},
      {"Plan.pdf\n\n", "Plan.pdf\n\n"},
      {"Plan.pdf ", "Plan.pdf "},
      {" Sheet  A ", " Sheet  A "},
      {"q\\u\"o*t?e<s>", "q_u_o_t_e_s_"},
      {"Grundriß.größe", "Grundriß"},
      {"Plan.v2_final", "Plan"},
      {"Plan.٣", "Plan"},
      {"Plan.p-d", "Plan.p-d"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(qi::clean_page_name(name), shown) << name;
}

TEST(MdbConnectionString, QuotesOnlyPathsThatCouldEndTheValue) {
  const std::string prefix = "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=";
  EXPECT_EQ(qi::mdb_connection_string("/jobs/Tower A (2).mdb"), prefix + "/jobs/Tower A (2).mdb;");
  // A semicolon would end the DBQ value early, so such a path is put in braces; closing braces
  // inside are doubled, so "}}" becomes "}}}}".
  EXPECT_EQ(qi::mdb_connection_string("/jobs/a;PWD=x.mdb"), prefix + "{/jobs/a;PWD=x.mdb};");
  EXPECT_EQ(qi::mdb_connection_string("/jobs/{a}}.mdb"), prefix + "{/jobs/{a}}}}.mdb};");
}

}  // namespace
