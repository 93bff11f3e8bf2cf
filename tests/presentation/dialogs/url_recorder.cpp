/*
 * Routes QDesktopServices by scheme: construction registers the open slot by name for each entry
 * of SCHEMES, destruction unregisters the same entries, and open appends addresses in call order.
 */
#include "presentation/dialogs/url_recorder.hpp"

#include <QDesktopServices>

namespace qv_test {

const QStringList UrlRecorder::SCHEMES = {"https", "http", "file", "smb", "javascript", "mailto", "ftp", "custom"};

UrlRecorder::UrlRecorder() {
  for (const QString& scheme : SCHEMES) QDesktopServices::setUrlHandler(scheme, this, "open");
}

UrlRecorder::~UrlRecorder() {
  for (const QString& scheme : SCHEMES) QDesktopServices::unsetUrlHandler(scheme);
}

void UrlRecorder::open(const QUrl& url) {
  opened_.push_back(url);
}

}  // namespace qv_test
