/*
 * Builds small parsed hierarchies by hand and checks the project list that build_projects makes of
 * them. The cases cover the order of the projects, the extra entry that collects bids without a
 * project, the conversion of bid numbers, and the folder map that a built bid shares with its
 * parsed one. The helper parsed wraps the projects and orphans of a case, and uids_of reduces a
 * result to the uids that show its order.
 */
#include "quarvel_visualizer/domain/entities/project_factory.hpp"

#include <gtest/gtest.h>

#include "domain/hierarchy_fixtures.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
using namespace qv_domain_test;

namespace {

qd::ParsedHierarchyPtr parsed(qd::ProjectMap projects, qd::BidList orphans) {
  auto out = std::make_shared<qd::ParsedHierarchy>();
  out->database_name = "Tower";
  out->bid_projects = std::make_shared<qd::ProjectMap>(std::move(projects));
  out->orphan_bids = std::make_shared<qd::BidList>(std::move(orphans));
  return out;
}

std::vector<std::string> uids_of(const qd::ProjectList& projects) {
  std::vector<std::string> out;
  for (const auto& p : projects) out.push_back(p.uid);
  return out;
}

TEST(BuildProjects, ProjectsInMapOrderThenTheUnassignedBidsLast) {
  auto b1 = bid("B1"), b2 = bid("B2"), b3 = bid("B3"), o1 = bid("O1"), o2 = bid("O2");
  // P9 is given before P1, so a result sorted by uid would fail.
  const auto hierarchy =
      parsed({{"P9", project({b1, b2}, "North wing")}, {"P1", project({b3}, "")}}, {o1, o2});
  const qd::ProjectList projects = qd::build_projects("mdb", hierarchy);

  // An assertion and not an expectation, because the lines below index up to projects[2].
  ASSERT_EQ(uids_of(projects), (std::vector<std::string>{"P9", "P1", "UNASSIGNED"}));
  EXPECT_EQ(projects[0].name, "North wing");
  EXPECT_EQ(projects[1].name, "");
  EXPECT_EQ(projects[0].bids.size(), 2u);
  EXPECT_EQ(projects[0].bids[1].uid, "B2");
  EXPECT_EQ(projects[2].name, "Unassigned Bids");
  EXPECT_EQ(projects[2].description, "Bids without a project");
  ASSERT_EQ(projects[2].bids.size(), 2u);
  EXPECT_EQ(projects[2].bids[0].uid, "O1");
  EXPECT_EQ(projects[2].bids[1].uid, "O2");

  // The file type does not matter.
  EXPECT_EQ(qd::build_projects(std::nullopt, hierarchy), projects);
  EXPECT_EQ(qd::build_projects("dwg", hierarchy), projects);
}

TEST(BuildProjects, OnlyOrphansOrOnlyProjectsOrNothing) {
  const qd::ProjectList orphans_only = qd::build_projects("mdb", parsed({}, {bid("O1"), bid("O2")}));
  EXPECT_EQ(uids_of(orphans_only), (std::vector<std::string>{"UNASSIGNED"}));
  EXPECT_EQ(uids_of(qd::build_projects("mdb", parsed({{"P1", project({})}}, {}))),
            (std::vector<std::string>{"P1"}));
  // A null hierarchy and one left as constructed both give an empty list, without an "UNASSIGNED"
  // entry.
  EXPECT_TRUE(qd::build_projects("mdb", nullptr).empty());
  EXPECT_TRUE(qd::build_projects("mdb", std::make_shared<qd::ParsedHierarchy>()).empty());
}

TEST(BuildProjects, BidNumbersConvertToIntegers) {
  // Empty values and empty text count as 0, text may have spaces around it, and fractions are cut
  // towards zero: -2.5 gives -2, where rounding down would give -3.
  const std::pair<qs::DbValue, std::int64_t> cases[] = {
      {qs::DbValue(), 0},      {qs::DbValue(""), 0},      {qs::DbValue(0), 0},     {qs::DbValue(false), 0},
      {qs::DbValue("42"), 42}, {qs::DbValue(" -7 "), -7}, {qs::DbValue(12.9), 12}, {qs::DbValue(-2.5), -2},
  };
  for (const auto& [value, want] : cases) {
    auto b = bid("B1");
    b->bid_no = value;
    EXPECT_EQ(qd::build_projects("mdb", parsed({}, {b}))[0].bids[0].bid_no, want) << qs::text_form(value);
  }
  auto bad = bid("B1");
  // The number 12.9 is cut to 12, but text has to be a whole number, so "12.5" throws.
  bad->bid_no = "12.5";
  EXPECT_THROW(qd::build_projects("mdb", parsed({}, {bad})), qs::ConversionError);
}

TEST(BuildProjects, BidsShareTheirFolderMapsAndMakePagesOnlyForLoosePages) {
  qd::FolderMap folders{{"F1", folder({page_entry("in-folder")})}};
  auto with_folders = bid("B1", {page_entry("loose")}, folders);
  with_folders->bid_date = qs::DateTime{2024, 5, 1};
  with_folders->notes = "second issue";
  auto folder_only = bid("B2", {}, folders);
  const qd::ProjectList projects =
      qd::build_projects("mdb", parsed({}, {with_folders, folder_only, bid("B3")}));
  const std::vector<qd::Bid>& bids = projects[0].bids;

  // The built bid points at the map inside the parsed bid, not at a copy, so the insertion of "F2"
  // below shows up on the parsed side.
  EXPECT_EQ(bids[0].folders.get(), &with_folders->folders);
  bids[0].folders->insert_or_assign("F2", folder({}));
  EXPECT_TRUE(with_folders->folders.contains("F2"));
  EXPECT_NE(bids[1].folders, bids[2].folders);

  EXPECT_EQ(bids[0].pages_without_folder, (std::vector<qd::Page>{{.uid = "loose", .name = "Sheet loose"}}));
  EXPECT_TRUE(bids[1].pages_without_folder.empty());
  EXPECT_EQ(bids[0].bid_date, qs::DbValue(qs::DateTime{2024, 5, 1}));
  EXPECT_EQ(bids[0].notes, "second issue");
  EXPECT_EQ(bids[0].name, "Bid B1");
}

}  // namespace
