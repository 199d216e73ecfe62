#pragma once

// What a screen reader is told about the window's own kinds of control: a panel without
// controls in it is a text (the header's date, title and clock), read from its caption; a panel
// holding controls is a pane; the photo box is a picture. The other controls are Qt's own and
// take their names from their captions, their labels (label buddies) or an accessible name.
namespace WindowAccessibility {

// Installs the interfaces for Panel and DBImage; once for the application, later calls do nothing.
void install();

} // namespace WindowAccessibility
