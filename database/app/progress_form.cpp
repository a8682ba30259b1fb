/*
 * Builds and drives a small window that occupies the user while a long operation runs. Open
 * disables the owner and shows the form, Phase chooses between the folder line and the percentage
 * bar, and Folder and Percent fill in the one on show. Finish must follow each Open, because it is
 * what enables the owner again. The cancel button just emits a signal; stopping the work and
 * calling Finish are left to the receiver.
 */
#include "database/app/progress_form.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

// These flags ask for a title bar without a close button.
TBaseProgressForm::TBaseProgressForm(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), owner_(owner) {
  setObjectName(QStringLiteral("ProgressForm"));
  auto* grid = new QGridLayout(this);
  auto* current = new QLabel(QStringLiteral("Current operation:"), this);
  current->setObjectName(QStringLiteral("Label1"));
  phase_ = new QLabel(this);
  phase_->setObjectName(QStringLiteral("OperationLabel"));
  searchCaption_ = new QLabel(QStringLiteral("Поиск: "), this);
  searchCaption_->setObjectName(QStringLiteral("Label2"));
  folder_ = new QLabel(this);
  folder_->setObjectName(QStringLiteral("FolderLabel"));
  folder_->setMinimumWidth(300);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  grid->addWidget(current, 0, 0);
  grid->addWidget(phase_, 0, 1);
  grid->addWidget(searchCaption_, 1, 0);
  grid->addWidget(folder_, 1, 1);
  grid->addWidget(bar_, 2, 0, 1, 2);
  grid->addWidget(cancel_, 3, 1, Qt::AlignRight);
  connect(cancel_, &QPushButton::clicked, this, &TBaseProgressForm::cancelled);
  setFixedWidth(420);
}

void TBaseProgressForm::Open(const QString& title) {
  setWindowTitle(title);
  bar_->setValue(0);
  if (owner_) {
    owner_->setEnabled(false);
    adjustSize();
    // The size is adjusted first because rect() must already be the laid-out size for the centring
    // to come out right.
    move(owner_->geometry().center() - rect().center());
  }
  setEnabled(true);  // a child of the disabled window stays usable
  show();
  raise();
}

void TBaseProgressForm::Phase(const QString& phase, bool walk) {
  phase_->setText(phase);
  searchCaption_->setVisible(walk);
  folder_->setVisible(walk);
  bar_->setVisible(!walk);
  bar_->setValue(0);
  cancel_->setVisible(true);
}

void TBaseProgressForm::Folder(const QString& folder) {
  // Cutting in the middle keeps both the start of the path and the innermost folder readable.
  folder_->setText(folder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, folder_->width()));
}

void TBaseProgressForm::Percent(int percent) { bar_->setValue(percent); }

void TBaseProgressForm::Finish() {
  hide();
  if (owner_) owner_->setEnabled(true);
}
