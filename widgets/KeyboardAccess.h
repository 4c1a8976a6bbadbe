#pragma once
// Keyboard helpers of the pages and the main window: Enter presses a focused button as Space does,
// icon buttons are named for screen readers, and a click on an edit box's frame focuses the box.
class QWidget;

namespace widgets {

// Every button under `page` takes the focus by Tab and is pressed by Enter as well as Space.
void MakeKeyboardFriendly(QWidget* page);
// Buttons under `root` that show only an icon are named for screen readers by their tooltip.
void NameIconButtons(QWidget* root);
// A mouse press on `frame` gives `edit` the focus.
void FocusOnClick(QWidget* frame, QWidget* edit);

}  // namespace widgets
