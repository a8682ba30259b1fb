/*
 * Sets the application's style and provides a label that opens its link through the desktop.
 */
#include "ui/program_look.h"

#include <QApplication>
#include <QDesktopServices>
#include <QStyleFactory>
#include <QUrl>

void ApplyProgramLook() {
  if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
}

TLinkLabel::TLinkLabel(const QString& text, const QString& url, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  setTextInteractionFlags(Qt::TextBrowserInteraction);
  // With this on, QLabel would open links itself and not emit linkActivated.
  setOpenExternalLinks(false);
  connect(this, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
  SetLink(text, url);
}

void TLinkLabel::SetLink(const QString& text, const QString& url) {
  url_ = url;
  // Both values go into one arg call, so a "%2" inside the URL is not taken for the placeholder.
  setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()));
}
