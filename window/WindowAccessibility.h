#pragma once

// What a screen reader is told about the window's own kinds of control: a panel without
// controls in it is a text (the header's date and title), read from its caption, the clock panel
// a clock; a panel holding controls is a pane; the photo box is a picture that says whether there
// is a photo; a bound box is read only while it takes no typing; the navigator bar is a tool bar
// whose buttons are pressed with their keys; the main window is a window and the record's
// history a dialog. The other controls are Qt's own and take their names from their captions,
// their labels (label buddies) or an accessible name.
namespace WindowAccessibility {

// Installs these interfaces; once for the application, later calls do nothing.
void install();

} // namespace WindowAccessibility
