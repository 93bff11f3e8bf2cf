/*
 * Checks how the aggregate is put together: which collaborators it makes itself, which it takes
 * from the caller, and how their loggers are named. A scoped factory stands in for the creation of
 * repositories and records the logger and settings store of each call, so the tests can tell what
 * was passed on. The last tests show that the query service works on the model's own members and
 * that two models share no file manager or repository.
 */
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"

#include <gtest/gtest.h>

#include "domain/fakes.hpp"
#include "domain/hierarchy_fixtures.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qs = quarvel_visualizer::support;
using namespace qv_domain_test;

namespace {

TEST(QuarvelAggregate, BuiltWithoutArgumentsItWiresItsOwnCollaborators) {
  // Has to exist before the model, whose constructor already asks for a repository.
  ScopedRepositoryFactory factory;
  const qd::QuarvelAggregate model;

  EXPECT_EQ(model.logger.name(), "quarvel_visualizer.domain.aggregates.quarvel_aggregate");
  EXPECT_EQ(model.file_manager->logger().name(),
            "quarvel_visualizer.domain.aggregates.quarvel_aggregate.FileManager");
  ASSERT_EQ(factory.calls.size(), 1u);
  // Addresses are compared, so the repository must get the file manager's very logger and not
  // another of the same name.
  EXPECT_EQ(factory.calls[0].logger, &model.file_manager->logger());
  EXPECT_EQ(factory.calls[0].config_repository, nullptr);
  EXPECT_EQ(model.project_query_service.logger().name(),
            "quarvel_visualizer.domain.aggregates.quarvel_aggregate.ProjectQueryService");

  EXPECT_TRUE(model.projects->empty());
  EXPECT_TRUE(model.bid_conditions->empty());
  EXPECT_TRUE(model.bid_takeoffs->empty());
  EXPECT_TRUE(model.cdn_types->empty());
  EXPECT_FALSE(model.current_bid_uid.has_value());
  EXPECT_FALSE(model.current_bid_info.has_value());
  EXPECT_FALSE(model.current_bid_file_path.has_value());
}

TEST(QuarvelAggregate, ASettingsStoreGoesToTheFileManagerItMakesOnly) {
  ScopedRepositoryFactory factory;
  auto settings = std::make_shared<FakeConfigRepository>();
  qs::Logger& app = qs::get_logger("quarvel_visualizer").child("QuarvelAggregate");

  const qd::QuarvelAggregate made(nullptr, &app, settings);
  ASSERT_EQ(factory.calls.size(), 1u);
  EXPECT_EQ(factory.calls[0].config_repository, settings);
  EXPECT_EQ(factory.calls[0].logger->name(), "quarvel_visualizer.QuarvelAggregate.FileManager");

  // A file manager from the caller is used as it is: the factory gets no second call, and the
  // settings store is not passed on to the given manager.
  auto given = std::make_shared<qd::FileManager>(std::make_shared<FakeProjectRepository>());
  const qd::QuarvelAggregate with_manager(given, &app, settings);
  EXPECT_EQ(with_manager.file_manager, given);
  EXPECT_EQ(factory.calls.size(), 1u);
  EXPECT_EQ(given->config_repository(), nullptr);
}

TEST(QuarvelAggregate, TheQueryServiceSeesTheModelsOwnPagesAndHierarchy) {
  ScopedRepositoryFactory factory;
  qd::QuarvelAggregate model;
  EXPECT_EQ(&model.project_query_service.page_selection(), &model.page_selection);
  EXPECT_EQ(&model.project_query_service.hierarchy_manager(), &model.hierarchy_manager);

  // Page "7" is only in the hierarchy and page "8" only in the page selection, so each answer
  // proves one of the two connections.
  model.hierarchy_manager.set_hierarchy(merged({file_entry("a.mdb", {}, {bid("B1", {page_entry("7")})})}));
  EXPECT_TRUE(model.project_query_service.can_visualize_page("mdb", std::nullopt, "7"));
  model.page_selection.set_pages(qd::build_pages_from_bid_data({{"8", "Eight"}}, {takeoff("t", "8")}));
  EXPECT_TRUE(model.project_query_service.can_visualize_page("mdb", "B1", "8"));
}

TEST(QuarvelAggregate, EachModelMakesItsOwnFileManagerAndRepository) {
  ScopedRepositoryFactory factory;
  const qd::QuarvelAggregate first;
  const qd::QuarvelAggregate second;
  EXPECT_NE(first.file_manager, second.file_manager);
  EXPECT_NE(&first.file_manager->project_repository(), &second.file_manager->project_repository());
}

}  // namespace
