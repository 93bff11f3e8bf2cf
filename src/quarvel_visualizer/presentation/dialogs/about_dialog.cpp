/*
 * Builds and runs the modal About window. Construction reads an HTML resource, checks that it is
 * UTF-8, fills its placeholders and puts the result in a text view; a failure on the way is logged
 * and replaced by a single version line. Clicked links come back through a slot that passes on web
 * and mail addresses only. The static entry function owns the dialog's lifetime: it creates it on
 * the heap, blocks in exec() and queues its deletion on normal return and on an exception alike.
 */
#include "quarvel_visualizer/presentation/dialogs/about_dialog.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>
#include <string>
#include <string_view>

#include "quarvel_visualizer/presentation/config.hpp"
#include "quarvel_visualizer/presentation/configurators/window_configurator.hpp"
#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"
#include "quarvel_visualizer/support/logging.hpp"
#include "quarvel_visualizer/support/unicode.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr std::string_view LOGGER_NAME = "quarvel_visualizer.presentation.dialogs.about_dialog";
constexpr int CLOSE_BUTTON_WIDTH = 75;

support::Logger& logger() {
  return support::get_logger(LOGGER_NAME);
}

QString app_version() {
  return QString::fromLatin1(APP_VERSION.data(), static_cast<qsizetype>(APP_VERSION.size()));
}

// The whole file as UTF-8; throws std::runtime_error when it cannot be read or is not UTF-8.
QString read_utf8_file(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
  const QByteArray bytes = file.readAll();
  // readAll() returns whatever it got and does not report failure itself, so the error state is
  // what tells a broken read from a short or empty file.
  if (file.error() != QFileDevice::NoError) throw std::runtime_error(file.errorString().toStdString());
  const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  // QString::fromUtf8 would silently put replacement characters in place of bad bytes; checking
  // first turns them into an error that names the offset.
  if (const auto invalid = support::first_invalid_utf8(text))
    throw std::runtime_error("not UTF-8 at byte " + std::to_string(invalid->start));
  return QString::fromUtf8(bytes);
}

}  // namespace

QString fill_about_template(QString template_text, const QString& creator_name) {
  // Since each pass sees the text inserted by the one before, a creator named "A {{year}}" comes
  // out as "A 2025".
  return template_text.replace(QStringLiteral("{{version}}"), app_version())
      .replace(QStringLiteral("{{creator}}"), creator_name)
      .replace(QStringLiteral("{{year}}"), QStringLiteral("2025"));
}

AboutDialog::AboutDialog(QWidget* parent, QString creator) : QDialog(parent), creator_name(std::move(creator)) {
  _setup_ui();
}

void AboutDialog::_setup_ui() {
  setWindowTitle(QStringLiteral("About QUARVEL 3D Visualizer"));
  setModal(true);
  setFixedSize(ABOUT_WINDOW_WIDTH, ABOUT_WINDOW_HEIGHT);
  set_window_icon(this);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(DIALOG_COMPACT_MARGINS);
  layout->setSpacing(RELAXED_SPACING);

  auto* header = new QLabel(QStringLiteral("Learn more about QUARVEL 3D Visualizer"), this);
  header->setFont(get_dialog_header_font());
  layout->addWidget(header);

  content_view = new QTextBrowser(this);
  content_view->setReadOnly(true);
  // With link opening off, the view stays on the About text when a link is clicked, but
  // anchorClicked is still emitted and the slot decides.
  content_view->setOpenLinks(false);
  content_view->setOpenExternalLinks(false);
  connect(content_view, &QTextBrowser::anchorClicked, this, &AboutDialog::_on_anchor_clicked);
  content_view->setFrameShape(QFrame::StyledPanel);
  content_view->setHtml(_load_html_content());
  // The stretch factor of 1 gives the view all the height that the header and the button leave
  // over.
  layout->addWidget(content_view, 1);

  close_button = new QPushButton(QStringLiteral("Close"), this);
  close_button->setFixedWidth(CLOSE_BUTTON_WIDTH);
  connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close_button, 0, Qt::AlignRight);
}

QString AboutDialog::_load_html_content() const {
  const QString path = resource_path({"resources", "about_content.html"});
  try {
    // Both the reading and the filling sit inside the try, so a std::exception from either ends in
    // the fallback line.
    return fill_about_template(read_utf8_file(path), creator_name.value_or(QString()));
  } catch (const std::exception& error) {
    logger().warning("Cannot read the About text %s: %s", path.toStdString(), error.what());
    return QStringLiteral("QUARVEL 3D Visualizer version ") + app_version();
  }
}

void AboutDialog::_on_anchor_clicked(const QUrl& url) {
  run_reporting_errors(this, logger(), "AboutDialog._on_anchor_clicked", [&url] {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http") || scheme == QLatin1String("mailto")) {
      QDesktopServices::openUrl(url);
    }
  });
}

void AboutDialog::show_dialog(QWidget* parent, QString creator) {
  auto* dialog = new AboutDialog(parent, std::move(creator));
  // deleteLater() only queues the deletion, so the dialog is still a valid object while finish
  // runs.
  const auto finish = [dialog] {
    dialog->creator_name.reset();
    dialog->deleteLater();
    QApplication::processEvents();
  };
  try {
    dialog->exec();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void AboutDialog::closeEvent(QCloseEvent* event) {
  cleanup();
  event->accept();
}

void AboutDialog::cleanup() {
  // Setting each pointer to null after use makes a second call skip it. The widgets themselves are
  // children of the dialog and are destroyed with it.
  if (close_button) {
    disconnect(close_button, &QPushButton::clicked, nullptr, nullptr);
    close_button = nullptr;
  }
  if (content_view) {
    content_view->clear();
    content_view = nullptr;
  }
  creator_name.reset();
}

}  // namespace quarvel_visualizer::presentation
