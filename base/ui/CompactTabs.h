#pragma once

class QTabWidget;

// Every tab of pages stays on the screen: no scroll arrows, no shortened
// texts, and a narrower padding than the style's so that the tabs fit the
// window's smallest width (the window cannot get narrower than its tabs).
void ShowAllTabs(QTabWidget* pages);
