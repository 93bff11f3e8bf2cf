#pragma once

// Stands in for the user's browser: for its lifetime, every address handed to
// QDesktopServices::openUrl in the schemes a test tries is recorded instead of opened.

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace qv_test {

class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Every scheme the dialogs could be asked to open, "file" included: one left out would reach
  // the real desktop.
  static const QStringList SCHEMES;

  UrlRecorder();
  ~UrlRecorder() override;

  const std::vector<QUrl>& opened() const { return opened_; }

 public slots:
  void open(const QUrl& url);

 private:
  std::vector<QUrl> opened_;
};

}  // namespace qv_test
