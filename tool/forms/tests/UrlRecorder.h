#pragma once
// Stands in for the desktop's handler of local files: records each URL.
#include <QObject>
#include <QUrl>
#include <vector>

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  std::vector<QUrl> Opened;
 public slots:
  void open(const QUrl& url) { Opened.push_back(url); }
};
