/*
 * Drives the update dialog through its real widgets and checks what it shows, what its link opens
 * and what each way of ending it leaves behind. Three tests build the dialog on the stack; the
 * endings go through show_update_dialog, which blocks in a modal loop, so the user's action is
 * queued with on_next_modal beforehand. Clicks that may open an address run under a UrlRecorder,
 * so no browser starts. The dialog works on the caller's JSON map and can empty it, which is why
 * the tests hand it a map of their own.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>

#include "presentation/dialogs/modal_steps.hpp"
#include "presentation/dialogs/url_recorder.hpp"
#include "presentation/gui_helpers.hpp"
#include "quarvel_visualizer/presentation/dialogs/update_dialog.hpp"
#include "quarvel_visualizer/support/logging.hpp"

namespace qp = quarvel_visualizer::presentation;
namespace qs = quarvel_visualizer::support;
using nlohmann::ordered_json;

namespace {

// Both addresses are JSON values, not strings, so that a case can pass null as well as text.
ordered_json version_info(ordered_json download, ordered_json notes) {
  return ordered_json{{"current_version", "1.0.4"},
                      {"download_url", std::move(download)},
                      {"release_notes_url", std::move(notes)},
                      {"is_newer", true},
                      {"your_version", "1.0.3"}};
}

// The labels of the dialog, top to bottom.
std::vector<QLabel*> labels(const qp::UpdateDialog& dialog) {
  // Direct children leave out labels nested in other widgets. They come in the order they were
  // added to the dialog, which the tests read as top to bottom.
  const QList<QLabel*> found = dialog.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  return {found.begin(), found.end()};
}

TEST(UpdateDialog, ShowsBothVersionsAsPlainTextAtAFixedSize) {
  struct Case {
    const char* name;
    ordered_json info;
    QString your, latest;
  };
  // "neither" has no version keys at all, so both lines fall back to "Unknown"; "markup" must come
  // out with its tags as typed.
  const Case cases[] = {
      {"both", version_info("", nullptr), "1.0.3", "1.0.4"},
      {"neither", ordered_json{{"download_url", ""}}, "Unknown", "Unknown"},
      {"markup", ordered_json{{"current_version", "<b>x</b>"}, {"your_version", "1.0.3"}}, "1.0.3", "<b>x</b>"},
  };
  for (const Case& c : cases) {
    // The table is const and the dialog needs a map it may empty, so each round works on a copy.
    ordered_json info = c.info;
    qp::UpdateDialog dialog(nullptr, info);
    EXPECT_EQ(dialog.windowTitle(), "Update Available");
    EXPECT_TRUE(dialog.isModal());
    // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
    EXPECT_EQ(dialog.minimumSize(), QSize(460, 280)) << c.name;
    EXPECT_EQ(dialog.maximumSize(), QSize(460, 280)) << c.name;
    const auto shown = labels(dialog);
    ASSERT_EQ(shown.size(), 2u) << c.name;
    EXPECT_EQ(shown[0]->text(), "Update Available");
    EXPECT_EQ(shown[0]->font().pointSize(), 12);
    EXPECT_EQ(shown[0]->font().weight(), QFont::Bold);
    // Comparing line by line also pins the blank lines: for "neither", entry 2 is "Your version:
    // Unknown" and entry 3 "Latest version: Unknown".
    EXPECT_EQ(shown[1]->text().split('\n'),
              (QStringList{"A new version of QUARVEL 3D Visualizer is available!", "", "Your version: " + c.your,
                           "Latest version: " + c.latest, "", "Would you like to download the latest version now?"}))
        << c.name;
    EXPECT_EQ(shown[1]->textFormat(), Qt::PlainText) << "versions come from the web service";
    EXPECT_TRUE(shown[1]->wordWrap());
    EXPECT_EQ(dialog.download_button->text(), "Yes, Download");
    EXPECT_EQ(dialog.later_button->text(), "No, Later");
  }
}

TEST(UpdateDialog, ShowsTheReleaseNotesLinkOnlyForAWebAddressAndOpensItEachTime) {
  struct Case {
    ordered_json notes;
    bool shown;
  };
  // Only https earns a link. Plain http is refused like file and javascript, and null or empty
  // text means there are no notes to show.
  const Case cases[] = {
      {"https://example.com/notes", true}, {nullptr, false},          {"", false},
      {"http://example.com/notes", false}, {"file:///etc/passwd", false}, {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) {
    ordered_json info = version_info("", c.notes);
    qp::UpdateDialog dialog(nullptr, info);
    EXPECT_EQ(dialog.release_notes_link != nullptr, c.shown) << c.notes.dump();
    // Title and message make two labels; the link, when there is one, is the third.
    EXPECT_EQ(labels(dialog).size(), c.shown ? 3u : 2u) << c.notes.dump();
    if (!c.shown) continue;
    const qv_test::UrlRecorder browser;
    dialog.show();
    // The clicks below aim at a point inside the label, so the window must be laid out and on
    // screen first.
    ASSERT_TRUE(qv_test::wait_until_exposed(dialog)) << "waited for the dialog on screen";
    QLabel& link = *dialog.release_notes_link;
    EXPECT_EQ(link.textFormat(), Qt::RichText);
    // With this off, QLabel only emits linkActivated, so it is the dialog's own code that hands
    // the address over.
    EXPECT_FALSE(link.openExternalLinks());
    // The point lies 10 pixels in at half height, to land on the link text. Two clicks must give
    // two recorded addresses, so the link still works after its first use.
    for (int click = 0; click < 2; ++click) QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(10, link.height() / 2));
    EXPECT_EQ(browser.opened(), (std::vector<QUrl>{QUrl("https://example.com/notes"), QUrl("https://example.com/notes")}));
    EXPECT_TRUE(dialog.isVisible()) << "the link leaves the dialog open";
    EXPECT_FALSE(dialog.user_choice.has_value());
  }
}

TEST(UpdateDialog, EachEndingGivesItsChoiceAndDeletesTheDialog) {
  enum class Ending { Yes, No, Escape, CloseBox };
  struct Case {
    const char* name;
    Ending ending;
    ordered_json download;
    // Empty when the dialog ends without either button, which callers can tell apart from "no".
    std::optional<std::string> choice;
    std::vector<QUrl> opened;
    std::string log_line;  // the dialog's info or warning line
    bool cleaned_up;
  };
  // The choice records the button, not whether a page opened: Yes with an smb address still gives
  // "yes", but opens nothing and logs the warning.
  const Case cases[] = {
      {"Yes, Download", Ending::Yes, "https://example.com/setup.exe", "yes", {QUrl("https://example.com/setup.exe")},
       "User chose to download update from: https://example.com/setup.exe", false},
      {"Yes without an address", Ending::Yes, "", "yes", {}, "No download URL available", false},
      {"Yes with null", Ending::Yes, nullptr, "yes", {}, "No download URL available", false},
      {"Yes with a local file", Ending::Yes, "file:///etc/passwd", "yes", {}, "No download URL available", false},
      {"Yes with a share", Ending::Yes, "smb://host/share/setup.exe", "yes", {}, "No download URL available", false},
      {"Yes with a custom scheme", Ending::Yes, "custom:run", "yes", {}, "No download URL available", false},
      {"No, Later", Ending::No, "https://example.com/setup.exe", "no", {}, "User declined to download update", false},
      {"Escape", Ending::Escape, "https://example.com/setup.exe", std::nullopt, {}, "", false},
      {"close box", Ending::CloseBox, "https://example.com/setup.exe", std::nullopt, {}, "", true},
  };
  for (const Case& c : cases) {
    ordered_json info = version_info(c.download, "https://example.com/notes");
    const qv_test::UrlRecorder browser;
    // Turns null by itself once the dialog is destroyed, so it can be checked after the call
    // without touching freed memory.
    QPointer<qp::UpdateDialog> shown;
    // Has to be queued before show_update_dialog, which does not return until this step has ended
    // the dialog from inside its loop.
    auto step = qv_test::on_next_modal<qp::UpdateDialog>([&](qp::UpdateDialog* dialog) {
      shown = dialog;
      switch (c.ending) {
        case Ending::Yes: QTest::mouseClick(dialog->download_button, Qt::LeftButton); break;
        case Ending::No: QTest::mouseClick(dialog->later_button, Qt::LeftButton); break;
        case Ending::Escape: QTest::keyClick(dialog, Qt::Key_Escape); break;
        case Ending::CloseBox: dialog->close(); break;
      }
    });
    qs::LogCapture log;
    const auto choice = qp::show_update_dialog(nullptr, info);
    ASSERT_TRUE(step->ran) << c.name;
    EXPECT_EQ(choice, c.choice) << c.name;
    EXPECT_EQ(browser.opened(), c.opened) << c.name;
    // Both levels go into one list, so an unexpected extra line at either level fails the
    // comparison.
    std::vector<std::string> lines = log.messages(qs::LogLevel::INFO);
    for (const auto& warning : log.messages(qs::LogLevel::WARNING)) lines.push_back(warning);
    EXPECT_EQ(lines, c.log_line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log_line}) << c.name;
    // Single messages are counted here, which leaves room for other debug lines.
    const auto debug = log.messages(qs::LogLevel::DEBUG);
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "UpdateDialog deleted"), 1) << c.name;
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "UpdateDialog cleanup complete"), c.cleaned_up ? 1 : 0) << c.name;
    EXPECT_EQ(info.empty(), c.cleaned_up) << c.name << ": only the close box empties the caller's map";
    // deleteLater takes effect only when its DeferredDelete event is delivered, and no event loop
    // runs at this point, so the event is sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << c.name;
  }
}

TEST(UpdateDialog, CleanupIsHarmlessWhenRepeated) {
  // Declared before the dialog so that it outlives it: the dialog keeps a pointer to this map.
  ordered_json info = version_info("https://example.com/setup.exe", "https://example.com/notes");
  qp::UpdateDialog dialog(nullptr, info);
  qs::LogCapture log;
  dialog.cleanup();
  // The second call finds the pointers already null and must still run to its end, hence two
  // identical log lines.
  dialog.cleanup();
  EXPECT_EQ(log.messages(qs::LogLevel::DEBUG),
            (std::vector<std::string>{"UpdateDialog cleanup complete", "UpdateDialog cleanup complete"}));
  EXPECT_TRUE(info.empty());
  EXPECT_EQ(dialog.version_info, nullptr);
  EXPECT_EQ(dialog.download_button, nullptr);
  EXPECT_EQ(dialog.release_notes_link, nullptr);
}

}  // namespace
