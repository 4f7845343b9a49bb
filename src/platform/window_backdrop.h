#pragma once
// The frozen picture a shell window paints beneath its page: a capture's frozen screen, a pin's picture.
//
// The page shows the picture wherever it paints nothing, so a transparent window shows it at once,
// before its page has painted the same pixels. Over the picture lies a black shade, which a part of it
// (a capture's selection) may leave clear, and over both a colour round a hole (the surround); the
// window's owner can wait for the picture to reach the screen before work that would compete with the
// display server for the processor. Windows are the shell's (webview_shell.h), named by their label; a
// label without a window fails, and a window made anew under a label starts without a picture.
//
// Threads: as the shell's, every method runs on the main thread only; a lent canvas may be filled on any.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry.h"
#include "base/result.h"
#include "base/rgba_image.h"
#include "platform/shaded_canvas.h"
#include "platform/webview_shell.h"

namespace tovenix::platform {

// Whether `image` has a positive size and exactly the pixels that size needs.
inline bool is_whole_image(const RgbaImage& image) {
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() % 4 != 0) return false;
  // Divides rather than multiplies, so no size can overflow.
  const std::size_t count = image.pixels.size() / 4, width = static_cast<std::size_t>(image.width);
  return count % width == 0 && count / width == static_cast<std::size_t>(image.height);
}

// Where and how a window paints its backdrop (see `WindowBackdrop::place`). The default fills the
// window with the picture, as it is.
struct BackdropPlacement {
  std::int32_t inset = 0;          // physical pixels left clear on every side of the window
  std::int32_t quarter_turns = 0;  // clockwise turns of the picture, 0 to 3
  bool flip_x = false, flip_y = false;  // mirrored after the turn, in the window's axes
  double opacity = 1.0;
  bool operator==(const BackdropPlacement&) const = default;
};

// The frozen picture a window paints beneath its page (see `WindowBackdrop::set`).
struct BackdropState {
  std::int32_t width = 0, height = 0;  // the picture's size in pixels
  std::uint8_t shade_alpha = 0;        // the black layer over it: 0 clear, 255 black
  BackdropPlacement placement{};
  std::optional<WindowRect> clear{};   // see `WindowBackdrop::set_clear`
  bool operator==(const BackdropState&) const = default;
};

// A colour a window paints beneath its page everywhere but a hole (see `WindowBackdrop::set_surround`).
struct Surround {
  WindowRect hole;         // physical pixels inside the window, left clear
  std::uint32_t rgba = 0;  // 0xRRGGBBAA, not premultiplied
  bool operator==(const Surround&) const = default;
};

inline constexpr std::string_view kBadBackdropError = "the backdrop picture's pixels do not match its size";

class WindowBackdrop {
 public:
  virtual ~WindowBackdrop() = default;

  // Paints `frame` beneath the window's page, scaled to the window (pixel for pixel when the sizes
  // match), with a black layer of `shade_alpha` over it; the page shows it wherever it paints nothing.
  // A transparent window thus shows a frozen picture at once, before its page has painted the same
  // pixels. The picture stays, across hides and shows, until it is replaced or cleared: a null or
  // empty frame clears it. A frame whose pixels do not match its size is refused.
  virtual Status set(std::string_view label, std::shared_ptr<const RgbaImage> frame, std::uint8_t shade_alpha) = 0;
  // Lends the memory the window would shade its next backdrop of `width` x `height` into, for the
  // caller to fill on any thread (a screen read does it as it reads: `ScreenSource::read_shaded`) and
  // give back with `set_shaded`. The backdrop in force is cleared first. Memory an earlier canvas still
  // holds is never lent again: a borrower that has not let go may still write it. None when the window
  // has no such memory to lend; the picture then goes to `set` as usual.
  virtual std::optional<ShadedCanvas> lend(std::string_view label, std::uint32_t width, std::uint32_t height,
                                           std::uint8_t shade_alpha) = 0;
  // As `set` with the canvas's shade, where `canvas`, lent by this window, already holds `frame`
  // shaded: the window shows it as it is. A canvas the window has lent out anew or dropped since is no
  // longer its own: the frame is then shaded as `set` does.
  virtual Status set_shaded(std::string_view label, std::shared_ptr<const RgbaImage> frame,
                            const ShadedCanvas& canvas) = 0;
  // Paints the backdrop's picture as it is, without the shade, within `clear` (physical pixels inside
  // the window, for a picture placed pixel for pixel): a capture's selection looks clear over the
  // frozen screen before the page has painted its own copy of the picture. The window does not keep
  // the unshaded picture: it paints it for as long as the one who set the backdrop keeps it. Kept until
  // set again; a new picture starts shaded all over, as none does.
  virtual Status set_clear(std::string_view label, std::optional<WindowRect> clear) = 0;
  // Clears the backdrop as a null frame does and lets go of the memory it was held in, which a cleared
  // backdrop otherwise keeps for the window's next picture: for a window whose backdrop only bridges
  // the moment until its page has painted (a pin).
  virtual Status drop(std::string_view label) = 0;
  // Paints the backdrop in force within the window less `inset` on every side, turned, mirrored and
  // faded as `placement` says, stretched to fill that box (a pin's picture within its glow band, which
  // then needs no copy of the picture in its page). Kept across new pictures until placed again; a
  // window without a backdrop keeps the placement for its next one.
  virtual Status place(std::string_view label, const BackdropPlacement& placement) = 0;
  // Paints `surround`'s colour beneath the page over the whole window but its hole, above any backdrop,
  // until it is set again; none paints nothing. A transparent window dims what lies behind it this way
  // without its page: a page that does it itself blends a translucent layer the size of the window
  // into every frame it draws, which a machine without a graphics processor pays for in full.
  virtual Status set_surround(std::string_view label, std::optional<Surround> surround) = 0;

  // The backdrop in force, none when there is none (or no such window).
  virtual std::optional<BackdropState> state(std::string_view label) const = 0;
  // The surround in force, none when there is none (or no such window).
  virtual std::optional<Surround> surround(std::string_view label) const = 0;
  // The backdrop in force as the window keeps it, back in RGBA with the shade composited in, or null
  // when none is: a window that is its picture's only keeper (a pin) gives it back this way. Opaque
  // pixels come back exactly; a translucent one as near as its premultiplied 8-bit colour keeps it,
  // which set again paints the same.
  virtual std::shared_ptr<const RgbaImage> pixels(std::string_view label) const = 0;

  // Runs `done` on the main thread once what the window was last given to show has reached the
  // screen. A window shown through its frozen picture is on the screen once the display server has
  // drawn that picture and a compositing manager has had its frame to put it there; any other window
  // at once. Work that would compete with the display server and the compositor for the processor
  // while they do (a page starting to draw) waits for it.
  virtual void after_on_screen(std::string_view label, std::function<void()> done) = 0;
};

// Lets the live screen show through `hole` of a window (physical pixels inside it; none closes it
// again), but for the pieces the page shows over it (`shown`, which may reach outside it). With a
// compositing manager the page's transparent pixels do that by themselves, once the frozen picture
// beneath the page is cleared: it would fill the hole, and the page that opens a hole paints whatever
// it shows round it. Without one they would show black, so the window is shaped round the hole instead,
// keeping those pieces (the frozen picture showing round it), and clicks there reach the windows
// beneath. A shape already in force is not set again: callers may ask on every pointer sample.
inline Status show_screen_through(WebviewShell& shell, WindowBackdrop& backdrop, std::string_view label,
                                  std::optional<WindowRect> hole, const std::vector<WindowRect>& shown = {}) {
  const std::optional<WindowState> state = shell.window_state(label);
  if (!state) return fail("no window is labelled " + std::string(label));
  const bool composited = shell.compositing();
  if (hole && composited && backdrop.state(label)) {
    if (Status cleared = backdrop.set(label, nullptr, 0); !cleared) return cleared;
  }
  std::optional<std::vector<WindowRect>> shape;
  if (hole && !composited) {
    shape = shape_around(state->width, state->height, *hole);
    for (const WindowRect& piece : shown) {
      const std::int32_t left = std::max(piece.x, 0), top = std::max(piece.y, 0);
      const std::int32_t right = std::min(piece.x + piece.width, state->width);
      const std::int32_t bottom = std::min(piece.y + piece.height, state->height);
      if (right > left && bottom > top) shape->push_back({left, top, right - left, bottom - top});
    }
  }
  if (state->shape == shape) return {};
  return shell.set_shape(label, std::move(shape));
}

}  // namespace tovenix::platform
