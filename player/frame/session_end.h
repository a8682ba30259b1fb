#pragma once
// The end of the desktop session and the signals SIGTERM and SIGINT, which stand for the end of
// a Windows session: each is turned into one `ending` signal on the UI thread (the signal
// handler only writes a byte to a pipe). The desktop's session manager is followed through
// Qt's commit-data request, which is answered "the session may end". UI thread.
#include <QObject>

class QSocketNotifier;

class SessionEndWatcher : public QObject {
  Q_OBJECT
 public:
  // Installs the handlers of SIGTERM and SIGINT and follows the application's session manager.
  // One watcher per process.
  explicit SessionEndWatcher(QObject* parent = nullptr);
  ~SessionEndWatcher() override;

 signals:
  void ending();

 private:
  void Drain();

  QSocketNotifier* notifier_ = nullptr;
};
