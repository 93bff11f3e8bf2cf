/*
 * Reads an Access database over ODBC at three depths: parse_file builds the tree of projects,
 * bids, page folders and pages, get_bid_data loads the layers, pages, conditions and takeoffs of
 * one bid, and get_database_statistics only counts rows. Each opens its own connection through
 * connect_to_mdb and does its reading inside read_and_close, so the connection ends with the call.
 * Keys pass through text_form both when stored and when looked up, so rows of different tables
 * meet on equal texts. The folder tree has a fixed order of work: link, cap the depth, attach
 * pages, then prune the empty folders. Within one bid, layers are read before conditions, which
 * take their visibility from them.
 */
#include "quarvel_visualizer/infrastructure/parsers/mdb_parser.hpp"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "quarvel_visualizer/infrastructure/parsers/position_parser.hpp"
#include "quarvel_visualizer/support/optional_text.hpp"
#include "quarvel_visualizer/support/unicode.hpp"

namespace quarvel_visualizer::infrastructure {

namespace {

using support::DbValue;
using support::text_form;

constexpr std::string_view CDN_TYPES_QUERY = "SELECT UID, Name FROM CdnTypes";
// _parse_hierarchy reads these columns by position, so UID, Name and Description must stay in step
// with row[0] to row[2].
constexpr std::string_view PROJECTS_QUERY = "SELECT UID, Name, Description FROM BidProjects ORDER BY Name";
constexpr std::string_view BIDS_QUERY =
    "SELECT UID, BidProjectUID, JobName, JobID, BidNo, BidDate, Notes, JobStatusUID, EstimatorUID "
    "FROM Bids ORDER BY BidProjectUID, BidNo";
constexpr std::string_view STATUS_QUERY = "SELECT UID, Name FROM JobStatuses";
// Read by position as well: row[0] is the key, row[3] the parent's key. Sorting by name means that
// a subfolder can arrive before its parent.
constexpr std::string_view BID_FOLDERS_QUERY =
    "SELECT UID, Name, Description, ParentUID FROM BidPageFolders WHERE BidUID = ? ORDER BY Name";
// The sort order here becomes the order of the pages inside each folder, since they are appended
// as they arrive. Columns are read by position.
constexpr std::string_view BID_FOLDER_PAGES_QUERY =
    "SELECT UID, Name, BidPageFolderUID, SheetNo FROM BidPages WHERE BidUID = ? ORDER BY Sequence, Name";
constexpr std::string_view BID_PAGES_QUERY = "SELECT UID, Name FROM BidPages WHERE BidUID = ?";
constexpr std::string_view BID_LAYERS_QUERY = "SELECT UID, Show FROM BidLayers WHERE BidUID = ?";
constexpr std::string_view BID_CONDITIONS_QUERY =
    "SELECT UID, Name, Type, Thickness, Height, Width, Depth, Rise, Run, Shape, ColorFill, ColorLine, "
    "CdnTypeUID, Pattern, BidLayerUID FROM BidConditions WHERE BidUID = ?";
constexpr std::string_view BID_TAKEOFFS_QUERY =
    "SELECT UID, BidConditionUID, BidPageUID, Position, Rotation, Curve, ParentUID FROM BidTakeoffs "
    "WHERE BidUID = ?";
// Paired by index with COUNT_KEYS: a query added, removed or moved here needs the same change
// there, as the loop takes its length from this array alone.
constexpr std::string_view COUNT_QUERIES[] = {
    "SELECT COUNT(*) FROM BidProjects",   "SELECT COUNT(*) FROM Bids",     "SELECT COUNT(*) FROM BidTakeoffs",
    "SELECT COUNT(*) FROM BidConditions", "SELECT COUNT(*) FROM BidPages",
};
constexpr std::string_view COUNT_KEYS[] = {"projects", "bids", "takeoffs", "conditions", "pages"};
// Grouping gives one row for each distinct type in use, so the number of rows is the figure
// wanted. Conditions with types 3, 3, 5 and null give the groups 3 and 5, hence 2.
constexpr std::string_view MATERIALS_QUERY =
    "SELECT CdnTypeUID FROM BidConditions WHERE CdnTypeUID IS NOT NULL GROUP BY CdnTypeUID";

constexpr std::string_view DRIVER_PREFIX = "DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=";

constexpr std::string_view LOG_OPENING = "Opening MDB connection to %s";
constexpr std::string_view LOG_PARSED = "Parsed MDB %s: projects=%d, bids=%d";
constexpr std::string_view LOG_BID_IN_PROJECT = "Found bid %s in project %s";
constexpr std::string_view LOG_ORPHAN_BID = "Found orphan bid %s";
constexpr std::string_view LOG_LOADING_BID = "Loading bid data for %s from %s";
constexpr std::string_view LOG_BID_PAGE = "Found bid page %s (UID: %s)";
constexpr std::string_view LOG_FOLDERS_TOO_DEEP =
    "Page folders of bid %s nest %d levels deep; the folders below level %d are listed under their "
    "folder at that level";

// Runs `read` on the open connection and closes it on every path. A failing close replaces the
// error of the read, as the read's result is lost either way.
template <class Read>
auto read_and_close(odbc::Connection& connection, Read&& read) {
  // The try covers the read alone. The close for the good path stands outside it, so a close that
  // fails there is not tried a second time by the handler. When the read throws, the statements it
  // had open are destroyed by the unwinding before the handler closes the connection.
  auto result = [&]() -> decltype(read()) {
    try {
      return read();
    } catch (...) {
      connection.close();
      throw;
    }
  }();
  connection.close();
  return result;
}

// The file name of a Windows or POSIX path: after a drive prefix ("C:") and the last separator.
std::string_view file_name_of(std::string_view path) {
  // The drive goes first so that a path without any separator works too: "C:north.mdb" gives
  // "north.mdb". Both kinds of slash count on every platform, and a path ending in one gives an
  // empty name.
  if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// The last extension runs from the last dot, when something other than dots stands before it.
std::string_view without_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // "north.v2.mdb" becomes "north.v2", while ".mdb" stays whole: its last dot is at 0 and its
  // first other character at 1, so nothing but dots stands before the extension.
  if (dot == std::string_view::npos || name.find_first_not_of('.') >= dot) return name;
  return name.substr(0, dot);
}

std::string absolute_normalised(const std::string& path) {
  // A relative path is taken from the current directory. The normalising works on the text alone,
  // so "/data/../jobs/a.mdb" becomes "/jobs/a.mdb" without following symbolic links.
  std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

const QRegularExpression& page_extension_pattern() {
  // Compiled on the first call and shared afterwards. It matches a final dot followed by word
  // characters only, letters of any script included: "A1.pdf" matches at ".pdf", "A1.rev-b" not at
  // all because of the hyphen.
  static const QRegularExpression pattern(QStringLiteral("\\.\\w+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

std::optional<std::string> present_text(const DbValue& value) {
  // Keeps an absent key apart from a key's text, so that callers can branch on it instead of
  // looking up a text made from nothing.
  if (!support::is_present(value)) return std::nullopt;
  return text_form(value);
}

// 1 and -1 show a layer, whatever their numeric kind; a boolean true counts as 1.
bool is_visible_show_value(const DbValue& show) {
  if (const bool* b = show.get_if<bool>()) return *b;
  if (const std::int64_t* i = show.get_if<std::int64_t>()) return *i == 1 || *i == -1;
  if (const double* d = show.get_if<double>()) return *d == 1.0 || *d == -1.0;
  if (const support::Decimal* dec = show.get_if<support::Decimal>()) {
    // Compared by value rather than by digits, so the number of decimals written does not matter.
    const double v = support::parse_real_literal(dec->digits);
    return v == 1.0 || v == -1.0;
  }
  // Null and text values end here, so a layer row without a usable Show is hidden. A condition
  // whose layer has no row at all is treated the other way and counts as visible.
  return false;
}

// A takeoff's coordinates from its position text: a text value as it stands, bytes decoded as
// UTF-8, any other value its text form.
domain::PositionList position_of(const odbc::Value& position) {
  // Text and byte values are read where the result keeps them, which spares a copy of what may be
  // a long list of coordinates; only the last branch goes through text_form.
  if (const std::optional<std::string_view> text = position.text()) return parse_position(*text);
  if (const std::optional<std::string_view> bytes = position.bytes())
    return parse_position(support::utf8_dropping_invalid(*bytes));
  return parse_position(text_form(position));
}

bool is_root_folder(const domain::PageFolder& folder) {
  // A parent key of "0" means no parent, even if some folder has the key "0" itself.
  return !folder.parent_uid || *folder.parent_uid == "0";
}

// Which folders' parent chains end at a root folder, rather than at a missing folder or in a
// ring. Each folder is walked once: a walk stops at the first folder already settled, and every
// folder it passed takes that answer.
std::unordered_map<const domain::PageFolder*, bool> folders_reaching_root(const domain::FolderMap& all_folders) {
  std::unordered_map<const domain::PageFolder*, bool> reaches;
  reaches.reserve(all_folders.size());
  std::unordered_set<const domain::PageFolder*> on_walk;
  std::vector<const domain::PageFolder*> walk;
  for (const auto& entry : all_folders) {
    const domain::PageFolder* current = entry.second.get();
    bool answer = false;
    // With folder 1 under 2 and 2 under root 3, the walk passes 1 and 2, stops at 3 and settles
    // all three as true. With 4 under 5 and 5 under 4, the second arrival at 4 ends the walk and
    // both are false.
    for (;;) {
      if (auto known = reaches.find(current); known != reaches.end()) {
        answer = known->second;
        break;
      }
      if (is_root_folder(*current)) {
        answer = true;
        break;
      }
      if (!on_walk.insert(current).second) break;  // back at a folder of this walk: a ring
      walk.push_back(current);
      // The parent key is present here, since a folder without one was taken as a root above. A
      // key that no folder has ends the walk with the answer still false.
      const domain::PageFolderPtr* parent = all_folders.get(*current->parent_uid);
      if (!parent) break;
      current = parent->get();
    }
    for (const domain::PageFolder* folder : walk) reaches.emplace(folder, answer);
    // The folder where the walk stopped may be settled already or be part of the walk; emplace
    // then leaves the existing entry alone.
    reaches.emplace(current, answer);
    walk.clear();
    on_walk.clear();
  }
  return reaches;
}

// Visits the folders of `top` and below, each before its subfolders and siblings in their order,
// with its depth (1 for those of `top`). The walk descends into a folder's subfolders, read after
// the visit, only when `visit` returns true. Without recursion, as chains may run deeper than the
// stack goes.
template <class Visit>
void walk_folders(const domain::FolderMap& top, Visit&& visit) {
  struct Level {
    domain::FolderMap::const_iterator next, end;
  };
  // The stack holds one pair of iterators for each open level, so its size is the depth of the
  // folder being visited.
  std::vector<Level> open{{top.begin(), top.end()}};
  while (!open.empty()) {
    Level& level = open.back();
    if (level.next == level.end) {
      open.pop_back();
      continue;
    }
    // The iterator moves on before the visit because the push_back below may reallocate `open`,
    // after which `level` must not be used again.
    const auto& [key, folder] = *level.next++;
    if (visit(key, folder, static_cast<int>(open.size())))
      open.push_back({folder->subfolders.begin(), folder->subfolders.end()});
  }
}

// Puts every folder below `folder` straight into its subfolders, in the order of a walk, each
// emptied of subfolders of its own. Gives how many levels there were below `folder`.
int flatten_below(domain::PageFolder& folder) {
  // Folders are collected during the walk and emptied only after it, because the walk is still
  // iterating over those very subfolders.
  domain::FolderMap below;
  int levels = 0;
  walk_folders(folder.subfolders, [&](const std::string& key, const domain::PageFolderPtr& child, int depth) {
    below.insert_or_assign(key, child);
    levels = std::max(levels, depth);
    return true;
  });
  // Each folder is held by `below` too, so nothing is released here.
  for (const auto& entry : below) entry.second->subfolders.clear();
  // If the folder held A, and A held B, it now holds A and B side by side, and the result is 2.
  folder.subfolders = std::move(below);
  return levels;
}

// Caps the linked tree at MAX_FOLDER_DEPTH levels of folders, plus the one level of folders hung
// under those at the cap. Gives the depth of the deepest folder as it was linked.
int hoist_folders_below_the_depth_cap(const domain::FolderMap& root_folders) {
  // With a cap of 3 and a chain of six folders, the walk descends through depths 1 and 2. At depth
  // 3 the three folders below are flattened into one level, which leaves four levels in the tree,
  // and the depth given back is 3 + 3 = 6.
  constexpr int cap = MdbParser::MAX_FOLDER_DEPTH;
  int deepest = 0;
  walk_folders(root_folders, [&](const std::string&, const domain::PageFolderPtr& folder, int depth) {
    deepest = std::max(deepest, depth);
    if (depth < cap) return true;
    if (!folder->subfolders.empty()) deepest = std::max(deepest, cap + flatten_below(*folder));
    // The folders just flattened need no visit: they have no subfolders left, and their depth is
    // already counted in `deepest`.
    return false;
  });
  return deepest;
}

}  // namespace

std::string clean_page_name(std::string_view name) {
  QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
  // The extension must go before the characters are replaced. "Plan.a/b" has no extension, as the
  // slash is not a word character; replaced first, it would read "Plan.a_b" and lose everything
  // after "Plan".
  text.remove(page_extension_pattern());
  // These characters are not allowed in Windows file names. Each becomes one underscore, so
  // "A/1:2" gives "A_1_2".
  for (QChar& c : text)
    if (QStringView(u"\\/:\"*?<>|").contains(c)) c = u'_';
  return text.toStdString();
}

std::string mdb_connection_string(const std::string& absolute_path) {
  // A semicolon would end the DBQ value early and braces have a quoting role of their own, so only
  // paths holding one of these are quoted.
  if (absolute_path.find_first_of(";{}") == std::string::npos)
    return std::string(DRIVER_PREFIX) + absolute_path + ";";
  std::string quoted = "{";
  for (char c : absolute_path) {
    quoted += c;
    // Within braces a closing brace is written twice, or it would end the value: "/a/b}c.mdb"
    // becomes "{/a/b}}c.mdb}".
    if (c == '}') quoted += '}';
  }
  quoted += "}";
  return std::string(DRIVER_PREFIX) + quoted + ";";
}

// A null logger falls back to the one named LOGGER_NAME, so `logger_` is used without a check
// elsewhere. A logger passed in is kept as a plain pointer and must outlive the parser.
MdbParser::MdbParser(support::Logger* logger)
    : logger_(logger ? logger : &support::get_logger(LOGGER_NAME)) {}

std::string MdbParser::_decode_value(const DbValue& value) {
  // Null becomes an empty text, so in names and notes a missing value and an empty one look alike.
  // Where the difference matters, as for parent and project keys, present_text is used instead.
  if (value.is_null()) return "";
  if (const support::Bytes* bytes = value.get_if<support::Bytes>())
    return support::utf8_dropping_invalid(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  return text_form(value);
}

odbc::Connection MdbParser::connect_to_mdb(const std::string& db_path) const {
  // The path is made absolute before it enters the connection string, so the driver does not have
  // to resolve it against a directory of its own choosing.
  const std::string absolute = absolute_normalised(db_path);
  const std::string connection_string = mdb_connection_string(absolute);
  logger_->debug(LOG_OPENING, absolute);
  return odbc::Connection::open(connection_string);
}

std::pair<domain::ParsedHierarchyPtr, domain::CdnTypes> MdbParser::parse_file(
    const std::string& file_path) const {
  odbc::Connection connection = connect_to_mdb(file_path);
  return read_and_close(connection, [&] {
    domain::ParsedHierarchyPtr hierarchy = _parse_hierarchy(connection, file_path);
    domain::CdnTypes cdn_types = _parse_cdn_types(connection);
    // Counts only projects that have bids, as _parse_hierarchy leaves the others out; the
    // "projects" figure of get_database_statistics counts every row and can be higher.
    const auto project_count = static_cast<std::int64_t>(hierarchy->bid_projects->size());
    logger_->info(LOG_PARSED, file_path, project_count, _count_bids(*hierarchy));
    return std::pair(std::move(hierarchy), std::move(cdn_types));
  });
}

std::int64_t MdbParser::_count_bids(const domain::ParsedHierarchy& hierarchy) {
  std::size_t count = 0;
  // Either list may be unset in a hierarchy built elsewhere, and then adds nothing.
  if (hierarchy.bid_projects)
    for (const auto& [key, project] : *hierarchy.bid_projects) count += project->bids.size();
  if (hierarchy.orphan_bids) count += hierarchy.orphan_bids->size();
  return static_cast<std::int64_t>(count);
}

domain::ParsedHierarchyPtr MdbParser::_parse_hierarchy(odbc::Connection& connection,
                                                       const std::string& file_path) const {
  auto hierarchy = std::make_shared<domain::ParsedHierarchy>();
  hierarchy->database_name = std::string(without_extension(file_name_of(file_path)));
  domain::ProjectMap projects;
  auto orphans = std::make_shared<domain::BidList>();

  odbc::Statement statement = connection.statement();
  statement.execute(PROJECTS_QUERY);
  // The temporary result lives until the loop ends, as the row views need. What is kept from a row
  // is turned into values of its own.
  for (const odbc::Row& row : statement.fetch_all()) {
    auto project = std::make_shared<domain::ProjectEntry>();
    project->name = _decode_value(row[1]);
    project->description = _decode_value(row[2]);
    // A UID that occurs twice keeps the later project.
    projects.insert_or_assign(text_form(row[0]), std::move(project));
  }

  statement.execute(BIDS_QUERY);
  // Read while the bids result is still pending: the driver must allow a second statement then.
  const StatusMap status_map = _load_status_map(connection);
  for (const odbc::Row& row : statement.fetch_all()) {
    auto bid = std::make_shared<domain::BidSummary>();
    bid->uid = text_form(row["UID"]);
    const std::optional<std::string> project_key = present_text(row["BidProjectUID"]);
    bid->name = _decode_value(row["JobName"]);
    // Runs two more queries for each bid on a statement of its own, so the time for opening a
    // database grows with its number of bids.
    auto [folders, pages_without_folder] = _get_bid_folder_page_structure(connection, bid->uid);
    const auto status = status_map.find(text_form(row["JobStatusUID"]));
    bid->job_id = _decode_value(row["JobID"]);
    // The number and date are handed over as typed values, without being turned into text as the
    // fields around them are.
    bid->bid_no = row["BidNo"];
    bid->bid_date = row["BidDate"];
    bid->notes = _decode_value(row["Notes"]);
    bid->status = status == status_map.end() ? "" : status->second;
    bid->estimator = _decode_value(row["EstimatorUID"]);
    bid->folders = std::move(folders);
    bid->pages_without_folder = std::move(pages_without_folder);

    // A bid becomes an orphan in two cases: it names no project, or it names one that the projects
    // query did not deliver.
    domain::ProjectEntryPtr* project = project_key ? projects.get(*project_key) : nullptr;
    if (project) {
      // Logged before the bid is moved into its list, as the pointer is empty afterwards.
      logger_->debug(LOG_BID_IN_PROJECT, bid->name, (*project)->name);
      (*project)->bids.push_back(std::move(bid));
    } else {
      logger_->debug(LOG_ORPHAN_BID, bid->name);
      orphans->push_back(std::move(bid));
    }
  }

  // Projects can be judged empty only now that every bid has been placed.
  auto projects_with_bids = std::make_shared<domain::ProjectMap>();
  for (auto& [key, project] : projects)
    if (!project->bids.empty()) projects_with_bids->insert_or_assign(key, project);
  statement.close();

  hierarchy->bid_projects = std::move(projects_with_bids);
  hierarchy->orphan_bids = std::move(orphans);
  return hierarchy;
}

MdbParser::StatusMap MdbParser::_load_status_map(odbc::Connection& connection) const {
  StatusMap status_map;
  odbc::Statement statement = connection.statement();
  statement.execute(STATUS_QUERY);
  for (const odbc::Row& row : statement.fetch_all())
    status_map.insert_or_assign(text_form(row["UID"]), _decode_value(row["Name"]));
  statement.close();
  return status_map;
}

std::pair<domain::FolderMap, domain::PageList> MdbParser::_get_bid_folder_page_structure(
    odbc::Connection& connection, const std::string& bid_uid) const {
  odbc::Statement statement = connection.statement();
  domain::PageList pages_without_folder;

  // All folders are gathered flat before any is linked, since a parent may come after its
  // subfolders in name order. This map also keeps every folder alive until the method returns.
  domain::FolderMap all_folders;
  statement.execute(BID_FOLDERS_QUERY, bid_uid);
  for (const odbc::Row& row : statement.fetch_all()) {
    auto folder = std::make_shared<domain::PageFolder>();
    folder->name = _decode_value(row[1]);
    folder->description = _decode_value(row[2]);
    folder->parent_uid = present_text(row[3]);
    all_folders.insert_or_assign(text_form(row[0]), std::move(folder));
  }

  // Folders whose parent chain ends in a missing folder or runs in a ring are linked nowhere;
  // leaving them out of every "subfolders" also keeps the shared folders free of cycles.
  domain::FolderMap root_folders;
  // Settled for all folders before the first link is made. A folder that reaches a root has its
  // parent in the map, so the at() lookups below find their entries.
  const auto reaches_root = folders_reaching_root(all_folders);
  for (const auto& [key, folder] : all_folders) {
    if (is_root_folder(*folder))
      root_folders.insert_or_assign(key, folder);
    else if (reaches_root.at(folder.get()))
      all_folders.at(*folder->parent_uid)->subfolders.insert_or_assign(key, folder);
  }
  // Before anything else can fail: releasing a chain that deep would overflow the stack as well.
  if (const int deepest = hoist_folders_below_the_depth_cap(root_folders); deepest > MAX_FOLDER_DEPTH)
    logger_->warning(LOG_FOLDERS_TOO_DEEP, bid_uid, deepest, MAX_FOLDER_DEPTH);

  // Reusing the statement drops the folders result, whose rows have been copied out by now.
  statement.execute(BID_FOLDER_PAGES_QUERY, bid_uid);
  for (const odbc::Row& row : statement.fetch_all()) {
    auto page = std::make_shared<domain::PageEntry>();
    page->uid = text_form(row[0]);
    page->name = clean_page_name(_decode_value(row[1]));
    page->sheet_no = row[3];
    const std::optional<std::string> folder_key = present_text(row[2]);
    // Looked up in the flat map, which shares its folders with the tree, so a page finds its
    // folder wherever the depth cap has moved it.
    domain::PageFolderPtr* folder = folder_key ? all_folders.get(*folder_key) : nullptr;
    if (folder)
      (*folder)->pages.push_back(std::move(page));
    else
      pages_without_folder.push_back(std::move(page));
  }

  // Must follow the loop above: before the pages are attached every folder would count as empty
  // and be removed.
  domain::FolderMap pruned = _remove_empty_folders(root_folders);
  statement.close();
  return {std::move(pruned), std::move(pages_without_folder)};
}

domain::FolderMap MdbParser::_remove_empty_folders(const domain::FolderMap& folders_dict) {
  // Without recursion, as a hostile file may chain folders deeper than the stack goes: every
  // folder below comes into `order` after its parent, so going through it backwards prunes each
  // folder's subfolders before the folder itself is judged.
  std::vector<domain::PageFolder*> order;
  for (const auto& entry : folders_dict) order.push_back(entry.second.get());
  // Goes by index because the loop appends to the vector it reads, which would invalidate
  // iterators.
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const auto& entry : order[i]->subfolders) order.push_back(entry.second.get());
  }
  const auto keep = [](const domain::PageFolder& folder) {
    return !folder.pages.empty() || !folder.subfolders.empty();
  };
  // If A holds B with a page and C, and C holds only an empty D, then C loses D first and A loses
  // C afterwards, keeping B. A folder dropped here stands later in `order` than its parent, so its
  // pointer has already been passed and is not used again.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    domain::FolderMap kept;
    for (const auto& [key, folder] : (*it)->subfolders) {
      if (keep(*folder)) kept.insert_or_assign(key, folder);
    }
    (*it)->subfolders = std::move(kept);
  }
  // The map passed in keeps its entries, but the folders it shares with the result have been
  // pruned in place.
  domain::FolderMap kept;
  for (const auto& [key, folder] : folders_dict) {
    if (keep(*folder)) kept.insert_or_assign(key, folder);
  }
  return kept;
}

domain::CdnTypes MdbParser::_parse_cdn_types(odbc::Connection& connection) const {
  domain::CdnTypes cdn_types;
  // A statement of its own lets this be called while the caller's statement still has a result
  // pending.
  odbc::Statement statement = connection.statement();
  statement.execute(CDN_TYPES_QUERY);
  for (const odbc::Row& row : statement.fetch_all())
    cdn_types.insert_or_assign(text_form(row["UID"]), _decode_value(row["Name"]));
  statement.close();
  return cdn_types;
}

BidData MdbParser::get_bid_data(const std::string& file_path, const std::string& bid_uid) const {
  odbc::Connection connection = connect_to_mdb(file_path);
  return read_and_close(connection, [&] {
    logger_->info(LOG_LOADING_BID, bid_uid, file_path);
    BidData data;
    // Layers come first because the conditions parser looks up each condition's visibility in
    // them.
    data.bid_layers = _parse_bid_layers_for_bid(connection, bid_uid);
    data.bid_pages = _parse_bid_pages_for_bid(connection, bid_uid);
    data.bid_conditions = _parse_bid_conditions_for_bid(connection, bid_uid, data.bid_layers);
    data.bid_takeoffs = _parse_bid_takeoffs_for_bid(connection, bid_uid);
    // The whole type table, not only the types this bid uses, as the query has no bid filter.
    data.cdn_types = _parse_cdn_types(connection);
    return data;
  });
}

domain::BidLayers MdbParser::_parse_bid_layers_for_bid(odbc::Connection& connection,
                                                       const std::string& bid_uid) const {
  domain::BidLayers layers;
  odbc::Statement statement = connection.statement();
  statement.execute(BID_LAYERS_QUERY, bid_uid);
  for (const odbc::Row& row : statement.fetch_all())
    layers.insert_or_assign(text_form(row["UID"]), is_visible_show_value(row["Show"]));
  statement.close();
  return layers;
}

domain::BidPages MdbParser::_parse_bid_pages_for_bid(odbc::Connection& connection,
                                                     const std::string& bid_uid) const {
  domain::BidPages pages;
  odbc::Statement statement = connection.statement();
  statement.execute(BID_PAGES_QUERY, bid_uid);
  for (const odbc::Row& row : statement.fetch_all()) {
    const std::string uid = text_form(row["UID"]);
    // Cleaned in the same way as the page names in the folder tree, so a page carries one name in
    // both.
    std::string name = clean_page_name(_decode_value(row["Name"]));
    logger_->debug(LOG_BID_PAGE, name, uid);
    pages.insert_or_assign(uid, std::move(name));
  }
  statement.close();
  return pages;
}

domain::BidConditions MdbParser::_parse_bid_conditions_for_bid(odbc::Connection& connection,
                                                               const std::string& bid_uid,
                                                               const domain::BidLayers& bid_layers) const {
  domain::BidConditions conditions;
  odbc::Statement statement = connection.statement();
  statement.execute(BID_CONDITIONS_QUERY, bid_uid);
  // Read while the conditions result is still pending: the driver must allow a second statement.
  const domain::CdnTypes cdn_types = _parse_cdn_types(connection);
  // Kept in a named variable because the rows and values below are views into it.
  const odbc::Result rows = statement.fetch_all();
  // Positions are looked up once rather than for every row. A column the result lacks throws here,
  // before any record is made.
  const std::size_t uid = rows.column("UID"), name = rows.column("Name"), type = rows.column("Type"),
                    thickness = rows.column("Thickness"), height = rows.column("Height"),
                    width = rows.column("Width"), depth = rows.column("Depth"), rise = rows.column("Rise"),
                    run = rows.column("Run"), shape = rows.column("Shape"),
                    color_fill = rows.column("ColorFill"), color_line = rows.column("ColorLine"),
                    cdn_type = rows.column("CdnTypeUID"), pattern = rows.column("Pattern"),
                    layer = rows.column("BidLayerUID");
  for (const odbc::Row& row : rows) {
    domain::ConditionRecord record;
    record.Type = support::to_integer(row[type]);
    record.Thickness = support::to_real(row[thickness]);
    record.Height = support::to_real(row[height]);
    record.Width = support::to_real(row[width]);
    record.Depth = support::to_real(row[depth]);
    record.Rise = support::to_real(row[rise]);
    record.Run = support::to_real(row[run]);
    record.Name = _decode_value(row[name]);
    // Derived from the decoded name, so the name has to be set first.
    record.ZValue = extract_z_value_from_name(*record.Name);
    const odbc::Value cdn_type_uid = row[cdn_type];
    // A null type leaves the field unset, which skips the lookup and gives the name "Unknown", as
    // does a type missing from the table.
    if (!cdn_type_uid.is_null()) record.CdnTypeUID = text_form(cdn_type_uid);
    const std::string* cdn_type_name =
        support::has_text(record.CdnTypeUID) ? cdn_types.get(*record.CdnTypeUID) : nullptr;
    record.CdnTypeName = cdn_type_name ? *cdn_type_name : "Unknown";
    record.Shape = support::to_integer(row[shape]);
    record.ColorFill = support::to_integer(row[color_fill]);
    record.ColorLine = support::to_integer(row[color_line]);
    record.Pattern = support::to_integer(row[pattern]);
    record.BidLayerUID = text_form(row[layer]);
    const bool* layer_visible = bid_layers.get(*record.BidLayerUID);
    // A condition on a layer without a row is shown. If only layer 4 is listed, as hidden, a
    // condition on 4 is hidden and one on 9 is visible.
    record.LayerVisible = layer_visible ? *layer_visible : true;
    conditions.insert_or_assign(text_form(row[uid]), std::move(record));
  }
  statement.close();
  return conditions;
}

domain::BidTakeoffs MdbParser::_parse_bid_takeoffs_for_bid(odbc::Connection& connection,
                                                           const std::string& bid_uid) const {
  domain::BidTakeoffs takeoffs;
  odbc::Statement statement = connection.statement();
  statement.execute(BID_TAKEOFFS_QUERY, bid_uid);
  odbc::Result rows = statement.fetch_all();
  // One record is made per row, so this single allocation serves the whole list.
  takeoffs.reserve(rows.size());
  const std::size_t uid = rows.column("UID"), condition = rows.column("BidConditionUID"),
                    page = rows.column("BidPageUID"), position = rows.column("Position"),
                    rotation = rows.column("Rotation"), curve = rows.column("Curve"),
                    parent = rows.column("ParentUID");
  // The rows are let go block by block as their records are made, so that rows and records do not
  // peak together.
  rows.consume([&](const odbc::Row& row) {
    // Every field is converted or parsed here and now: the row's memory is released once its block
    // has been visited, so no view of it may be kept in the record.
    auto takeoff = std::make_shared<domain::TakeoffRecord>();
    takeoff->UID = text_form(row[uid]);
    takeoff->BidConditionUID = text_form(row[condition]);
    takeoff->BidPageUID = text_form(row[page]);
    takeoff->Position = position_of(row[position]);
    takeoff->Rotation = support::to_real(row[rotation]);
    takeoff->Curve = support::to_integer(row[curve]);
    takeoff->ParentUID = text_form(row[parent]);
    takeoffs.push_back(std::move(takeoff));
  });
  statement.close();
  return takeoffs;
}

domain::DatabaseStatistics MdbParser::get_database_statistics(const std::string& file_path) const {
  odbc::Connection connection = connect_to_mdb(file_path);
  return read_and_close(connection, [&] {
    domain::DatabaseStatistics statistics;
    odbc::Statement statement = connection.statement();
    for (std::size_t i = 0; i < std::size(COUNT_QUERIES); ++i) {
      statement.execute(COUNT_QUERIES[i]);
      const odbc::Result count = statement.fetch_one();
      // Checked before count[0], which would throw std::out_of_range; this way the failure reaches
      // callers as an OdbcError like other failed reads.
      if (count.empty())
        throw odbc::OdbcError("24000", "a count query gave no row", "[24000] a count query gave no row");
      // The value is converted while `count` still holds its row, as it is only a view.
      statistics.insert_or_assign(std::string(COUNT_KEYS[i]), support::to_integer(count[0][0]));
    }
    statement.execute(MATERIALS_QUERY);
    // Counts the groups by fetching them all, one row for each type in use.
    statistics.insert_or_assign("materials", static_cast<std::int64_t>(statement.fetch_all().size()));
    statement.close();
    return statistics;
  });
}

}  // namespace quarvel_visualizer::infrastructure
