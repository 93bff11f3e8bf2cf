#pragma once

// What the panel tests share: the loading road under the panels (real takeoff databases read by
// the reader through unixODBC and our driver into the model), a window for a panel on the
// virtual display, and the user's mouse on tree rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>
#include <vector>

#include "common/takeoff_database.hpp"
#include "common/test_env.hpp"
#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_bid_use_case.hpp"
#include "quarvel_visualizer/application/use_cases/project/load_file_use_case.hpp"
#include "quarvel_visualizer/domain/aggregates/quarvel_aggregate.hpp"
#include "quarvel_visualizer/domain/services/project_data_service.hpp"
#include "quarvel_visualizer/infrastructure/persistence/repositories/file_project_repository.hpp"

namespace qv_panels_test {

namespace qa = quarvel_visualizer::application;
namespace qd = quarvel_visualizer::domain;
namespace qi = quarvel_visualizer::infrastructure;

// The model with the use cases that fill it, over databases written into a fresh folder.
struct LoadedProject {
  qv_test::TempDir dir;
  std::shared_ptr<qd::FileManager> file_manager =
      std::make_shared<qd::FileManager>(qi::create_default_project_repository());
  qd::QuarvelAggregate model{file_manager};
  qd::ProjectDataService data{model};
  qa::LoadFileUseCase load_file{model, data, *file_manager};
  qa::LoadBidUseCase load_bid{model, *file_manager};

  // Writes the database under `name` and loads it; gives its path.
  std::string add_database(const qv_test::TakeoffTables& tables, const std::string& name) {
    const std::string path = (dir / name).string();
    qv_test::write(tables, path);
    EXPECT_TRUE(load_file.execute(path)) << path;
    return path;
  }
  // Makes the bid current, with its takeoffs in the model; gives its record in the hierarchy.
  qd::BidSummaryPtr open_bid(const std::string& bid_uid, const std::string& path) {
    EXPECT_TRUE(load_bid.execute(bid_uid, path)) << bid_uid;
    const qd::BidInfo info = model.hierarchy_manager.find_bid_info(bid_uid);
    return info ? *info : nullptr;
  }
};

// A top-level window holding `panel` alone, shown without taking the focus from anyone, and
// waited for until it is on screen with its rows laid out.
inline void show_panel(QWidget& panel) {
  panel.setAttribute(Qt::WA_ShowWithoutActivating);
  panel.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  panel.resize(600, 500);
  panel.show();
  ASSERT_TRUE(qv_test::process_events_until(
      [&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
}

inline QPoint centre_of(QTreeWidget& tree, QTreeWidgetItem* row) {
  const QRect rect = tree.visualItemRect(row);
  EXPECT_TRUE(rect.isValid()) << "row not on screen: " << row->text(0).toStdString();
  return rect.center();
}

inline void click(QTreeWidget& tree, QTreeWidgetItem* row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, modifiers, centre_of(tree, row));
}

// A click first: in Qt 6.4 a double-click alone never reaches itemDoubleClicked, as the press
// that a real double-click begins with is missing.
inline void double_click(QTreeWidget& tree, QTreeWidgetItem* row) {
  const QPoint at = centre_of(tree, row);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Every row, each before its children.
inline std::vector<QTreeWidgetItem*> rows_in_order(QTreeWidget& tree) {
  std::vector<QTreeWidgetItem*> rows;
  for (QTreeWidgetItemIterator row(&tree); *row; ++row) rows.push_back(*row);
  return rows;
}

inline int depth_of(const QTreeWidgetItem* row) {
  int depth = 0;
  for (const QTreeWidgetItem* p = row->parent(); p; p = p->parent()) ++depth;
  return depth;
}

inline std::string text_of(const QTreeWidgetItem* row, int column = 0) {
  return row->text(column).toStdString();
}

}  // namespace qv_panels_test
