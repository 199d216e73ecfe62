#pragma once

// Places of the main window's fixed layout, in window coordinates: what the benchmarks that drive
// the window from outside click, and what the plain Qt card of registr-bench-plain copies.
namespace MainWindowLayout {

constexpr int Width = 1016, Height = 734;
// The navigator's buttons side by side from the left (First, Prior, Next, Last, ...).
constexpr int NavigatorLeft = 23, NavigatorTop = 585, NavigatorButton = 56, NavigatorHeight = 25;
constexpr int NextButton = 2;

} // namespace MainWindowLayout
