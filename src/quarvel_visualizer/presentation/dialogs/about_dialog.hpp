#pragma once

// The About dialog: a header, the About text of "about_content.html" with the version, the
// creator and the year filled in, and a Close button.

#include <QDialog>
#include <QString>

#include <optional>

class QCloseEvent;
class QPushButton;
class QTextBrowser;
class QUrl;

namespace quarvel_visualizer::presentation {

// `template_text` with "{{version}}", then "{{creator}}", then "{{year}}" replaced at every
// occurrence, each over the result of the one before.
QString fill_about_template(QString template_text, const QString& creator_name);

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  // Reads the About text while building the window. A file that is missing, unreadable or not
  // UTF-8 gives one plain line with the version and a logged warning, never an error.
  explicit AboutDialog(QWidget* parent = nullptr, QString creator_name = QStringLiteral("Corvath"));

  // Runs a new dialog modally over `parent`; it is deleted later.
  static void show_dialog(QWidget* parent = nullptr, QString creator_name = QStringLiteral("Corvath"));

  // Disconnects the Close button, empties the view and lets the parts go; safe to repeat. Run by
  // the close box.
  void cleanup();

  std::optional<QString> creator_name;
  QTextBrowser* content_view = nullptr;
  QPushButton* close_button = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void _setup_ui();
  QString _load_html_content() const;
  // The view follows no link itself: web and mail links go to the browser, all others nowhere.
  void _on_anchor_clicked(const QUrl& url);
};

}  // namespace quarvel_visualizer::presentation
