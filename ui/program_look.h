#pragma once
// The look shared by the three programs: Qt's own style ("Fusion"), the same on every desktop,
// so the windows look as the operator knows them whatever the desktop's theme; and the link
// label of the dialogs. UI thread.
#include <QLabel>

// Sets the style of the application; call after the QApplication exists.
void ApplyProgramLook();

// The link label of the dialogs: underlined text in the link colour that opens `url` (a web
// address or "mailto:") in the desktop's handler when clicked.
class TLinkLabel : public QLabel {
  Q_OBJECT
 public:
  TLinkLabel(const QString& text, const QString& url, QWidget* parent = nullptr);
  void SetLink(const QString& text, const QString& url);
  const QString& Url() const { return url_; }

 private:
  QString url_;
};
