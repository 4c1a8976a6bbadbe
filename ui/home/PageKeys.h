#pragma once
// Keyboard helpers of the pages: Enter presses a focused button as Space does, and a click on an
// edit box's frame puts the focus into the box.
class QWidget;

namespace ui {

// Every button under `page` takes the focus by Tab and is pressed by Enter as well as Space.
void MakeKeyboardFriendly(QWidget* page);
// Buttons under `root` that show only an icon are named for screen readers by their tooltip.
void NameIconButtons(QWidget* root);
// A mouse press on `frame` gives `edit` the focus.
void FocusOnClick(QWidget* frame, QWidget* edit);

}  // namespace ui
