#pragma once
// The container between each shell window and its web view, and the frozen picture it may paint
// beneath the page. Internal to the GTK backend.
//
// The container asks for the least size it can (one pixel): a web view's natural size is 200 x 200,
// and a window that may not be resized takes the larger of its default size and its content's
// natural size, so without it a small window (a one-line hint) would come out 200 pixels tall.
//
// The backdrop lets a window show a picture before its page has painted: the capture overlay appears
// with the frozen screen at once, and the page paints the same pixels over it when it is ready.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/window_backdrop.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _cairo_surface cairo_surface_t;

namespace tovenix::platform::linux {

// A new container (a floating reference, as GTK widgets are made).
GtkWidget* view_holder_new();

// Replaces the holder's backdrop with `frame` (already checked: a positive size whose pixels match it)
// and a black layer of `shade_alpha` over it, and repaints. False when no memory could be had for
// the picture: the holder then paints none.
// The holder watches `frame` for painting parts of it clear (`view_holder_set_clear`) for as long as
// its owner keeps it.
bool view_holder_set_backdrop(GtkWidget* holder, std::shared_ptr<const RgbaImage> frame, std::uint8_t shade_alpha);
// Paints nothing beneath the page any more. The picture's memory stays with the holder for the next
// picture of the same size (a capture overlay's next capture) and goes with the holder.
void view_holder_clear_backdrop(GtkWidget* holder);
// Paints nothing beneath the page any more and frees the picture's memory (which a cover showing it
// must have let go of first), and what cairo kept for sending pictures to the server.
void view_holder_drop_backdrop(GtkWidget* holder);
// The memory a holder keeps for its pictures, taken from it (a reference the caller owns), or null:
// a window about to go hands it on to the next window that shows a picture, usually of the same size
// (the capture overlay is made anew after every capture), which then refills memory already faulted in
// instead of asking for new memory on its way to the screen. What cairo kept for sending the window's
// pictures to the server (its page, as large as the window) is freed.
cairo_surface_t* view_holder_take_memory(GtkWidget* holder);
// Lets a holder that has no picture memory of its own use `memory` (taken from another holder); the
// holder owns it from now on. A holder that has memory drops the one given.
void view_holder_give_memory(GtkWidget* holder, cairo_surface_t* memory);
// Memory for the holder's next backdrop of `width` x `height` (its own when it has that size and no
// earlier borrower still holds it, else new), for a caller that writes the shaded picture into it
// itself; the backdrop in force is cleared.
// A reference the caller owns, or null when no memory could be had.
cairo_surface_t* view_holder_lend_memory(GtkWidget* holder, int width, int height);
// Paints the holder's memory as its backdrop as a caller of `view_holder_lend_memory` left it: opaque
// pixels, `shade_alpha` composited in. False, and nothing changes, when `pixels` of that size is not
// the holder's memory any more.
// `frame` is the picture unshaded, kept as `view_holder_set_backdrop` keeps it.
bool view_holder_show_lent_memory(GtkWidget* holder, const std::uint8_t* pixels, int width, int height,
                                  std::uint8_t shade_alpha, std::shared_ptr<const RgbaImage> frame);
// Paints the backdrop's picture without its shade within `clear` (physical pixels) from now on, for a
// backdrop placed pixel for pixel; none shades all of it again. A new or cleared backdrop starts without.
void view_holder_set_clear(GtkWidget* holder, const std::optional<WindowRect>& clear);
// The part of the picture painted without its shade, cut to the picture, while the picture's owner
// keeps it; none when no part is.
struct UnshadedPart {
  std::shared_ptr<const RgbaImage> frame;
  WindowRect part;  // physical pixels of `frame`
};
std::optional<UnshadedPart> view_holder_unshaded_part(GtkWidget* holder);
// Where and how the holder paints its backdrop from now on (see `WindowBackdrop::place`).
void view_holder_place_backdrop(GtkWidget* holder, const BackdropPlacement& placement);
// Has a web view that is not composited paint its page over what its window paints beneath it, not in
// place of it: such a view copies its page onto the window as it is, see-through pixels included,
// which would wipe out the backdrop beneath.
void paint_view_over_backdrop(GtkWidget* view);
// Paints `surround` beneath the page, over any backdrop, from now on; none paints nothing.
void view_holder_set_surround(GtkWidget* holder, const std::optional<Surround>& surround);
std::optional<Surround> view_holder_surround(GtkWidget* holder);
// The backdrop in force, if any.
std::optional<BackdropState> view_holder_backdrop(GtkWidget* holder);

// The backdrop in force back in RGBA (`WindowBackdrop::pixels`), or null when none is.
std::shared_ptr<const RgbaImage> view_holder_backdrop_pixels(GtkWidget* holder);

// The pixels of the backdrop in force, when every one of them is opaque (a screen picture): what a
// native cover can show before the window has drawn.
struct OpaqueBackdrop {
  const std::uint8_t* pixels = nullptr;  // cairo's native ARGB, shade included
  std::size_t stride = 0;
  int width = 0, height = 0;
  int shared_id = -1;  // the shared-memory segment the pixels lie in, when they do (`SharedPixels`)
};
std::optional<OpaqueBackdrop> view_holder_opaque_backdrop(GtkWidget* holder);

// Converts RGBA pixels into cairo's premultiplied native-endian ARGB with the black shade composited
// over them: one pass, so painting the backdrop later is a plain copy. `out` holds `height` rows of
// `out_stride` bytes. True when every pixel came out opaque.
bool shade_into_cairo_pixels(const RgbaImage& frame, std::uint8_t shade_alpha, std::uint8_t* out,
                             std::size_t out_stride);

// The pixels of `part` (lying within `frame`) without a shade, in cairo's premultiplied native-endian
// ARGB: `part.height` rows of `out_stride` bytes.
void unshaded_into_cairo_pixels(const RgbaImage& frame, const WindowRect& part, std::uint8_t* out,
                                std::size_t out_stride);

// The reverse of the above without a shade: cairo's premultiplied native-endian ARGB, `height` rows of
// `stride` bytes, into straight RGBA. Opaque pixels come back as they were; a translucent one as the
// nearest colour its premultiplied bytes allow, which converted again gives the same bytes.
RgbaImage rgba_from_cairo_pixels(const std::uint8_t* pixels, std::size_t stride, int width, int height);

}  // namespace tovenix::platform::linux
