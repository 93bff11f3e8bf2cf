#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"
#include "quarvel_visualizer/infrastructure/odbc/odbc.hpp"
#include "quarvel_visualizer/support/db_value.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace quarvel_visualizer::infrastructure {

// One bid's data, in the order the read returns it.
struct BidData {
  domain::BidConditions bid_conditions;
  domain::BidTakeoffs bid_takeoffs;
  domain::BidPages bid_pages;
  domain::BidLayers bid_layers;
  domain::CdnTypes cdn_types;
};

// The name shown for a page: its last extension of word characters removed, then each character
// that file names cannot hold on Windows replaced by "_".
std::string clean_page_name(std::string_view name);

// The connection string for the database at `absolute_path`. A path holding ";", "{" or "}" is
// brace-quoted (with "}" doubled) so that it cannot end the value early or add attributes.
std::string mdb_connection_string(const std::string& absolute_path);

// Reads a takeoff project database (an Access ".mdb" or ".accdb" file) through ODBC: the
// hierarchy of the whole file, one bid's data, and row counts. It only reads; each public read
// opens one connection and closes it on every path. Nothing is caught: driver errors (OdbcError)
// and conversion errors (support::ConversionError) reach the caller.
class MdbParser {
 public:
  static constexpr std::string_view LOGGER_NAME = "quarvel_visualizer.infrastructure.parsers.mdb_parser";

  // How deep a bid's page folders may nest; a folder deeper down is listed under its folder at
  // this depth, after the ones above it, in the order a walk of the tree meets it. Real bids nest
  // a handful of levels, while a hostile or broken file may chain folders tens of thousands
  // deep, and every holder of the tree walks it by recursion: the panels build and expand their
  // rows, the page searches descend, a folder releases its subfolders.
  static constexpr int MAX_FOLDER_DEPTH = 256;

  explicit MdbParser(support::Logger* logger = nullptr);

  support::Logger& logger() const { return *logger_; }

  // The decoded text of a column value: null gives "", bytes their UTF-8 with invalid bytes
  // dropped, anything else its text form.
  static std::string _decode_value(const support::DbValue& value);

  odbc::Connection connect_to_mdb(const std::string& db_path) const;

  std::pair<domain::ParsedHierarchyPtr, domain::CdnTypes> parse_file(const std::string& file_path) const;
  BidData get_bid_data(const std::string& file_path, const std::string& bid_uid) const;
  domain::DatabaseStatistics get_database_statistics(const std::string& file_path) const;

  // Keeps the folders that hold a page in themselves or below; replaces the "subfolders" of every
  // folder it visits by their pruning.
  static domain::FolderMap _remove_empty_folders(const domain::FolderMap& folders_dict);
  static std::int64_t _count_bids(const domain::ParsedHierarchy& hierarchy);

 private:
  using StatusMap = std::unordered_map<std::string, std::string>;

  domain::ParsedHierarchyPtr _parse_hierarchy(odbc::Connection& connection,
                                              const std::string& file_path) const;
  std::pair<domain::FolderMap, domain::PageList> _get_bid_folder_page_structure(
      odbc::Connection& connection, const std::string& bid_uid) const;
  StatusMap _load_status_map(odbc::Connection& connection) const;
  domain::BidPages _parse_bid_pages_for_bid(odbc::Connection& connection, const std::string& bid_uid) const;
  domain::BidLayers _parse_bid_layers_for_bid(odbc::Connection& connection, const std::string& bid_uid) const;
  domain::BidConditions _parse_bid_conditions_for_bid(odbc::Connection& connection,
                                                      const std::string& bid_uid,
                                                      const domain::BidLayers& bid_layers) const;
  domain::BidTakeoffs _parse_bid_takeoffs_for_bid(odbc::Connection& connection,
                                                  const std::string& bid_uid) const;
  domain::CdnTypes _parse_cdn_types(odbc::Connection& connection) const;

  support::Logger* logger_;
};

}  // namespace quarvel_visualizer::infrastructure
