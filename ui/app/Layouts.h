#pragma once

namespace ui {

// Registers every layout of res/layout by its resource name ("LAYOUT:XML_MAINWND", ...).
void RegisterLayouts();

}  // namespace ui
