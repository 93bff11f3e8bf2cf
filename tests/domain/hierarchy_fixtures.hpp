/*
 * Builds hierarchy and takeoff records from the inside out: page entries go into folders or bids,
 * bids into projects or orphan lists, and those into file entries under one merged tree.
 * Containers are taken by value and moved into place, but the records in them are shared pointers,
 * so a test that keeps a pointer can later recognise or change the very record in the tree.
 */
#pragma once

// Small builders of the reader's hierarchy records, so that a test shows its tree at a glance.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarvel_visualizer/domain/entities/hierarchy_records.hpp"
#include "quarvel_visualizer/domain/entities/takeoff_records.hpp"

namespace qv_domain_test {

namespace qd = quarvel_visualizer::domain;

inline qd::PageEntryPtr page_entry(const std::string& uid) {
  auto page = std::make_shared<qd::PageEntry>();
  page->uid = uid;
  page->name = "Sheet " + uid;
  return page;
}

// Subfolders are themselves maps of folders, so nested calls give a tree of any depth.
inline qd::PageFolderPtr folder(qd::PageList pages, qd::FolderMap subfolders = {}) {
  auto out = std::make_shared<qd::PageFolder>();
  out->pages = std::move(pages);
  out->subfolders = std::move(subfolders);
  return out;
}

inline qd::BidSummaryPtr bid(const std::string& uid, qd::PageList pages_without_folder = {},
                             qd::FolderMap folders = {}) {
  auto out = std::make_shared<qd::BidSummary>();
  out->uid = uid;
  out->name = "Bid " + uid;
  out->pages_without_folder = std::move(pages_without_folder);
  out->folders = std::move(folders);
  return out;
}

inline qd::ProjectEntryPtr project(qd::BidList bids, const std::string& name = "Project") {
  auto out = std::make_shared<qd::ProjectEntry>();
  out->name = name;
  out->bids = std::move(bids);
  return out;
}

// Both lists are always allocated, even when empty, so a test can append to them through the
// pointers.
inline qd::LoadedFileEntry file_entry(const std::string& path, qd::ProjectMap projects,
                                      qd::BidList orphans = {}) {
  qd::LoadedFileEntry entry;
  entry.file_path = path;
  entry.file_type = "mdb";
  entry.bid_projects = std::make_shared<qd::ProjectMap>(std::move(projects));
  entry.orphan_bids = std::make_shared<qd::BidList>(std::move(orphans));
  entry.display_name = path;
  return entry;
}

// Sets the file list even when it is empty, which differs from a default tree, where the list is
// absent.
inline qd::MergedHierarchyPtr merged(std::vector<qd::LoadedFileEntry> files) {
  auto out = std::make_shared<qd::MergedHierarchy>();
  out->loaded_files = std::move(files);
  return out;
}

// An absent page uid and an empty one are separate inputs, and both can be built here.
inline qd::TakeoffPtr takeoff(const std::string& uid, std::optional<std::string> page_uid,
                              const std::string& condition_uid = "") {
  auto out = std::make_shared<qd::TakeoffRecord>();
  out->UID = uid;
  out->BidPageUID = std::move(page_uid);
  out->BidConditionUID = condition_uid;
  return out;
}

}  // namespace qv_domain_test
