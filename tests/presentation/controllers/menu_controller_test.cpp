// The menu controller on the real window: the enable rules against what is loaded and selected,
// the marks against the UI state, the exclusive colour modes after a synchronisation, and the
// reset with its question.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "presentation/menu_clicks.hpp"
#include "presentation/modal_boxes.hpp"
#include "presentation/window_fixture.hpp"
#include "quarvel_visualizer/application/services/project_operations_service.hpp"
#include "quarvel_visualizer/domain/aggregates/config_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/events/constants/events.hpp"
#include "quarvel_visualizer/presentation/controllers/menu_controller.hpp"

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;
namespace qp = quarvel_visualizer::presentation;
using qv_window_test::job;
using qv_window_test::settings_checking;
using qv_window_test::WiredWindow;
using Texts = std::vector<std::string>;

namespace {

// The checked colour modes, in menu order.
Texts checked_modes(const qp::MenuController& menus) {
  // An exclusive group should give one name at most, but a list also lets a test see no mark or
  // two at once.
  Texts checked;
  for (const QAction* mode : menus._variable_actions.at("color_mode"))
    if (mode->isChecked()) checked.push_back(mode->text().toStdString());
  return checked;
}

// Every entry and menu of the bar with its enabled state.
std::map<std::string, bool> enabled_states(const qp::MenuController& menus) {
  // The prefix keeps menus and entries apart in the one map, so a menu and an entry with the same
  // key can't overwrite each other.
  std::map<std::string, bool> states;
  for (const auto& [key, action] : menus._actions) states[key] = action->isEnabled();
  for (const auto& [key, menu] : menus._menus) states["menu " + key] = menu->isEnabled();
  return states;
}

// Writes each preference event as one line, such as "color_mode Solid" or "show_outlines false".
// The callback captures `this`, so the object must stay where it was built for as long as the bus
// may call it.
struct PreferenceEvents {
  Texts lines;
  explicit PreferenceEvents(qa::IEventBus& bus) {
    bus.subscribe<qi::AppEvents::PREFERENCES_UPDATED>([this](const qi::PreferencesUpdatedEvent& e) {
      const auto* text = std::get_if<std::string>(&e.value);
      // A value that is not a string must be a bool; std::get throws for anything else, so a new
      // kind of value needs a branch here.
      lines.push_back(e.setting + " " + (text ? *text : std::get<bool>(e.value) ? "true" : "false"));
    });
  }
};

TEST(MenuController, EnablesTheEntriesFromWhatIsSelected) {
  qv_test::TempDir data;
  const std::string harbor = (data / "Harbor.mdb").string();
  qv_test::write(job(10, "Harbor Offices"), harbor);
  WiredWindow wired;
  qp::MainWindow& window = wired.open();
  qp::MenuController& menus = *window.menu_controller;
  qp::UIStateManager& ui = *window.ui_state_manager;

  // Starts from every entry enabled and then turns off the exceptions, so an entry added to the
  // menus later is expected to be enabled without being named here.
  std::map<std::string, bool> expected;
  for (const auto& [key, enabled] : enabled_states(menus)) expected[key] = true;
  for (const char* key : {"refresh_database", "unload_file", "export_as_obj", "export_as_dxf", "export_as_fbx",
                          "export_as_html", "menu export"})
    expected[key] = false;
  EXPECT_EQ(enabled_states(menus), expected) << "right after construction, nothing loaded";

  // Bid 10 current in the model: page 100 holds two takeoffs, page 101 none.
  const auto operations = wired.service<qa::ProjectOperationsService>("project_operations_service");
  // Both loads are asserted because the export cases need bid 10's pages in the model; without
  // them each export would stay disabled for the wrong reason.
  ASSERT_TRUE(operations->load_file(harbor));
  ASSERT_TRUE(operations->load_bid("10", harbor));

  struct Case {
    const char* selection;
    // Runs inside the loop, not when the table is built, so that each selection is made just
    // before its own checks.
    std::function<void()> select;
    bool database_commands;
    bool exports;
  };
  // The cases share one window and build on each other: bid 10, picked in the second case, is
  // still the selected bid when later cases change only the pages. Reordering them changes what
  // they test. With pages 101 and 100 the exports are enabled although the first page is empty, so
  // one page with takeoffs is enough.
  const Case cases[] = {
      {"the database root", [&] { ui.set_database_selected(true, harbor); }, true, false},
      {"a page with takeoffs",
       [&] {
         ui.update_bid_selection("10");
         ui.update_page_selection({"100"});
       },
       false, true},
      {"a page without and one with", [&] { ui.update_page_selection({"101", "100"}); }, false, true},
      {"a page without takeoffs", [&] { ui.update_page_selection({"101"}); }, false, false},
      {"a page of no current bid", [&] { ui.update_page_selection({"999"}); }, false, false},
      {"no pages", [&] { ui.update_page_selection({}); }, false, false},
      {"pages, then the database root",
       [&] {
         // Page 100 alone would enable the exports. Picking the database root afterwards must turn
         // them off and the database commands on.
         ui.update_page_selection({"100"});
         ui.set_database_selected(true, harbor);
       },
       true, false},
  };
  for (const Case& c : cases) {
    c.select();
    // The selection is set straight on the state manager, so the test asks for the menu update
    // itself before it reads the entries.
    menus.update_menu_states();
    for (const char* key : {"refresh_database", "unload_file"})
      EXPECT_EQ(menus._actions.at(key)->isEnabled(), c.database_commands) << c.selection << ": " << key;
    for (const char* key : {"export_as_obj", "export_as_dxf", "export_as_fbx", "export_as_html"})
      EXPECT_EQ(menus._actions.at(key)->isEnabled(), c.exports) << c.selection << ": " << key;
    EXPECT_EQ(menus._menus.at("export")->isEnabled(), c.exports) << c.selection;
    // These entries and the menus after them don't depend on the selection and must stay enabled
    // in every case.
    for (const char* key : {"open_files", "quit", "reset_preferences", "show_about", "toggle_outlines"})
      EXPECT_TRUE(menus._actions.at(key)->isEnabled()) << c.selection << ": " << key;
    for (const char* key : {"file", "visualization", "takeoff", "html export options", "help"})
      EXPECT_TRUE(menus._menus.at(key)->isEnabled()) << c.selection << ": " << key;
  }
}

TEST(MenuController, MarksFollowTheUIStateWithoutRunningACallback) {
  WiredWindow wired(settings_checking({}, "QUARVEL"));
  // Subscribed before the window opens, so the check for an empty list at the end covers the
  // opening as well as the updates.
  PreferenceEvents events(*wired.service<qa::IEventBus>("event_bus"));
  qp::MainWindow& window = wired.open();
  qp::MenuController& menus = *window.menu_controller;
  EXPECT_EQ(checked_modes(menus), Texts{"QUARVEL"}) << "from the settings";
  EXPECT_TRUE(menus._actions.at("toggle_outlines")->isChecked());
  // Kept as the file's whole text, so that any write which alters the settings shows in the
  // comparison at the end.
  const std::string settings_before = qv_test::read_file(wired.settings_file());

  struct Case {
    const char* color_mode;
    bool show_outlines;
    Texts checked;
  };
  // A mode that no entry carries must clear the old mark: "Sepia" follows "Solid" and leaves
  // nothing checked. Names are matched by case, so "solid" marks nothing either.
  const Case cases[] = {
      {"Solid Grayscale", false, {"Solid Grayscale"}},
      {"Solid", true, {"Solid"}},
      {"Sepia", false, {}},
      {"solid", true, {}},
  };
  for (const Case& c : cases) {
    // The state is replaced directly, outlines first and then the mode, so only the menu update
    // that follows can move the marks.
    window.ui_state_manager->state = {c.show_outlines, c.color_mode};
    menus.update_menu_states();
    EXPECT_EQ(checked_modes(menus), c.checked) << c.color_mode;
    EXPECT_EQ(menus._actions.at("toggle_outlines")->isChecked(), c.show_outlines) << c.color_mode;
  }
  // A mark set by running an entry's callback would publish a preference change and save it.
  // Neither the bus nor the file may show one.
  EXPECT_TRUE(events.lines.empty());
  EXPECT_EQ(qv_test::read_file(wired.settings_file()), settings_before);
}

TEST(MenuController, RepicksTheModeThatASynchronisationMarked) {
  WiredWindow wired(settings_checking({}, "QUARVEL"));
  PreferenceEvents events(*wired.service<qa::IEventBus>("event_bus"));
  qp::MainWindow& window = wired.open();
  qp::MenuController& menus = *window.menu_controller;

  // The settings change elsewhere; the next synchronisation moves the mark.
  wired.service<qd::ConfigAggregate>("config_model")->set_color_mode("Solid Grayscale");
  // The order matters: the settings are first copied into the UI state, and the menu then takes
  // its marks from that state. The other way round, the mark would still be on QUARVEL.
  window.ui_state_manager->update_from_config();
  menus.update_menu_states();
  ASSERT_EQ(checked_modes(menus), Texts{"Solid Grayscale"});

  // This entry is already checked, yet picking it again still publishes its event, the first line
  // expected below.
  menus._actions.at("set_grayscale_colors")->trigger();
  EXPECT_EQ(checked_modes(menus), Texts{"Solid Grayscale"}) << "a re-pick keeps its mark";
  menus._actions.at("set_solid_colors")->trigger();
  EXPECT_EQ(checked_modes(menus), Texts{"Solid"});
  // Outlines start switched on, so the first trigger gives false and the second brings back true.
  menus._actions.at("toggle_outlines")->trigger();
  menus._actions.at("toggle_outlines")->trigger();
  EXPECT_EQ(events.lines, (Texts{"color_mode Solid Grayscale", "color_mode Solid", "show_outlines false",
                                 "show_outlines true"}));
  EXPECT_EQ(wired.settings()["color_mode"], "Solid");
}

TEST(MenuClicks, ResetChangesThePreferencesOnlyWhenTheUserSaysYes) {
  struct Case {
    QMessageBox::StandardButton answer;
    // Titles in the order the boxes appear; a second one follows only when the reset was carried
    // out.
    Texts boxes;
    std::string color_mode_after;
    Texts events;
  };
  const Case cases[] = {
      {QMessageBox::No, {"Reset Preferences"}, "QUARVEL", {}},
      {QMessageBox::NoButton, {"Reset Preferences"}, "QUARVEL", {}},  // closed without an answer
      {QMessageBox::Yes, {"Reset Preferences", "Preferences Reset"}, "Solid Grayscale", {"all reset"}},
  };
  for (const Case& c : cases) {
    // Each answer gets its own window and settings, so every case starts from QUARVEL.
    WiredWindow wired(settings_checking({}, "QUARVEL"));
    PreferenceEvents events(*wired.service<qa::IEventBus>("event_bus"));
    qp::MainWindow& window = wired.show();
    Texts marked_under_the_box;
    // Reads the marks at the moment the second box appears. Read after it closes, they could not
    // tell whether they moved before or after the box. It has to be in place before the click.
    const qv_test::ShownWindowWatcher watcher(
        "Preferences Reset", [&](QWidget&) { marked_under_the_box = checked_modes(*window.menu_controller); });
    qv_test::ModalBoxes boxes(c.answer);
    qv_test::click_menu_path(*window.menuBar(), {"Visualization", "Reset All Preferences"});
    // Asserted because the checks below index the first box, and the second one too after a Yes.
    ASSERT_TRUE(qv_test::process_events_until([&] { return boxes.shown().size() == c.boxes.size(); }));

    Texts titles;
    for (const qv_test::ShownBox& box : boxes.shown()) titles.push_back(box.title.toStdString());
    EXPECT_EQ(titles, c.boxes) << c.answer;
    EXPECT_EQ(boxes.shown()[0].text,
              "This will reset all visualization preferences to their default values.\n\n"
              "Are you sure you want to continue?");
    EXPECT_EQ(boxes.shown()[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(boxes.shown()[0].parent, &window);
    // The saved settings, the UI state and the menu marks are three separate places, and all must
    // agree after either answer.
    EXPECT_EQ(wired.settings()["color_mode"], c.color_mode_after) << c.answer;
    EXPECT_EQ(window.ui_state_manager->state.color_mode, c.color_mode_after) << c.answer;
    EXPECT_EQ(checked_modes(*window.menu_controller), Texts{c.color_mode_after}) << c.answer;
    EXPECT_EQ(events.lines, c.events) << c.answer;
    if (c.boxes.size() == 2) {
      EXPECT_EQ(boxes.shown()[1].text, "All preferences have been reset to their default values.");
      EXPECT_EQ(marked_under_the_box, Texts{"Solid Grayscale"}) << "the marks move before the box";
    }
  }
}

}  // namespace
