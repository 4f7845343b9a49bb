#pragma once
// A plain X window that shows a window's opaque backdrop from the moment the window is shown until
// the window has drawn its first frame. Internal to the GTK backend.
//
// A window with a web view appears only once the toolkit has drawn it, and that first frame at a new
// size waits for the window manager's answer and for the web view's own first frame at that size: a
// few hundred milliseconds for a full-screen window on a machine that composites in software. The
// cover has none of that: it is made once and stays mapped, at the place and size of its last use and
// with an empty shape, so nothing of it is ever on the screen between uses; it bypasses the window
// manager; and the X server paints it itself, from a picture that is its background. It lets all
// input through to the window beneath it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

typedef struct _GdkDisplay GdkDisplay;

namespace tovenix::platform::linux {

class AttachedSegment;
class SegmentPixmap;

// A rectangle in physical pixels.
struct CoverRect {
  int x = 0, y = 0, width = 1, height = 1;
  bool operator==(const CoverRect&) const = default;
};

// Opaque pixels in cairo's native ARGB (blue, green, red, alpha in memory), `stride` bytes a row.
struct CoverPicture {
  const std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  int width = 0, height = 0;
  int shared_id = -1;  // the shared-memory segment that holds `pixels`, if any (`SharedPixels`)
};

class NativeCover {
 public:
  // On the connection of the toolkit's display; nothing is made until the first `show`. Main thread.
  explicit NativeCover(GdkDisplay* display);
  ~NativeCover();
  NativeCover(const NativeCover&) = delete;
  NativeCover& operator=(const NativeCover&) = delete;

  // Covers the rectangle (physical pixels) with the picture, which has its size, above every other
  // window, and returns once the picture is on the screen (with a compositor: once it has drawn it),
  // or after a short bound. The picture is read before this returns unless it lies in shared memory,
  // which must then stay as it is until the cover is hidden. False when the server could not take the
  // picture; nothing is shown then.
  bool show(const CoverRect& rect, const CoverPicture& picture);
  // Readies a cover that has never been shown for a picture of this size in this shared memory,
  // without showing anything: the window made and sized, the memory attached to the server. The first
  // show would otherwise pay for all of it on its way to the screen (tens of milliseconds at 4K: the
  // server sets up, and fills, memory for every pixel of a window of a new size). Nothing for a cover
  // that was shown before (it keeps its last size) or a picture not in shared memory.
  void prepare(const CoverPicture& picture);
  // Takes the cover off the screen. A copy of the picture is freed; shared memory of the caller's
  // stays attached to the server, so that the next picture made in it goes to the screen without the
  // server mapping it anew. Nothing when not shown.
  void hide();
  // Detaches the server from the caller's memory at `pixels` when the hidden cover keeps it attached:
  // before that memory is freed for good, so the server does not keep it alive. Nothing while the
  // cover is shown (what it keeps is then the memory it shows, which stays) or for other memory.
  void let_go_of_memory(const std::uint8_t* pixels);
  bool shown() const { return shown_; }
  // Fills `part` of the picture without its shade: `part.height` rows of `stride` bytes in cairo's
  // native ARGB.
  using UnshadedPixels = std::function<void(const CoverRect& part, std::uint8_t* out, std::size_t stride)>;
  // Shows `clear` (within the picture) without the picture's shade while the cover is shown: a
  // selection dragged before the window beneath has drawn. Only what changed is drawn: where the part
  // was, the server paints the shaded picture again from the background; where it comes, the pixels
  // `unshaded` gives are put. None shades all of it again; a new picture starts shaded all over.
  void show_clear(const std::optional<CoverRect>& clear, const UnshadedPixels& unshaded);
  // Runs `done` once the server has carried out everything asked of the cover so far: its picture is
  // then drawn (on the screen, or with a compositor in the window the compositor draws from). The
  // server's answer to a change of a property of the cover's own tells it without holding the main
  // thread, since the server answers in the order it was asked. `done` runs inside the toolkit's event
  // filter, so it should only post work; at once when the cover was never made.
  void after_drawn(std::function<void()> done);

 private:
  friend struct CoverEvents;

  bool ensure_window();
  bool upload(const CoverPicture& picture);
  void place(const CoverRect& rect);
  void park();
  void put_unshaded(const CoverRect& part, const UnshadedPixels& unshaded);
  // Frees the picture's pixmap and detaches its memory.
  void let_go();

  GdkDisplay* display_;
  unsigned long window_ = 0;
  unsigned long pixmap_ = 0;  // the window's background: `kept_`'s pixmap or one of `copy_`
  std::optional<CoverRect> placed_;  // where the window is, once it has been placed
  std::unique_ptr<SegmentPixmap> kept_;  // made on the caller's memory, kept while it is the same
  std::unique_ptr<AttachedSegment> copy_;  // a copy of the picture's pixels, while shown
  bool shown_ = false;
  std::optional<CoverRect> clear_;  // the part shown without the shade, while shown
  int damage_event_ = -1;        // the first event of the server's damage reports, -1 without them
  unsigned long mark_ = 0;       // the property whose changes `after_drawn` awaits
  std::deque<std::function<void()>> awaiting_drawn_;  // in the order of their changes
};

}  // namespace tovenix::platform::linux
