#pragma once
// The shared memory cairo keeps for sending pictures to the X server. Internal to the GTK backend.
//
// cairo sends a picture from the client's memory (a web view's page, say) through a shared-memory pool
// of its own, eight times the size of the largest picture rounded up to a power of two (256 MiB reserved
// for a 4K page, 32 MiB of it touched), and the X server maps the same pool. cairo frees a pool that
// holds no picture any more only when it next hands out or takes back such memory: a window that goes
// after a large picture would otherwise leave its pool behind for as long as nothing else is drawn.

typedef struct _GdkDisplay GdkDisplay;

namespace tovenix::platform::linux {

// Has cairo free its pools that hold no picture on `display` (they go from this process and from the
// server): a small picture of cairo's is made in them and dropped at once, and dropping it has cairo
// free every pool left empty. Waits for the server to carry out what was asked of it so far, so that
// cairo counts the pictures sent as done. Main thread.
void release_idle_upload_pool(GdkDisplay* display);

}  // namespace tovenix::platform::linux
