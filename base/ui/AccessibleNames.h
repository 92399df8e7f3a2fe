#pragma once
class QString;
class QWidget;

namespace qh {

// Every control under root that has no accessible name yet takes the text of the
// label whose buddy it is (without '&' and the closing ':'), else the first line of
// its tooltip. Call it once the window's controls exist.
void NameControls(QWidget* root);

// Names a control on the accessibility bus. A combo box reports its name (Qt on Linux
// would report its text as its name) and its edit field shares it.
void SetAccessibleName(QWidget* control, const QString& name);

// The controls a user acts on: buttons, fields, boxes, sliders, lists, tab bars.
bool IsInteractive(const QWidget* w);

} // namespace qh
