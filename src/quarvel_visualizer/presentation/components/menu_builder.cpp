/*
 * Walks a table of nested entries, makes a Qt menu object for each and records the actions and
 * menus in maps on the way. create_menu makes the top-level menus and hands their items to
 * _build_menu, which picks a method by kind; a submenu calls _build_menu again for its own items,
 * so cascades can nest. Callbacks are looked up and copied into the connections during the build,
 * and state getters are read then too. Later changes to either map therefore do not reach entries
 * already built; a new state has to be set on the recorded actions.
 */
#include "quarvel_visualizer/presentation/components/menu_builder.hpp"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include <utility>

#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::presentation {

namespace {

// A real function is needed here, because calling an empty std::function throws
// std::bad_function_call.
void _no_op() {}

// A check entry hands its callback the checked state; the others call theirs without it.
void invoke(const MenuCallback& callback, bool checked) {
  // get_if gives null when the variant holds the other shape, so std::get in the other branch
  // finds what it asks for.
  if (const auto* plain = std::get_if<std::function<void()>>(&callback)) {
    (*plain)();
  } else {
    std::get<std::function<void(bool)>>(callback)(checked);
  }
}

// "HTML Export Options" is filed under "html export options". Labels that differ only in case
// share a key, and the later menu replaces the earlier one in the map.
QString menu_key(const QString& label) { return label.toLower(); }

}  // namespace

// The factories fill the fields by position: kind, label, variable key, value, callback key,
// items. A field added anywhere but at the end shifts the values in all of them.
MenuItem MenuItem::cmd(QString label, std::string callback_key) {
  return {"cmd", std::move(label), {}, {}, std::move(callback_key), {}};
}
MenuItem MenuItem::check(QString label, std::string variable_key, std::string callback_key) {
  return {"check", std::move(label), std::move(variable_key), {}, std::move(callback_key), {}};
}
MenuItem MenuItem::radio(QString label, std::string variable_key, QString value, std::string callback_key) {
  return {"radio", std::move(label), std::move(variable_key), std::move(value), std::move(callback_key), {}};
}
MenuItem MenuItem::cascade(QString label, std::vector<MenuItem> items) {
  return {"cascade", std::move(label), {}, {}, {}, std::move(items)};
}
MenuItem MenuItem::sep() { return {"sep", {}, {}, {}, {}, {}}; }

MenuBuilder::MenuBuilder(QWidget* parent, MenuCallbacks callbacks, MenuStateGetters state_getters)
    : parent(parent), callbacks(std::move(callbacks)), state_getters(std::move(state_getters)) {}

// Callback keys also serve as keys of `actions`, so they must stay unique: a repeated key would
// push the earlier entry out of the map, and cleanup would no longer disconnect it. The three
// radio entries share the variable key "color_mode", which puts them in one exclusive group.
std::vector<MenuDefinition> MenuBuilder::_get_menu_definition() {
  using I = MenuItem;
  return {
      {"File",
       {I::cmd("Open...", "open_files"), I::cmd("Refresh Database", "refresh_database"),
        I::cmd("Close", "unload_file"), I::sep(),
        I::cascade("Export",
                   {I::cmd("To .obj File", "export_as_obj"), I::cmd("To .dxf File", "export_as_dxf"),
                    I::cmd("To .fbx File", "export_as_fbx"), I::cmd("To .html File", "export_as_html")}),
        I::sep(), I::cmd("Exit", "quit")}},
      {"Visualization",
       {I::cascade("Takeoff", {I::radio("Solid", "color_mode", "Solid", "set_solid_colors"),
                               I::radio("Solid Grayscale", "color_mode", "Solid Grayscale", "set_grayscale_colors"),
                               I::radio("QUARVEL", "color_mode", "QUARVEL", "set_quarvel_colors")}),
        I::sep(), I::cascade("HTML Export Options", {I::check("Show Outlines", "outlines", "toggle_outlines")}),
        I::sep(), I::cmd("Reset All Preferences", "reset_preferences")}},
      {"Help", {I::cmd("About QUARVEL 3D Visualizer...", "show_about")}},
  };
}

MenuBuildResult MenuBuilder::create_menu() {
  auto* menu_bar = new QMenuBar(parent);
  for (const MenuDefinition& definition : _get_menu_definition()) {
    QMenu* menu = menu_bar->addMenu(definition.label);
    // Recorded before its items are built, so a menu precedes its submenus in the map: "file",
    // then "export", then "visualization".
    menus.insert_or_assign(menu_key(definition.label).toStdString(), menu);
    _build_menu(menu, definition.items);
  }
  // The result holds copies of the maps. The members stay filled because cleanup finds the entries
  // to disconnect through them.
  return {menu_bar, actions, menus, variable_actions};
}

void MenuBuilder::_build_menu(QMenu* menu, const std::vector<MenuItem>& items) {
  for (const MenuItem& item : items) {
    if (item.kind == "sep") {
      menu->addSeparator();
    } else if (item.kind == "cmd") {
      _add_command(menu, item);
    } else if (item.kind == "check") {
      _add_check_action(menu, item);
    } else if (item.kind == "radio") {
      _add_radio_action(menu, item);
    } else if (item.kind == "cascade") {
      _add_submenu(menu, item);
    }
  }
}

// Only a missing key is replaced by the no-op, so a callback present in the map must not be empty.
MenuCallback MenuBuilder::_callback_for(const std::string& callback_key) const {
  const auto found = callbacks.find(callback_key);
  return found == callbacks.end() ? MenuCallback(std::function<void()>(_no_op)) : found->second;
}

// The empty value is neither a flag nor a text, so check and radio entries both read it as
// unchecked, as they do a getter's value of the wrong type.
MenuStateValue MenuBuilder::_current_value(const std::string& variable_key) const {
  const auto getter = state_getters.find(variable_key);
  return getter == state_getters.end() ? MenuStateValue() : getter->second();
}

void MenuBuilder::_add_command(QMenu* menu, const MenuItem& item) {
  QAction* action = menu->addAction(item.label);
  // The action is sender and context at once, so the connection ends when the action is destroyed.
  QObject::connect(action, &QAction::triggered, action,
                   [callback = _callback_for(item.callback_key)](bool checked) { invoke(callback, checked); });
  actions.insert_or_assign(item.callback_key, action);
}

void MenuBuilder::_add_check_action(QMenu* menu, const MenuItem& item) {
  // The menu is given as parent because adding an existing action to a menu does not transfer
  // ownership.
  auto* action = new QAction(item.label, menu);
  action->setCheckable(true);
  const MenuStateValue current = _current_value(item.variable_key);
  const bool* flag = std::get_if<bool>(&current);
  action->setChecked(flag && *flag);
  QObject::connect(action, &QAction::triggered, action,
                   [callback = _callback_for(item.callback_key)](bool checked) { invoke(callback, checked); });
  menu->addAction(action);
  actions.insert_or_assign(item.callback_key, action);
  variable_actions[item.variable_key].push_back(action);
}

void MenuBuilder::_add_radio_action(QMenu* menu, const MenuItem& item) {
  auto* action = new QAction(item.label, menu);
  action->setCheckable(true);
  const MenuStateValue current = _current_value(item.variable_key);
  // The match is exact: when the getter gives "Solid", the entry "Solid Grayscale" stays
  // unchecked.
  const QString* text = std::get_if<QString>(&current);
  // Set before the action joins its group, so that joining never moves another's mark.
  action->setChecked(text && *text == item.value);
  // Re-picking the checked entry still reports a trigger, and still runs the callback.
  QObject::connect(action, &QAction::triggered, action,
                   [callback = _callback_for(item.callback_key)](bool checked) { invoke(callback, checked); });
  // A reference into the map: a new variable key starts with a null pointer, and the assignment
  // below stores the group there for the next entries. The group belongs to the menu of its first
  // entry.
  QActionGroup*& group = _action_groups[item.variable_key];
  if (!group) {
    group = new QActionGroup(menu);
    group->setExclusive(true);
  }
  group->addAction(action);
  menu->addAction(action);
  actions.insert_or_assign(item.callback_key, action);
  // Lets code that holds only the action tell which value it stands for.
  action->setData(item.value);
  variable_actions[item.variable_key].push_back(action);
}

void MenuBuilder::_add_submenu(QMenu* menu, const MenuItem& item) {
  auto* submenu = new QMenu(item.label, menu);
  menus.insert_or_assign(menu_key(item.label).toStdString(), submenu);
  _build_menu(submenu, item.items);
  // The position still follows the table, as the parent menu gets its next item only after this
  // call. Ownership was settled by the parent given above.
  menu->addMenu(submenu);
}

void MenuBuilder::cleanup() {
  // Must run before the maps are cleared and while the actions still exist. With no receiver
  // named, it removes every connection of the signal, including those made elsewhere.
  for (const auto& [key, action] : actions) QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
  actions.clear();
  menus.clear();
  variable_actions.clear();
  _action_groups.clear();
  // The connections' own copies went with the disconnect, so this releases the copies kept here
  // along with whatever they captured.
  callbacks.clear();
  state_getters.clear();
  parent = nullptr;
  support::get_logger(LOGGER_NAME).debug("MenuBuilder cleanup complete");
}

}  // namespace quarvel_visualizer::presentation
