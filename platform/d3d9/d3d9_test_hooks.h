#pragma once
// Test switches of the software Direct3D layer. A software device is never lost and its
// surfaces never stay busy, so the renderers' recovery paths are reached through these.
// Switches kept per window hold for every device made for that window, also after the
// renderer rebuilt its device; they end with the window's registration.

#include "d3d9.h"

// LockRect on the window's surfaces answers D3DERR_WASSTILLDRAWING while on.
void d3d9TestSetLockFailing(HWND window, bool failing);
// Present answers this result without presenting; S_OK restores normal presents.
void d3d9TestSetPresentResult(HWND window, HRESULT result);
// TestCooperativeLevel answers this result; S_OK restores it.
void d3d9TestSetCooperativeLevel(HWND window, HRESULT result);
// Devices made so far for the window (since its registration).
int d3d9TestDevicesCreated(HWND window);
// Presents that reached the window so far.
int d3d9TestPresents(HWND window);

// What Direct3D objects made from now on report: the display mode's format and the
// capability word of GetDeviceCaps (default D3DFMT_X8R8G8B8 and
// D3DDEVCAPS_HWTRANSFORMANDLIGHT).
void d3d9TestSetDisplayFormat(D3DFORMAT format);
void d3d9TestSetDevCaps(DWORD devCaps);
// Direct3DCreate9 answers null while on.
void d3d9TestSetCreateFails(bool fails);
