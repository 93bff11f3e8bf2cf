#include "quarvel_visualizer/presentation/utils/error_reporting.hpp"

#include <QMessageBox>
#include <QString>

#include "quarvel_visualizer/presentation/utils/qt_text.hpp"

namespace quarvel_visualizer::presentation {

namespace {

constexpr std::string_view LOG_UNEXPECTED_ERROR = "Unexpected error in %s: %s";

}  // namespace

void report_unexpected_error(QWidget* parent, support::Logger& logger, std::string_view where,
                             std::string_view error_text) noexcept {
  try {
    logger.error(LOG_UNEXPECTED_ERROR, where, error_text);
    // Error texts come from outside (database text, file names): never read as markup.
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Unexpected Error"),
                    QStringLiteral("An unexpected error occurred:\n") + to_qstring(error_text),
                    QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  } catch (...) {
    // Nothing is left to tell the user with; the event loop must still not see it.
  }
}

}  // namespace quarvel_visualizer::presentation
