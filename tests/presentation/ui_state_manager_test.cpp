/*
 * Checks that a newly built UI state manager takes its outline flag and colour mode from the
 * settings and starts with nothing selected. The settings get known values in a temporary
 * directory, the manager is built from them, and its state is copied into one comparable struct,
 * so a single assertion covers it all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/test_env.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/json_config_repository.hpp"
#include "quarvel_visualizer/presentation/ui_state_manager.hpp"

namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;

namespace {

using Pages = std::vector<std::string>;
using Text = std::optional<std::string>;

// Settings in a file of their own, outlines on and colour mode "Solid".
struct Settings {
  // Must stay declared before config: members are built in this order and destroyed in reverse, so
  // the directory exists when the path is formed and outlives config.
  qv_test::TempDir dir;
  qd::ConfigAggregate config{std::make_shared<qi::JsonConfigRepository>(dir / "config.json")};
  Settings() {
    config.set_show_outlines(true);
    config.set_color_mode("Solid");
  }
};

// Every field of the manager.
struct Fields {
  bool show_outlines;
  std::string color_mode;
  Text bid;
  Pages pages;
  Text file;
  bool database_selected;
  friend bool operator==(const Fields&, const Fields&) = default;
};

Fields fields_of(const qp::UIStateManager& manager) {
  return {manager.state.show_outlines, manager.state.color_mode,  manager.selected_bid_uid,
          manager.selected_page_uids,  manager.selected_file_path, manager.is_database_selected()};
}

// An unset optional prints as "-".
std::string describe(const Fields& f) {
  std::string pages;
  for (const std::string& page : f.pages) pages += page + ",";
  return "outlines=" + std::to_string(f.show_outlines) + " mode=" + f.color_mode + " bid=" + f.bid.value_or("-") +
         " pages=[" + pages + "] file=" + f.file.value_or("-") + " db=" + std::to_string(f.database_selected);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Fields.
void PrintTo(const Fields& fields, std::ostream* out) { *out << describe(fields); }

TEST(UIStateManager, StartsFromTheSettingsWithNothingSelected) {
  Settings settings;
  const qp::UIStateManager manager(settings.config);
  EXPECT_EQ(fields_of(manager), (Fields{true, "Solid", {}, {}, {}, false}));
}

}  // namespace
