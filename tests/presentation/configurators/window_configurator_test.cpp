/*
 * Checks the window's fixed values and where its resources are found: sizes, margins, header font,
 * resource folder, icon, title and application id. Sizes and titles are compared with literals, so
 * changing such a constant means changing the number here too. The resource look-up is tried from
 * two places, in this process against the source tree and by running an installed program through
 * a symbolic link. The last test changes a setting of the whole application and puts it back.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QIcon>
#include <QMainWindow>

#include <filesystem>
#include <string>

#include "common/test_env.hpp"
#include "presentation/installed_layout.hpp"
#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace fs = std::filesystem;

namespace {

TEST(LayoutConstants, GiveTheWindowAndDialogSizes) {
  struct Size {
    const char* window;
    int width, height, expected_width, expected_height;
  };
  const Size cases[] = {
      {"main window", qp::DEFAULT_WINDOW_WIDTH, qp::DEFAULT_WINDOW_HEIGHT, 854, 480},
      {"Update", qp::UPDATE_WINDOW_WIDTH, qp::UPDATE_WINDOW_HEIGHT, 460, 280},
      {"About", qp::ABOUT_WINDOW_WIDTH, qp::ABOUT_WINDOW_HEIGHT, 460, 460},
      {"Open Databases", qp::OPEN_FILE_WIDTH, qp::OPEN_FILE_HEIGHT, 600, 400},
  };
  for (const Size& size : cases) {
    EXPECT_EQ(size.width, size.expected_width) << size.window;
    EXPECT_EQ(size.height, size.expected_height) << size.window;
  }
  EXPECT_EQ(qp::DIALOG_COMPACT_MARGINS, QMargins(15, 15, 15, 15));
  EXPECT_EQ(qp::COMPACT_MARGINS, QMargins(5, 5, 5, 5));
  EXPECT_EQ(qp::STANDARD_PADDING, QMargins(10, 10, 10, 10));
}

TEST(DialogHeaderFont, IsANewBoldTwelvePointDefaultFontEachCall) {
  QFont first = qp::get_dialog_header_font();
  // Size 30 and italic go on the first font alone. If the getter handed out one shared object, the
  // second call would give them back instead of 12 points upright.
  first.setPointSize(30);
  first.setItalic(true);
  const QFont second = qp::get_dialog_header_font();
  EXPECT_EQ(second.pointSize(), 12);
  EXPECT_EQ(second.weight(), QFont::Bold);
  EXPECT_FALSE(second.italic());
  // Compared with the application's own font, since the default family differs between machines.
  EXPECT_EQ(second.family(), QGuiApplication::font().family());
}

TEST(ResourcePath, LeadsFromTheBuildTreeToTheRepositoryResources) {
  const fs::path root = fs::canonical(qv_test::source_dir());
  EXPECT_EQ(qp::resource_path().toStdString(), root.string());
  const std::string icon = qp::resource_path({"resources", "icon.ico"}).toStdString();
  EXPECT_EQ(icon, (root / "resources" / "icon.ico").string());
  EXPECT_TRUE(fs::is_regular_file(icon));
  EXPECT_EQ(qp::resource_path({"resources", "missing", "..", "x"}).toStdString(),
            (root / "resources" / "x").string())
      << "a path that does not exist is normalised and returned as built";
}

TEST(ResourcePath, FollowsALinkToTheInstalledProgramIntoItsPackageFolder) {
  const qv_test::InstalledLayout layout;
  fs::create_directories(layout.folder() / "elsewhere");
  // The new folder holds nothing but the link, so a look-up relative to the link instead of its
  // target would find no resources.
  fs::create_symlink(layout.program(), layout.folder() / "elsewhere" / "app");

  const auto result = layout.run(layout.folder() / "elsewhere" / "app");
  ASSERT_EQ(result.exit_code, 0) << result.errors;
  const fs::path package = fs::canonical(layout.package());
  EXPECT_EQ(result.output, package.string() + "\n" + (package / "resources" / "icon.ico").string() + "\n");
}

TEST(SetWindowIcon, GivesTheResourceIcon) {
  QWidget window;
  qp::set_window_icon(&window);
  // A QIcon of a missing file is not null; only a file that was read has sizes.
  EXPECT_FALSE(window.windowIcon().availableSizes().isEmpty());
}

TEST(WindowConfigurator, GivesTitleSizeMinimumSizeAndIcon) {
  const qp::WindowConfigurator configurator(qp::DEFAULT_WINDOW_WIDTH, qp::DEFAULT_WINDOW_HEIGHT);
  EXPECT_EQ(configurator.title, "QUARVEL 3D Visualizer");
  QMainWindow window;
  configurator.configure(&window);
  EXPECT_EQ(window.windowTitle(), "QUARVEL 3D Visualizer");
  EXPECT_EQ(window.size(), QSize(854, 480));
  // The minimum equals the starting size, so the user can enlarge the window but not shrink it
  // below 854 by 480.
  EXPECT_EQ(window.minimumSize(), QSize(854, 480));
  EXPECT_FALSE(window.windowIcon().availableSizes().isEmpty());
}

TEST(AppId, IsTheVersionedIdGivenToTheWindowSystem) {
  EXPECT_EQ(qp::MY_APP_ID, "corvath.quarvel.3d.v1.0.3");
  const QString previous = QGuiApplication::desktopFileName();
  qp::register_app_id();
  EXPECT_EQ(QGuiApplication::desktopFileName(), "corvath.quarvel.3d.v1.0.3");
  // The desktop file name is static to the application, so it is restored for later tests. The
  // check above is an EXPECT, which lets this line run even when it fails.
  QGuiApplication::setDesktopFileName(previous);
}

}  // namespace
