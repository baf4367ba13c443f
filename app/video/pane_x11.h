#pragma once
// Showing a live pane's pictures through the X server's shared memory (MIT-SHM) on the
// connection Qt uses: the decoder thread writes a picture into a segment the server reads,
// and the GUI thread only asks the server to copy it into the pane's window. The raster
// backing store's copy and its flush are left out. Where the display is not X11, the
// extension is missing or the server cannot attach our segments (another machine, another
// IPC namespace), nothing here is used and the pane draws through its backing store.

#include <cstddef>
#include <cstdint>

namespace pane_x11 {

// GUI thread, the first call looks: pictures can be shown this way on this display.
bool available();

// Whether a window takes 32-bit pixels with red, green and blue in bytes 2, 1, 0 (as
// QImage::Format_RGB32 holds them); its depth in *depth. GUI thread; asks the server.
bool windowTakesRgb32(uint32_t window, int *depth);

// A shared segment the server has attached. Any thread (after available() said yes).
struct Segment {
    uint32_t id = 0;          // the server's name for it; 0: none
    uint8_t *memory = nullptr;
    size_t bytes = 0;
};
// false (and *s empty) when no segment could be made or the server refused it
bool createSegment(size_t bytes, Segment *s);
void destroySegment(Segment *s);

// GUI thread: copies width x height pixels of an image at memory (stride bytes a row) to
// the window's top left, from the segment when memory lies in one, else over the socket.
// The number returned is waited for with waitForPut before the memory is written again.
unsigned put(uint32_t window, int depth, const Segment *segment, const uint8_t *memory, int stride, int width,
             int height);
// Any thread: returns once the server has read the memory of that put (0: nothing to wait for).
void waitForPut(unsigned ticket);
// Any thread, without waiting: whether the server has read the memory of that put; true
// (and the number used up) once it has.
bool putDone(unsigned ticket);
// Any thread: the put's number will not be waited for (a later put's wait covers it).
void forgetPut(unsigned ticket);

} // namespace pane_x11
