#pragma once

class QMenu;
class QWidget;

namespace qh {

// The language choice (the system's, German, English) as a menu: stored in
// [Setup] Language and taken at the next start, since the windows build their
// texts once.
QMenu* MakeLanguageMenu(QWidget* parent);

} // namespace qh
