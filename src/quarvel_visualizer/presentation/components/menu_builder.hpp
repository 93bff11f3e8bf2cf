#pragma once

// Turns the fixed menu definition table into the main window's menu bar: top-level menus, plain
// commands, checkable entries, exclusive radio entries, separators and submenus. Entries name
// callback keys and variable keys only; the caller supplies what stands behind them. The entries
// carry no shortcuts, mnemonics, icons or tips, and all start enabled.
//
// Every entry listens to its action's `triggered` signal, the user's choice, never to changes of
// its checked state: a checked state set from code runs no callback.

#include <QString>

#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "quarvel_visualizer/support/ordered_map.hpp"

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;

namespace quarvel_visualizer::presentation {

// One entry of the definition table. The kinds are "cmd" (label, callback key), "check" (label,
// variable key, callback key), "radio" (label, variable key, value, callback key), "cascade"
// (label, items) and "sep"; fields a kind does not have stay empty.
struct MenuItem {
  std::string kind;
  QString label;
  std::string variable_key;
  QString value;
  std::string callback_key;
  std::vector<MenuItem> items;

  static MenuItem cmd(QString label, std::string callback_key);
  static MenuItem check(QString label, std::string variable_key, std::string callback_key);
  static MenuItem radio(QString label, std::string variable_key, QString value, std::string callback_key);
  static MenuItem cascade(QString label, std::vector<MenuItem> items);
  static MenuItem sep();
};

struct MenuDefinition {
  QString label;
  std::vector<MenuItem> items;
};

// A command or radio entry's callback takes nothing; a check entry's takes the entry's new
// checked state. An entry whose callback has the other shape gives it its checked state, or
// calls it without.
using MenuCallback = std::variant<std::function<void()>, std::function<void(bool checked)>>;
using MenuCallbacks = std::map<std::string, MenuCallback>;

// What a state getter gives: absent, a flag (for a check entry) or a text (for radio entries).
using MenuStateValue = std::variant<std::monostate, bool, QString>;
using MenuStateGetters = std::map<std::string, std::function<MenuStateValue()>>;

using MenuActions = support::OrderedMap<std::string, QAction*>;
using Menus = support::OrderedMap<std::string, QMenu*>;
using VariableActions = support::OrderedMap<std::string, std::vector<QAction*>>;

// The built bar with its entries by callback key, its menus (top-level and submenus) by their
// label in lower case, and the check and radio entries by variable key, each in building order.
// The Qt objects belong to their Qt parents; these are references.
struct MenuBuildResult {
  QMenuBar* menu_bar;
  MenuActions actions;
  Menus menus;
  VariableActions variable_actions;
};

class MenuBuilder {
 public:
  static constexpr const char* LOGGER_NAME = "quarvel_visualizer.presentation.components.menu_builder";

  // Stores its arguments; builds nothing.
  MenuBuilder(QWidget* parent, MenuCallbacks callbacks, MenuStateGetters state_getters = {});

  // Builds the bar (a child of `parent`) from the table, once. A callback key without a callback
  // gives an entry that does nothing; a variable key without a getter leaves its entries
  // unchecked; an item of an unknown kind is skipped. A failing getter's error reaches the caller.
  MenuBuildResult create_menu();

  // Disconnects every entry from its callback and drops the maps and the parent; the bar, its
  // menus and entries stay with their Qt parents. A second call does nothing more.
  void cleanup();

  static std::vector<MenuDefinition> _get_menu_definition();

  QWidget* parent;
  MenuCallbacks callbacks;
  MenuStateGetters state_getters;
  MenuActions actions;
  Menus menus;
  VariableActions variable_actions;

 private:
  void _build_menu(QMenu* menu, const std::vector<MenuItem>& items);
  void _add_command(QMenu* menu, const MenuItem& item);
  void _add_check_action(QMenu* menu, const MenuItem& item);
  void _add_radio_action(QMenu* menu, const MenuItem& item);
  void _add_submenu(QMenu* menu, const MenuItem& item);
  MenuCallback _callback_for(const std::string& callback_key) const;
  MenuStateValue _current_value(const std::string& variable_key) const;

  std::map<std::string, QActionGroup*> _action_groups;
};

}  // namespace quarvel_visualizer::presentation
