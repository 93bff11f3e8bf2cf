#include <gtest/gtest.h>

#include <functional>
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
  qv_test::TempDir dir;
  qd::ConfigAggregate config{std::make_shared<qi::JsonConfigRepository>(dir / "config.json")};
  Settings() {
    config.set_show_outlines(true);
    config.set_color_mode("Solid");
  }
};

// Every field of the manager, as a row of the effect table shows it.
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

std::string describe(const Fields& f) {
  std::string pages;
  for (const std::string& page : f.pages) pages += page + ",";
  return "outlines=" + std::to_string(f.show_outlines) + " mode=" + f.color_mode + " bid=" + f.bid.value_or("-") +
         " pages=[" + pages + "] file=" + f.file.value_or("-") + " db=" + std::to_string(f.database_selected);
}

void PrintTo(const Fields& fields, std::ostream* out) { *out << describe(fields); }

// Bid "B1", pages P1 and P2, file "old.mdb", and the database flag as given.
void select(qp::UIStateManager& manager, bool database_selected) {
  manager.set_database_selected(database_selected, "old.mdb");
  manager.selected_bid_uid = "B1";
  manager.update_page_selection({"P1", "P2"});
  manager.selected_file_path = "old.mdb";
}

TEST(UIStateManager, StartsFromTheSettingsWithNothingSelected) {
  Settings settings;
  const qp::UIStateManager manager(settings.config);
  EXPECT_EQ(fields_of(manager), (Fields{true, "Solid", {}, {}, {}, false}));
}

TEST(UIStateManager, EachOperationChangesOnlyItsFields) {
  struct Case {
    const char* operation;
    bool database_selected_before;
    std::function<void(qp::UIStateManager&, Settings&)> run;
    Fields after;
  };
  // Before each row: bid "B1", pages P1 and P2, file "old.mdb", settings (true, "Solid") read.
  const Case cases[] = {
      {"update_from_config after the settings changed", false,
       [](qp::UIStateManager& m, Settings& s) {
         s.config.set_show_outlines(false);
         s.config.set_color_mode("QUARVEL");
         m.update_from_config();
       },
       {false, "QUARVEL", "B1", {"P1", "P2"}, "old.mdb", false}},
      {"settings changed without update_from_config", false,
       [](qp::UIStateManager&, Settings& s) { s.config.set_color_mode("QUARVEL"); },
       {true, "Solid", "B1", {"P1", "P2"}, "old.mdb", false}},
      {"reset_selections keeps the database flag", true, [](qp::UIStateManager& m, Settings&) { m.reset_selections(); },
       {true, "Solid", {}, {}, {}, true}},
      {"update_page_selection with a uid twice", false,
       [](qp::UIStateManager& m, Settings&) { m.update_page_selection({"P3", "P4", "P3"}); },
       {true, "Solid", "B1", {"P3", "P4", "P3"}, "old.mdb", false}},
      {"update_bid_selection keeps the file path", true,
       [](qp::UIStateManager& m, Settings&) { m.update_bid_selection("B2"); },
       {true, "Solid", "B2", {}, "old.mdb", false}},
      {"update_bid_selection with none", true,
       [](qp::UIStateManager& m, Settings&) { m.update_bid_selection(std::nullopt); },
       {true, "Solid", {}, {}, "old.mdb", false}},
      {"set_database_selected(true, path)", false,
       [](qp::UIStateManager& m, Settings&) { m.set_database_selected(true, "new.mdb"); },
       {true, "Solid", {}, {}, "new.mdb", true}},
      {"set_database_selected(true) without a path", false,
       [](qp::UIStateManager& m, Settings&) { m.set_database_selected(true); }, {true, "Solid", {}, {}, {}, true}},
      {"set_database_selected(false, path) changes only the flag", true,
       [](qp::UIStateManager& m, Settings&) { m.set_database_selected(false, "new.mdb"); },
       {true, "Solid", "B1", {"P1", "P2"}, "old.mdb", false}},
  };
  for (const Case& c : cases) {
    Settings settings;
    qp::UIStateManager manager(settings.config);
    select(manager, c.database_selected_before);
    const qp::UIState* record = &manager.state;
    c.run(manager, settings);
    EXPECT_EQ(fields_of(manager), c.after) << c.operation;
    EXPECT_EQ(&manager.state, record) << c.operation << ": the state record is never replaced";
  }
}

}  // namespace
