/*
 * Checks that the records passed around while loading start out empty but usable, each with
 * containers of its own, and that collected takeoffs work out their counts from their lists when
 * none are given. The relations between the configuration errors and the abstractness of the
 * interfaces are checked at compile time.
 */
#include <gtest/gtest.h>

#include "domain/hierarchy_fixtures.hpp"
#include "quarvel_visualizer/domain/dtos/file_dto.hpp"
#include "quarvel_visualizer/domain/dtos/query_dto.hpp"
#include "quarvel_visualizer/domain/repositories/i_config_repository.hpp"
#include "quarvel_visualizer/domain/repositories/i_file_parser.hpp"
#include "quarvel_visualizer/domain/repositories/i_project_repository.hpp"

namespace qd = quarvel_visualizer::domain;
using namespace qv_domain_test;

namespace {

TEST(LoadingRecords, DefaultsAreEmptyAndNeverShared) {
  const qd::FileLoadDto failed{.success = false, .error_message = "Unsupported file extension"};
  EXPECT_FALSE(failed.file_type.has_value());
  // std::get throws if the variant holds another alternative, so this also proves that a default
  // record holds a merged hierarchy.
  const auto& tree = std::get<qd::MergedHierarchyPtr>(failed.hierarchy);
  EXPECT_FALSE(tree->loaded_files.has_value());
  EXPECT_TRUE(failed.cdn_types->empty());
  EXPECT_TRUE(failed.additional_data->empty());
  EXPECT_TRUE(failed.pages->empty());

  const qd::FileLoadDto other{.success = true};
  // These compare pointers, not contents: both maps are empty, but filling one must not show up in
  // the other.
  EXPECT_NE(other.pages, failed.pages);
  EXPECT_NE(other.cdn_types, failed.cdn_types);
  EXPECT_NE(std::get<qd::MergedHierarchyPtr>(other.hierarchy), tree);

  const qd::BidLoadDto none;
  const qd::BidLoadDto another;
  EXPECT_TRUE(none.bid_conditions->empty());
  EXPECT_TRUE(none.bid_takeoffs->empty());
  EXPECT_TRUE(none.bid_pages.empty());
  EXPECT_TRUE(none.pages.empty());
  // The exception among the defaults: this pointer stays null until it is set, so it needs a check
  // before use.
  EXPECT_EQ(none.bid_info, nullptr);
  EXPECT_NE(none.bid_conditions, another.bid_conditions);
  EXPECT_NE(none.bid_takeoffs, another.bid_takeoffs);

  const qd::FileLoadResultDto result{.success = true};
  EXPECT_EQ(result.file_path, "");
  EXPECT_EQ(result.file_name, "");
  EXPECT_EQ(result.error_message, "");
  EXPECT_TRUE(result.stats.empty());
}

TEST(LoadingRecords, ALoadedFileRecordHasMapsOfItsOwn) {
  const qd::LoadedFileRecord a{.file_path = "a.mdb", .file_type = "mdb"};
  const qd::LoadedFileRecord b{.file_path = "b.mdb", .file_type = "mdb"};
  EXPECT_NE(a.hierarchy, b.hierarchy);
  EXPECT_NE(a.cdn_types, b.cdn_types);
  EXPECT_NE(a.pages, b.pages);
  // The not-found kind is an input or output failure; invalid content is not.
  static_assert(std::is_base_of_v<qd::ConfigIoError, qd::ConfigNotFoundError>);
  // This decides which handlers match: catching ConfigIoError also catches a missing file, but
  // lets invalid content through.
  static_assert(!std::is_base_of_v<qd::ConfigIoError, qd::ConfigInvalidContentError>);
  static_assert(std::is_abstract_v<qd::IFileParser> && std::is_abstract_v<qd::IProjectRepository> &&
                std::is_abstract_v<qd::IConfigRepository>);
}

TEST(CollectedTakeoffs, ZeroCountsBecomeTheListLengthsAndGivenCountsStay) {
  const qd::BidTakeoffs two{takeoff("T1", "1"), takeoff("T2", "1")};
  const qd::CollectedTakeoffsDto derived(two, {"1", "2"});
  EXPECT_EQ(derived.page_count, 2u);
  EXPECT_EQ(derived.total_takeoffs, 2u);
  EXPECT_FALSE(derived.is_empty());

  // Non-zero counts win over the lists: 3 pages and 5 takeoffs stay, though both lists have two
  // elements.
  const qd::CollectedTakeoffsDto given(two, {"1", "2"}, 3, 5);
  EXPECT_EQ(given.page_count, 3u);
  EXPECT_EQ(given.total_takeoffs, 5u);

  // Emptiness follows the takeoff list alone; a stated total of 4 and a listed page do not make
  // the record non-empty.
  const qd::CollectedTakeoffsDto no_takeoffs({}, {"1"}, 4, 4);
  EXPECT_TRUE(no_takeoffs.is_empty());
  const qd::CollectedTakeoffsDto empty;
  EXPECT_TRUE(empty.is_empty());
  EXPECT_EQ(empty.page_count, 0u);
  EXPECT_EQ(empty.total_takeoffs, 0u);
}

}  // namespace
