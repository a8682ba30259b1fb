/*
 * Puts the texts of a language file on a window's widgets and actions by matching section keys
 * with object names. ApplyControlSection finds the targets and passes each to SetCaption or
 * SetHint, which choose the setter by the target's Qt class.
 */
#include "ui/language_texts.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>

namespace language {

namespace {

// The tab widget whose page `widget` is, with the page's index; nullptr when it is none.
QTabWidget* TabOf(QWidget* widget, int* index) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent.
  auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  if (!tabs) return nullptr;
  *index = tabs->indexOf(widget);
  return *index >= 0 ? tabs : nullptr;
}

}  // namespace

// The order of the tests matters. Menus, buttons, labels, groups and edits are widgets too, so
// they must be caught before the general case, which sets a tab's text or else a window title. A
// label or group box used as a tab page therefore gets its own text, not the tab's. A null target,
// or an object that is neither an action nor a widget, is left alone.
void SetCaption(QObject* target, const QString& text) {
  if (auto* action = qobject_cast<QAction*>(target)) return action->setText(text);
  if (auto* menu = qobject_cast<QMenu*>(target)) return menu->setTitle(text);
  if (auto* button = qobject_cast<QAbstractButton*>(target)) return button->setText(text);
  if (auto* label = qobject_cast<QLabel*>(target)) return label->setText(text);
  if (auto* group = qobject_cast<QGroupBox*>(target)) return group->setTitle(text);
  if (auto* edit = qobject_cast<QLineEdit*>(target)) return edit->setText(text);
  auto* widget = qobject_cast<QWidget*>(target);
  if (!widget) return;
  int index = -1;
  if (QTabWidget* tabs = TabOf(widget, &index)) return tabs->setTabText(index, text);
  widget->setWindowTitle(text);
}

void SetHint(QObject* target, const QString& text) {
  if (auto* action = qobject_cast<QAction*>(target)) {
    action->setToolTip(text);
    action->setStatusTip(text);
    return;
  }
  if (auto* menu = qobject_cast<QMenu*>(target)) {
    // The hint goes on the action that stands for the menu in its parent menu or menu bar.
    menu->menuAction()->setToolTip(text);
    menu->menuAction()->setStatusTip(text);
    return;
  }
  if (auto* widget = qobject_cast<QWidget*>(target)) widget->setToolTip(text);
}

int ApplyControlSection(QWidget* window, const LanguageFile& file, const QString& section, TextProperty property) {
  if (!window || !file.HasSection(section)) return 0;
  int applied = 0;
  for (const QString& key : file.Keys(section)) {
    // Every component of the name: a window built of like pages (the stream dialog's four
    // stream pages) names their labels alike.
    QList<QObject*> targets = window->findChildren<QObject*>(key);
    // findChildren searches below the window only, so the window itself is added by hand.
    if (window->objectName() == key) targets.prepend(window);
    if (targets.isEmpty()) continue;
    const QString text = file.Text(section, key);
    for (QObject* target : targets) {
      if (property == TextProperty::Caption) SetCaption(target, text);
      else SetHint(target, text);
    }
    // Counts keys, not components: one key shared by four labels adds 1.
    ++applied;
  }
  return applied;
}

}  // namespace language
