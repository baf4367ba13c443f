#pragma once
// Windows over the live picture stay above it with or without a window manager. Without
// one nothing restacks windows: a dialog shown again after its owner came back (or a
// reused message box) would lie under the main window and its video, and a window
// without a frame has no close button. The rule below orders the program's top-level
// windows by what they are each time one is shown; a window manager keeps its own order
// on top of it (transient dialogs above their owner).

class QWidget;

namespace WindowStacking {

// The layers, lowest first: main and floating windows, the tool windows that float over
// panes (Direct3D overlays, the grid's popups when panes are native windows), dialogs and
// message boxes (a modal one above the rest), menus and tooltips.
enum Layer { Ordinary = 0, PaneTool = 1, Dialog = 2, Popup = 3 };
Layer layerOf(const QWidget *window);

// Installs the application-wide rule once (later calls do nothing): a top-level window
// shown is raised, then every shown window of a higher layer is raised above it in layer
// order, the modal dialog last of its layer.
void install();

// Whether a window manager runs on the display (on X11: the _NET_SUPPORTING_WM_CHECK
// window of the root is there and names itself). Off X11 (Wayland and others) there is
// always one; the offscreen and minimal platforms have none.
bool windowManagerRunning();

} // namespace WindowStacking
