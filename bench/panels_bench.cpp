// The pages sidebar with a bid of 5,000 pages (50 folders of 100), against a bare QTreeWidget with
// the same rows in a window of the same size, in the same run. Needs a display:
//   xvfb-run -a build/bin/bench_panels
// BM_LoadBid replaces one such bid by another (rows cleared and made with repainting off, all
// expanded); the bare tree is cleared and filled the same way. BM_RestoreSelection selects every
// page with one report, from no selection and over the same selection; the bare tree selects all
// rows in one selection and reads them back with selectedItems(). Each alternates the two, turn by
// turn, so that the load of a shared machine falls on both alike; the counters are the medians
// and the ratios ours / bare. BM_UpdateTakeoffCounts times the counts of all 5,000 pages.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_stats.hpp"
#include "presentation/gui_helpers.hpp"
#include "qt_bench_main.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"
#include "quarvel_visualizer/presentation/components/takeoff_sidebar.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;

using qv_bench::median;

namespace {

constexpr int kFolders = 50;
constexpr int kPagesPerFolder = 100;
constexpr int kTakeoffsPerPage = 4;

std::string page_uid(const std::string& bid, int folder, int page) {
  return bid + "-" + std::to_string(folder * kPagesPerFolder + page);
}

qd::BidSummaryPtr big_bid(const std::string& uid) {
  auto bid = std::make_shared<qd::BidSummary>();
  bid->uid = uid;
  for (int f = 0; f < kFolders; ++f) {
    auto folder = std::make_shared<qd::PageFolder>();
    folder->name = "Floor " + std::to_string(f + 1);
    for (int p = 0; p < kPagesPerFolder; ++p) {
      auto page = std::make_shared<qd::PageEntry>();
      page->uid = page_uid(uid, f, p);
      page->name = "Sheet " + std::to_string(f + 1) + "." + std::to_string(p + 1);
      folder->pages.push_back(std::move(page));
    }
    bid->folders.insert_or_assign(uid + "-folder-" + std::to_string(f), std::move(folder));
  }
  return bid;
}

std::vector<std::string> all_page_uids(const qd::BidSummary& bid) {
  std::vector<std::string> uids;
  for (const auto& [key, folder] : bid.folders)
    for (const auto& page : folder->pages) uids.push_back(page->uid);
  return uids;
}

double elapsed_ms(const QElapsedTimer& timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

void show(QWidget& window, int slot) {
  window.setAttribute(Qt::WA_ShowWithoutActivating);
  window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  window.resize(300, 700);
  window.move(slot * 320, 0);
  window.show();
  if (!qv_test::process_events_until(
          [&] { return window.windowHandle() && window.windowHandle()->isExposed(); }))
    std::fprintf(stderr, "no window on the display\n");
}

// The sidebar in a window, and the same rows in a bare tree in another.
struct Panels {
  qd::BidSummaryPtr bids[2] = {big_bid("A"), big_bid("B")};
  std::size_t reported = 0;
  QWidget sidebar_window;
  qp::TakeoffSidebar* sidebar = new qp::TakeoffSidebar(
      &sidebar_window, [this](const std::vector<std::string>& uids) { reported = uids.size(); });
  QWidget bare_window;
  QTreeWidget* bare = new QTreeWidget(&bare_window);

  Panels() {
    (new QVBoxLayout(&sidebar_window))->addWidget(sidebar);
    (new QVBoxLayout(&bare_window))->addWidget(bare);
    bare->setHeaderLabels({QStringLiteral("Pages")});
    bare->header()->setStretchLastSection(true);
    bare->setSelectionMode(QAbstractItemView::ExtendedSelection);
    bare->setUniformRowHeights(true);
    show(sidebar_window, 0);
    show(bare_window, 1);
  }

  void fill_bare(const qd::BidSummary& bid) {
    bare->setUpdatesEnabled(false);
    const auto repaint_again = qScopeGuard([this] { bare->setUpdatesEnabled(true); });
    bare->clear();
    for (const auto& [key, folder] : bid.folders) {
      auto* folder_row = new QTreeWidgetItem(QStringList{QString::fromStdString(folder->name)});
      bare->addTopLevelItem(folder_row);
      for (const auto& page : folder->pages)
        folder_row->addChild(new QTreeWidgetItem(QStringList{QString::fromStdString(page->name)}));
    }
    bare->expandAll();
  }

  // Every page row of the bare tree: one range of each folder's children.
  QItemSelection all_bare_pages() const {
    QItemSelection selection;
    QAbstractItemModel& model = *bare->model();
    for (int f = 0; f < model.rowCount(); ++f) {
      const QModelIndex folder = model.index(f, 0);
      selection.select(model.index(0, 0, folder), model.index(model.rowCount(folder) - 1, 0, folder));
    }
    return selection;
  }

  // Lets the windows paint what changed, outside the timed part.
  static void settle() { QCoreApplication::processEvents(); }
};

Panels& panels() {
  static Panels* p = new Panels;
  return *p;
}

void BM_LoadBid(benchmark::State& state) {
  Panels& p = panels();
  std::vector<double> ours_ms, bare_ms;
  QElapsedTimer timer;
  int turn = 0;
  p.sidebar->load_bid(p.bids[1]->uid, p.bids[1], "mdb");
  p.fill_bare(*p.bids[1]);
  for (auto _ : state) {
    const qd::BidSummaryPtr& bid = p.bids[turn++ % 2];
    timer.start();
    p.sidebar->load_bid(bid->uid, bid, "mdb");
    ours_ms.push_back(elapsed_ms(timer));
    Panels::settle();
    timer.start();
    p.fill_bare(*bid);
    bare_ms.push_back(elapsed_ms(timer));
    Panels::settle();
  }
  state.counters["sidebar_ms"] = median(ours_ms);
  state.counters["bare_tree_ms"] = median(bare_ms);
  state.counters["ratio"] = median(ours_ms) / median(bare_ms);
}

void BM_RestoreSelection(benchmark::State& state) {
  Panels& p = panels();
  const qd::BidSummaryPtr& bid = p.bids[0];
  p.sidebar->load_bid(bid->uid, bid, "mdb");
  p.fill_bare(*bid);
  const std::vector<std::string> uids = all_page_uids(*bid);
  std::vector<double> ours_empty, bare_empty, ours_again, bare_again;
  QElapsedTimer timer;
  std::size_t read_back = 0;
  for (auto _ : state) {
    p.sidebar->tree->clearSelection();
    p.bare->clearSelection();
    Panels::settle();
    for (auto* ours : {&ours_empty, &ours_again}) {
      timer.start();
      p.sidebar->restore_selection(uids);
      ours->push_back(elapsed_ms(timer));
      Panels::settle();
    }
    for (auto* bare : {&bare_empty, &bare_again}) {
      timer.start();
      p.bare->selectionModel()->select(p.all_bare_pages(),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      read_back = static_cast<std::size_t>(p.bare->selectedItems().size());
      bare->push_back(elapsed_ms(timer));
      Panels::settle();
    }
  }
  if (p.reported != uids.size() || read_back != uids.size())
    state.SkipWithError("not every page was selected");
  state.counters["sidebar_from_none_ms"] = median(ours_empty);
  state.counters["bare_from_none_ms"] = median(bare_empty);
  state.counters["ratio_from_none"] = median(ours_empty) / median(bare_empty);
  state.counters["sidebar_again_ms"] = median(ours_again);
  state.counters["bare_again_ms"] = median(bare_again);
  state.counters["ratio_again"] = median(ours_again) / median(bare_again);
}

void BM_UpdateTakeoffCounts(benchmark::State& state) {
  Panels& p = panels();
  const qd::BidSummaryPtr& bid = p.bids[0];
  p.sidebar->load_bid(bid->uid, bid, "mdb");
  qd::QuarvelAggregate model(std::make_shared<qd::FileManager>(qi::create_default_project_repository()));
  qd::PageMap pages;
  for (const std::string& uid : all_page_uids(*bid)) {
    auto page = std::make_shared<qd::Page>();
    page->uid = uid;
    for (int t = 0; t < kTakeoffsPerPage; ++t)
      page->takeoffs.push_back(std::make_shared<qd::TakeoffRecord>());
    pages.insert_or_assign(uid, std::move(page));
  }
  model.page_selection.set_pages(pages);
  for (auto _ : state) p.sidebar->update_takeoff_counts(model);
  if (bid->folders.begin()->second->pages.front()->takeoff_count != kTakeoffsPerPage)
    state.SkipWithError("counts not written");
}

BENCHMARK(BM_LoadBid)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);
BENCHMARK(BM_RestoreSelection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(41);
BENCHMARK(BM_UpdateTakeoffCounts)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return qv_bench::run_benchmarks_in_application(argc, argv);
}
