#pragma once
// Inside the layer: the registered windows with their size, their last presented picture
// and their test switches, under one mutex.

#include "d3d9.h"

#include <QImage>
#include <QSize>

namespace d3d9 {

struct WindowSwitches {
    bool lockFailing = false;
    HRESULT presentResult = S_OK;
    HRESULT cooperativeLevel = S_OK;
};

// False when the window is not registered (any more).
bool windowSize(HWND window, QSize *size);
bool windowSwitches(HWND window, WindowSwitches *switches);
void countDevice(HWND window);

// Swaps the composed picture into the window (the caller gets the previous picture back
// to compose into next time, so no buffer is made per frame) and posts a repaint unless
// one is on its way. False when the window is gone.
bool publish(HWND window, QImage *picture);

} // namespace d3d9
