#pragma once
// Texts of a language file into a window by control name (the control sections of the language
// files of the three programs). UI thread.
#include <QString>

#include "common/settings/language_file.h"

class QObject;
class QWidget;

namespace language {

// What a control section sets on the named component.
enum class TextProperty {
  Caption,  // text of a button, label, group, menu, action, tab page; title of a window
  Hint,     // tool tip (and, for menu items and actions, the status tip)
};
void SetCaption(QObject* target, const QString& text);
void SetHint(QObject* target, const QString& text);

// Applies one control section to `window`: each key names components (the window itself, and
// every child of that object name, menus and actions included); a key that names none is
// skipped. Returns the number of keys applied.
int ApplyControlSection(QWidget* window, const LanguageFile& file, const QString& section, TextProperty property);

}  // namespace language
