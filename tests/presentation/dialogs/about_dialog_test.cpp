/*
 * Checks the About dialog at three levels: the filling of placeholders as a plain function, the
 * text an installed program prints when its about file cannot be read, and the live window with
 * its links and its closing. The run through show_dialog returns only after the dialog has closed,
 * so its test registers a step with on_next_modal first and looks at the outcome afterwards.
 * QPointer variables follow the widgets across that run, because they turn null once the object is
 * gone.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

#include <string>

#include "common/test_env.hpp"
#include "presentation/dialogs/modal_steps.hpp"
#include "presentation/dialogs/url_recorder.hpp"
#include "presentation/gui_helpers.hpp"
#include "presentation/installed_layout.hpp"
#include "quarvel_visualizer/presentation/dialogs/about_dialog.hpp"

namespace qp = quarvel_visualizer::presentation;

namespace {

TEST(AboutTemplate, FillsVersionThenCreatorThenYearAtEveryOccurrence) {
  struct Case {
    QString text, creator, filled;
  };
  // Version is filled first, then creator, then year. A creator named "Ann {{year}}" therefore
  // comes out as "Ann 2025", while "Ann {{version}}" stays, since the version pass is already
  // over. Names must match exactly in case and spacing, and "{{{{year}}}}" loses only its inner
  // pair of braces.
  const Case cases[] = {
      {"<p>No placeholders &amp; {braces}</p>", "Corvath", "<p>No placeholders &amp; {braces}</p>"},
      {"{{version}} and {{version}}", "Corvath", "1.0.3 and 1.0.3"},
      {"by {{creator}}, {{year}}", "Corvath", "by Corvath, 2025"},
      {"{{Version}} {{ version }} {{YEAR}}", "Corvath", "{{Version}} {{ version }} {{YEAR}}"},
      {"{{creator}}", "Ann {{year}}", "Ann 2025"},
      {"{{creator}}", "Ann {{version}}", "Ann {{version}}"},
      {"{{{{year}}}}", "x", "{{2025}}"},
  };
  for (const Case& c : cases) EXPECT_EQ(qp::fill_about_template(c.text, c.creator), c.filled) << c.text.toStdString();
}

TEST(AboutDialog, ShowsTheFilledAboutTextAtAFixedSize) {
  for (const QString& creator : {QString("Corvath"), QString("Ann Other")}) {
    // The dialog is never shown here, so text, fonts and size must all be in place once the
    // constructor returns.
    const qp::AboutDialog dialog(nullptr, creator);
    EXPECT_EQ(dialog.windowTitle(), "About QUARVEL 3D Visualizer");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.minimumSize(), QSize(460, 460));
    EXPECT_EQ(dialog.maximumSize(), QSize(460, 460));
    // The search gives no object name and takes the first label it meets, so a label added ahead
    // of the header could be found instead.
    const auto* header = dialog.findChild<QLabel*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text(), "Learn more about QUARVEL 3D Visualizer");
    EXPECT_EQ(header->font().pointSize(), 12);
    EXPECT_EQ(header->font().weight(), QFont::Bold);
    const QString text = dialog.content_view->toPlainText();
    EXPECT_TRUE(text.contains("1.0.3")) << text.toStdString();
    EXPECT_TRUE(text.contains(creator + ".")) << text.toStdString();
    EXPECT_TRUE(text.contains("2025")) << text.toStdString();
    EXPECT_FALSE(dialog.content_view->toHtml().contains("{{")) << "every placeholder is filled";
    EXPECT_TRUE(dialog.content_view->isReadOnly());
    EXPECT_EQ(dialog.close_button->text(), "Close");
    EXPECT_EQ(dialog.close_button->width(), 75);
  }
}

TEST(AboutDialog, AnAboutFileThatCannotBeReadGivesOneLineWithTheVersion) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"not UTF-8", std::string("<p>Caf\xe9 {{version}}</p>")},
      {"a folder in its place", std::string()},
  };
  for (const Case& c : cases) {
    const qv_test::InstalledLayout layout;
    const auto file = layout.resources() / "about_content.html";
    // Content that is present but empty selects the folder case: a directory takes the file's
    // name, so the path exists but cannot be read as text.
    if (c.content && c.content->empty()) {
      std::filesystem::create_directory(file);
    } else if (c.content) {
      qv_test::write_file(file, *c.content);
    }
    const auto result = layout.run(layout.program(), "about");
    ASSERT_EQ(result.exit_code, 0) << c.name << ": " << result.errors;
    // What follows the path in the second line is left open, so only its start is compared. With
    // no line break at all, end_of_text + 1 wraps to 0 and the second check sees the whole output.
    const auto end_of_text = result.output.find('\n');
    EXPECT_EQ(result.output.substr(0, end_of_text), "QUARVEL 3D Visualizer version 1.0.3") << c.name;
    EXPECT_TRUE(result.output.substr(end_of_text + 1).starts_with("Cannot read the About text " + file.string()))
        << c.name << ": " << result.output;
  }
  // The counter-case: the same word in valid UTF-8, read from the same place, shows that the
  // results above do not come from a wrong path.
  const qv_test::InstalledLayout layout;
  qv_test::write_file(layout.resources() / "about_content.html", "<p>Caf\xc3\xa9 {{version}}</p>");
  EXPECT_EQ(layout.run(layout.program(), "about").output, "Caf\xc3\xa9 1.0.3\n") << "the installed package's text";
}

// The viewport point of the anchor whose link is `href`.
QPoint anchor_point(const QTextBrowser& view, const QString& href) {
  for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      if (fragment.fragment().charFormat().anchorHref() != href) continue;
      QTextCursor cursor(view.document());
      // One past the fragment's start lies behind its first character, which keeps the click off
      // the outer edge of the link.
      cursor.setPosition(fragment.fragment().position() + 1);
      return view.cursorRect(cursor).center();
    }
  }
  return {-1, -1};
}

TEST(AboutDialog, LinksGoToTheBrowserOnlyForWebAndMailAndAreNeverFollowedInside) {
  const QString links[] = {"https://example.com/a", "http://example.com/b", "mailto:someone@example.com",
                           "file:///etc/passwd", "javascript:alert(1)", "custom:run", "smb://host/share",
                           "relative.html"};
  qp::AboutDialog dialog;
  QString html;
  for (const QString& link : links) html += "<p><a href=\"" + link + "\">link to " + link + "</a></p>";
  dialog.content_view->setHtml(html);
  // Qt rewrites markup when it loads it, so the later comparison needs the view's own output and
  // not the string passed in.
  const QString shown = dialog.content_view->toHtml();
  dialog.show();
  ASSERT_TRUE(qv_test::wait_until_exposed(dialog)) << "waited for the dialog on screen";

  const qv_test::UrlRecorder browser;
  for (const QString& link : links) {
    const QPoint point = anchor_point(*dialog.content_view, link);
    ASSERT_GE(point.x(), 0) << link.toStdString();
    QTest::mouseClick(dialog.content_view->viewport(), Qt::LeftButton, {}, point);
  }
  EXPECT_EQ(browser.opened(), (std::vector<QUrl>{QUrl(links[0]), QUrl(links[1]), QUrl(links[2])}));
  EXPECT_EQ(dialog.content_view->toHtml(), shown) << "no link is followed inside the view";
  EXPECT_TRUE(dialog.content_view->source().isEmpty());
}

TEST(AboutDialog, CloseAndTheCloseBoxEndTheRunAndTheDialogIsDeleted) {
  for (const bool close_box : {false, true}) {
    QPointer<qp::AboutDialog> shown;
    QPointer<QTextBrowser> view;
    auto step = qv_test::on_next_modal<qp::AboutDialog>([&](qp::AboutDialog* dialog) {
      shown = dialog;
      view = dialog->content_view;
      if (close_box) {
        dialog->close();
      } else {
        QTest::mouseClick(dialog->close_button, Qt::LeftButton);
      }
    });
    qp::AboutDialog::show_dialog();
    ASSERT_TRUE(step->ran) << close_box;
    ASSERT_TRUE(view) << close_box;
    // The dialog may have dropped its pointer by now, but the view itself lives until the deferred
    // delete below, which is why it is tracked separately.
    EXPECT_EQ(view->toPlainText().isEmpty(), close_box) << "the close box empties the view";
    EXPECT_EQ(shown->content_view == nullptr, close_box);
    EXPECT_EQ(shown->close_button == nullptr, close_box);
    EXPECT_FALSE(shown->creator_name.has_value()) << "the run lets the creator name go";
    // A deferred delete is only a posted event, and no event loop is running here to deliver it,
    // so the test sends it by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << close_box;
  }
  // Cleanup may run twice, even on a dialog that was never shown; the second call meets pointers
  // that are already null.
  qp::AboutDialog dialog;
  dialog.cleanup();
  dialog.cleanup();
  EXPECT_EQ(dialog.content_view, nullptr);
  EXPECT_FALSE(dialog.creator_name.has_value());
}

}  // namespace
