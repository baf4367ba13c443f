#pragma once
// The widget side of the software Direct3D layer. A widget registers itself (its winId()
// becomes the window handle devices are made for); Present, on whatever thread calls
// it, composes the picture at the widget's current size and posts one repaint to the
// widget's thread, and the widget's paintEvent draws that picture unscaled with
// d3d9PaintWindow. So the widget's thread never converts or scales a picture, and at
// most one repaint per window is on its way.

#include "d3d9.h"

#include <QImage>

class QPainter;
class QWidget;

// Called on the widget's thread. The widget stays registered until it is destroyed or
// d3d9UnregisterWindow is called; registering again returns the same handle. A handle
// stays the widget's even if its native window is made again (a new parent).
HWND d3d9RegisterWindow(QWidget *widget);
void d3d9UnregisterWindow(QWidget *widget);

// From the widget's paintEvent: draws the last presented picture at (0, 0), unless
// painter is null, and lets the next Present post a repaint again. False when the
// window has no presented picture (or is not registered).
bool d3d9PaintWindow(HWND window, QPainter *painter);

// A copy of the last presented picture (null image when none).
QImage d3d9PresentedImage(HWND window);
