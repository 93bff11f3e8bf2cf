#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "quarvel_visualizer/presentation/components/menu_builder.hpp"

namespace qp = quarvel_visualizer::presentation;

namespace {

// The bar as indented lines: menus and submenus end in " >", separators are "----", check and
// radio entries are marked "[x]" or "[ ]", radio entries followed by "= value".
void outline_of(const QList<QAction*>& actions, const std::string& indent, std::vector<std::string>& lines) {
  for (const QAction* action : actions) {
    if (action->isSeparator()) {
      lines.push_back(indent + "----");
    } else if (action->menu()) {
      lines.push_back(indent + action->text().toStdString() + " >");
      outline_of(action->menu()->actions(), indent + "  ", lines);
    } else {
      std::string line = indent + action->text().toStdString();
      if (action->isCheckable()) line += action->isChecked() ? " [x]" : " [ ]";
      if (action->data().isValid()) line += " = " + action->data().toString().toStdString();
      lines.push_back(line);
    }
  }
}

std::vector<std::string> outline_of(const QMenuBar& bar) {
  std::vector<std::string> lines;
  outline_of(bar.actions(), "", lines);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Callbacks that write what they were called with into `calls`.
qp::MenuCallbacks recording_callbacks(std::vector<std::string>& calls) {
  qp::MenuCallbacks callbacks;
  for (const char* key : {"open_files", "refresh_database", "unload_file", "export_as_obj", "export_as_dxf",
                          "export_as_fbx", "export_as_html", "quit", "set_solid_colors", "set_grayscale_colors",
                          "set_quarvel_colors", "reset_preferences", "show_about"})
    callbacks[key] = std::function<void()>([&calls, key] { calls.push_back(key); });
  callbacks["toggle_outlines"] = std::function<void(bool)>(
      [&calls](bool checked) { calls.push_back(std::string("toggle_outlines ") + (checked ? "true" : "false")); });
  return callbacks;
}

qp::MenuStateGetters getters(std::optional<bool> outlines, std::optional<QString> color_mode) {
  qp::MenuStateGetters result;
  if (outlines) result["outlines"] = [value = *outlines] { return qp::MenuStateValue(value); };
  if (color_mode) result["color_mode"] = [value = *color_mode] { return qp::MenuStateValue(value); };
  return result;
}

TEST(MenuBuilder, BuildsTheBarFromTheTable) {
  QWidget window;
  std::vector<std::string> calls;
  qp::MenuBuilder builder(&window, recording_callbacks(calls), getters(true, "Solid Grayscale"));
  const qp::MenuBuildResult result = builder.create_menu();

  EXPECT_EQ(result.menu_bar->parent(), &window);
  EXPECT_EQ(joined(outline_of(*result.menu_bar)),
            "File >\n"
            "  Open...\n  Refresh Database\n  Close\n  ----\n"
            "  Export >\n    To .obj File\n    To .dxf File\n    To .fbx File\n    To .html File\n"
            "  ----\n  Exit\n"
            "Visualization >\n"
            "  Takeoff >\n    Solid [ ] = Solid\n    Solid Grayscale [x] = Solid Grayscale\n    QUARVEL [ ] = QUARVEL\n"
            "  ----\n  HTML Export Options >\n    Show Outlines [x]\n  ----\n  Reset All Preferences\n"
            "Help >\n  About QUARVEL 3D Visualizer...\n");

  EXPECT_EQ(result.actions.keys(),
            (std::vector<std::string>{"open_files", "refresh_database", "unload_file", "export_as_obj", "export_as_dxf",
                                      "export_as_fbx", "export_as_html", "quit", "set_solid_colors",
                                      "set_grayscale_colors", "set_quarvel_colors", "toggle_outlines",
                                      "reset_preferences", "show_about"}));
  EXPECT_EQ(result.menus.keys(), (std::vector<std::string>{"file", "export", "visualization", "takeoff",
                                                           "html export options", "help"}));
  ASSERT_EQ(result.variable_actions.keys(), (std::vector<std::string>{"color_mode", "outlines"}));
  const std::vector<QAction*>& modes = result.variable_actions.at("color_mode");
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0], result.actions.at("set_solid_colors"));
  EXPECT_EQ(modes[2], result.actions.at("set_quarvel_colors"));
  EXPECT_EQ(result.variable_actions.at("outlines"), std::vector<QAction*>{result.actions.at("toggle_outlines")});

  for (const auto& [key, action] : result.actions) {
    EXPECT_TRUE(action->shortcut().isEmpty()) << key;
    EXPECT_TRUE(action->icon().isNull()) << key;
    EXPECT_FALSE(action->text().contains('&')) << key;
    EXPECT_TRUE(action->statusTip().isEmpty()) << key;
    EXPECT_TRUE(action->isEnabled()) << key;
  }
  // Ownership follows the table's nesting.
  EXPECT_EQ(result.menus.at("export")->parent(), result.menus.at("file"));
  EXPECT_EQ(result.actions.at("export_as_dxf")->parent(), result.menus.at("export"));
  EXPECT_EQ(modes[1]->actionGroup()->parent(), result.menus.at("takeoff"));
  EXPECT_TRUE(modes[1]->actionGroup()->isExclusive());
  EXPECT_TRUE(calls.empty()) << "building runs no callback";
}

TEST(MenuBuilder, GivesTheFirstMarksFromTheGetters) {
  struct Case {
    const char* getters;
    qp::MenuStateGetters given;
    std::vector<bool> modes_checked;
    bool outlines_checked;
  };
  const Case cases[] = {
      {"QUARVEL, outlines off", getters(false, "QUARVEL"), {false, false, true}, false},
      {"a mode outside the three", getters(true, "Sepia"), {false, false, false}, true},
      {"a mode in another case", getters(true, "solid"), {false, false, false}, true},
      {"no getters", getters(std::nullopt, std::nullopt), {false, false, false}, false},
  };
  for (const Case& c : cases) {
    QWidget window;
    std::vector<std::string> calls;
    qp::MenuBuilder builder(&window, recording_callbacks(calls), c.given);
    const qp::MenuBuildResult result = builder.create_menu();
    std::vector<bool> checked;
    for (const QAction* action : result.variable_actions.at("color_mode")) checked.push_back(action->isChecked());
    EXPECT_EQ(checked, c.modes_checked) << c.getters;
    EXPECT_EQ(result.actions.at("toggle_outlines")->isChecked(), c.outlines_checked) << c.getters;
  }
}

TEST(MenuBuilder, RunsCallbacksOnTheUsersChoiceOnly) {
  QWidget window;
  std::vector<std::string> calls;
  qp::MenuBuilder builder(&window, recording_callbacks(calls), getters(false, "Solid"));
  const qp::MenuBuildResult result = builder.create_menu();
  const auto& actions = result.actions;

  actions.at("toggle_outlines")->trigger();
  actions.at("toggle_outlines")->trigger();
  actions.at("set_quarvel_colors")->trigger();
  EXPECT_TRUE(actions.at("set_quarvel_colors")->isChecked());
  EXPECT_FALSE(actions.at("set_solid_colors")->isChecked());
  actions.at("set_quarvel_colors")->trigger();
  EXPECT_TRUE(actions.at("set_quarvel_colors")->isChecked()) << "a re-pick keeps the mark";
  actions.at("export_as_fbx")->trigger();
  // Checked states set from code run nothing.
  actions.at("toggle_outlines")->setChecked(true);
  actions.at("set_solid_colors")->setChecked(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"toggle_outlines true", "toggle_outlines false", "set_quarvel_colors",
                                             "set_quarvel_colors", "export_as_fbx"}));
}

TEST(MenuBuilder, GivesAnEntryWithoutCallbackNothingToDo) {
  QWidget window;
  std::vector<std::string> calls;
  qp::MenuCallbacks callbacks = recording_callbacks(calls);
  callbacks.erase("show_about");
  callbacks.erase("toggle_outlines");
  qp::MenuBuilder builder(&window, callbacks);
  const qp::MenuBuildResult result = builder.create_menu();
  ASSERT_TRUE(result.actions.contains("show_about"));
  result.actions.at("show_about")->trigger();
  result.actions.at("toggle_outlines")->trigger();
  EXPECT_TRUE(result.actions.at("toggle_outlines")->isChecked()) << "still checkable";
  EXPECT_TRUE(calls.empty());
}

TEST(MenuBuilder, CleanupDisconnectsTheEntriesAndLeavesTheBar) {
  QWidget window;
  std::vector<std::string> calls;
  qp::MenuBuilder builder(&window, recording_callbacks(calls), getters(true, "Solid"));
  const qp::MenuBuildResult result = builder.create_menu();
  builder.cleanup();
  for (const auto& [key, action] : result.actions) action->trigger();
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(builder.parent, nullptr);
  EXPECT_TRUE(builder.actions.empty() && builder.menus.empty() && builder.variable_actions.empty());
  EXPECT_TRUE(builder.callbacks.empty() && builder.state_getters.empty());
  EXPECT_EQ(outline_of(*result.menu_bar).size(), 24u) << "the bar and its entries stay";
  builder.cleanup();
}

}  // namespace
