#include "platform/linux/webview_backdrop.h"

#include <gtk/gtk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "base/thread.h"
#include "platform/linux/segment_pixmap.h"
#include "platform/linux/shared_pixels.h"
#include "platform/linux/upload_pool.h"
#include "platform/shaded_canvas.h"

namespace tovenix::platform::linux {
namespace {

// x / 255 rounded to nearest, exact for every x up to 255 * 255.
constexpr std::uint32_t div255(std::uint32_t x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// The backdrop's memory is shared with the X server where it can be, so a native cover can show the
// picture without a copy of it (`NativeCover`). The segment goes with the surface.
const cairo_user_data_key_t kSharedPixelsKey{};

cairo_surface_t* backdrop_surface_create(int width, int height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
  std::unique_ptr<SharedPixels> shared =
      stride > 0 ? SharedPixels::make(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)) : nullptr;
  if (!shared) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(shared->data(), CAIRO_FORMAT_ARGB32, width, height, stride);
  const auto free_shared = [](void* pixels) { delete static_cast<SharedPixels*>(pixels); };
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kSharedPixelsKey, shared.get(), free_shared) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  shared.release();  // the surface holds it now
  return surface;
}

int shared_id_of(cairo_surface_t* surface) {
  const auto* shared = static_cast<const SharedPixels*>(cairo_surface_get_user_data(surface, &kSharedPixelsKey));
  return shared ? shared->id() : -1;
}

// ---- the holder widget ----
//
// A GtkBin without a window of its own: it paints into its toplevel's surface, beneath its child.

struct ViewHolder {
  GtkBin parent;
  // Premultiplied, shade included. Kept after the backdrop is cleared: the next capture's picture
  // usually has the same size, and refilling memory already faulted in is much faster than new memory.
  cairo_surface_t* backdrop;
  bool painted;  // whether the backdrop is in force
  bool opaque;   // whether every pixel of it is
  std::uint8_t shade_alpha;
  BackdropPlacement placement;
  // The backdrop's memory as a pixmap of the server's, once painted from it; let go when the memory goes.
  SegmentPixmap* pixmap;
  // The colour round a hole painted over the backdrop (`set_surround`); heap-held, as GObject makes
  // this structure without running constructors.
  std::optional<Surround>* surround;
  // The picture unshaded and the part of it painted so (`view_holder_set_clear`); heap-held as well.
  // Watched, not kept: the picture's owner (a capture, for as long as it lasts) decides how long it
  // lives, and a window that keeps a picture for good (a pin) does not hold it twice.
  struct Unshaded {
    std::weak_ptr<const RgbaImage> frame;
    std::optional<WindowRect> clear;
  }* unshaded;
};

struct ViewHolderClass {
  GtkBinClass parent_class;
};

GType view_holder_get_type();
#define TOVENIX_VIEW_HOLDER(object) (G_TYPE_CHECK_INSTANCE_CAST((object), view_holder_get_type(), ViewHolder))

G_DEFINE_TYPE(ViewHolder, view_holder, GTK_TYPE_BIN)

// The smallest size there is, so the window's size is the one the shell gives it. Not zero: GTK
// gives a window whose content asks for nothing at all 200 x 200 pixels.
void view_holder_no_size(GtkWidget*, gint* minimum, gint* natural) { *minimum = *natural = 1; }
void view_holder_no_size_for(GtkWidget*, gint, gint* minimum, gint* natural) { *minimum = *natural = 1; }

void view_holder_size_allocate(GtkWidget* widget, GtkAllocation* allocation) {
  gtk_widget_set_allocation(widget, allocation);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child && gtk_widget_get_visible(child)) gtk_widget_size_allocate(child, allocation);
}

// `clear` cut to the picture; none when nothing of it lies on the picture.
std::optional<WindowRect> part_within(const RgbaImage& frame, const WindowRect& clear) {
  const int width = static_cast<int>(frame.width), height = static_cast<int>(frame.height);
  const int left = std::clamp(clear.x, 0, width), top = std::clamp(clear.y, 0, height);
  const int right = std::clamp(clear.x + std::max(clear.width, 0), left, width);
  const int bottom = std::clamp(clear.y + std::max(clear.height, 0), top, height);
  if (right == left || bottom == top) return std::nullopt;
  return WindowRect{left, top, right - left, bottom - top};
}

// Whether the backdrop is copied pixel for pixel onto the window: the default placement, and a
// picture of the window's size in physical pixels (a capture overlay's frozen screen).
bool pixel_for_pixel(const BackdropPlacement& placement, int picture_width, int picture_height, int window_width,
                     int window_height, int scale) {
  return placement == BackdropPlacement{} && picture_width == window_width * scale &&
         picture_height == window_height * scale;
}

void let_go_of_pixmap(ViewHolder* self) {
  delete std::exchange(self->pixmap, nullptr);
}

// The holder's reference to its memory goes, and the server lets go of the memory first: a pixmap kept
// on it would keep it alive in the server, and could be taken for a later picture's memory that
// happens to have its segment id and address.
void forget_memory(ViewHolder* self) {
  let_go_of_pixmap(self);
  if (self->backdrop) cairo_surface_destroy(self->backdrop);
  self->backdrop = nullptr;
}

// The pixmap on the backdrop's own memory, made on first use and kept while the memory is the same;
// null where the server cannot draw from that memory.
SegmentPixmap* backdrop_pixmap(ViewHolder* self, GdkDisplay* display) {
  cairo_surface_t* picture = self->backdrop;
  const int id = shared_id_of(picture);
  const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
  if (id < 0 || cairo_image_surface_get_stride(picture) != width * 4 || !GDK_IS_X11_DISPLAY(display) ||
      !server_sharing(display).draws_from_our_pixels()) {
    return nullptr;
  }
  const SegmentPicture wanted{id, cairo_image_surface_get_data(picture), static_cast<unsigned>(width),
                              static_cast<unsigned>(height)};
  if (self->pixmap && self->pixmap->picture() == wanted) return self->pixmap;
  let_go_of_pixmap(self);
  gdk_x11_display_error_trap_push(display);
  self->pixmap = SegmentPixmap::make(display, wanted).release();
  gdk_x11_display_error_trap_pop_ignored(display);
  return self->pixmap;
}

// An opaque backdrop copied pixel for pixel onto the window's own surface (the server's) is copied by
// the server from a pixmap on the picture's memory. Painting the picture's memory as an image instead
// would have cairo send every pixel over, through a shared-memory pool of its own that it keeps after
// the paint (`release_idle_upload_pool`; 32 MiB of it touched at 4K). False, and nothing painted, where
// that cannot be.
bool paint_backdrop_from_pixmap(GtkWidget* widget, cairo_t* cr, ViewHolder* self) {
  const int scale = std::max(gtk_widget_get_scale_factor(widget), 1);
  if (!self->opaque || cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_XLIB ||
      !pixel_for_pixel(self->placement, cairo_image_surface_get_width(self->backdrop),
                       cairo_image_surface_get_height(self->backdrop), gtk_widget_get_allocated_width(widget),
                       gtk_widget_get_allocated_height(widget), scale)) {
    return false;
  }
  GdkDisplay* display = gtk_widget_get_display(widget);
  SegmentPixmap* pixmap = backdrop_pixmap(self, display);
  if (!pixmap) return false;
  cairo_surface_t* source = pixmap->cairo_source();
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) return false;
  // The window's units are logical pixels: scaled back, the copy is one screen pixel for each of the picture's.
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(self->backdrop), cairo_image_surface_get_height(self->backdrop));
  gdk_x11_display_error_trap_push(display);
  cairo_fill(cr);
  gdk_x11_display_error_trap_pop_ignored(display);
  cairo_restore(cr);
  return true;
}

// The picture, turned and mirrored about its centre, stretched over the window less the placement's
// inset. In the default placement the picture fills the window; when it has the window's physical size
// the scales cancel the device scale and the copy is pixel for pixel.
void paint_placed_backdrop(GtkWidget* widget, cairo_t* cr, cairo_surface_t* picture, const BackdropPlacement& placement,
                           bool opaque) {
  const double width = gtk_widget_get_allocated_width(widget);
  const double height = gtk_widget_get_allocated_height(widget);
  // Widget units are logical pixels; the inset is in physical ones.
  const double inset = placement.inset / static_cast<double>(std::max(gtk_widget_get_scale_factor(widget), 1));
  const double box_width = width - 2 * inset, box_height = height - 2 * inset;
  if (box_width <= 0 || box_height <= 0) return;
  const int frame_width = cairo_image_surface_get_width(picture);
  const int frame_height = cairo_image_surface_get_height(picture);
  const int turns = ((placement.quarter_turns % 4) + 4) % 4;
  const bool sideways = turns % 2 == 1;
  const double across = box_width / (sideways ? frame_height : frame_width);
  const double down = box_height / (sideways ? frame_width : frame_height);
  cairo_save(cr);
  cairo_translate(cr, width / 2, height / 2);
  cairo_scale(cr, across * (placement.flip_x ? -1 : 1), down * (placement.flip_y ? -1 : 1));
  cairo_rotate(cr, turns * G_PI / 2);
  cairo_translate(cr, -frame_width / 2.0, -frame_height / 2.0);
  cairo_rectangle(cr, 0, 0, frame_width, frame_height);
  cairo_clip(cr);
  const auto set_picture = [&] {
    cairo_set_source_surface(cr, picture, 0, 0);
    // Bilinear when enlarging; a picture made smaller averages its pixels instead of dropping some.
    cairo_pattern_set_filter(cairo_get_source(cr), across < 1 || down < 1 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_BILINEAR);
    // A stretched picture's edges keep its edge pixels instead of fading into nothing.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  };
  const double opacity = std::clamp(placement.opacity, 0.0, 1.0);
  if ((opacity < 1 || !opaque) && !gdk_screen_is_composited(gtk_widget_get_screen(widget))) {
    // Without a compositor nothing lies beneath a see-through pixel but black: a faded picture, and a
    // picture's own see-through parts (a logo's background, a half-clear band), show lightened instead,
    // over white, as a page or a picture viewer shows them. Both are one blend: a pixel of alpha a in a
    // picture faded to o shows a x o of its colour over white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    set_picture();
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint_with_alpha(cr, opacity);
  } else {
    set_picture();
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    if (opacity < 1) {
      cairo_paint_with_alpha(cr, opacity);
    } else {
      cairo_paint(cr);
    }
  }
  cairo_restore(cr);
}

// The surround's colour over the window less its hole, which is in physical pixels.
void paint_surround(GtkWidget* widget, cairo_t* cr, const Surround& surround) {
  const int scale = std::max(gtk_widget_get_scale_factor(widget), 1);
  const auto channel = [&surround](int shift) { return ((surround.rgba >> shift) & 0xff) / 255.0; };
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_rectangle(cr, 0, 0, double(gtk_widget_get_allocated_width(widget)) * scale,
                  double(gtk_widget_get_allocated_height(widget)) * scale);
  cairo_rectangle(cr, surround.hole.x, surround.hole.y, surround.hole.width, surround.hole.height);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgba(cr, channel(24), channel(16), channel(8), channel(0));
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_fill(cr);
  cairo_restore(cr);
}

// The picture's pixels inside `clear` without the shade, over the shaded backdrop, where the picture
// lies pixel for pixel. Converted on each paint: a selection being dragged moves the part anyway, and
// it is a small share of the picture.
void paint_clear_part(GtkWidget* widget, cairo_t* cr, const ViewHolder* self) {
  const std::shared_ptr<const RgbaImage> frame = self->unshaded->frame.lock();
  const std::optional<WindowRect>& clear = self->unshaded->clear;
  const int scale = std::max(gtk_widget_get_scale_factor(widget), 1);
  if (!frame || !clear ||
      !pixel_for_pixel(self->placement, frame->width, frame->height, gtk_widget_get_allocated_width(widget),
                       gtk_widget_get_allocated_height(widget), scale)) {
    return;
  }
  const std::optional<WindowRect> part = part_within(*frame, *clear);
  if (!part) return;
  cairo_surface_t* pixels = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, part->width, part->height);
  if (cairo_surface_status(pixels) != CAIRO_STATUS_SUCCESS) return cairo_surface_destroy(pixels);
  unshaded_into_cairo_pixels(*frame, *part, cairo_image_surface_get_data(pixels),
                             static_cast<std::size_t>(cairo_image_surface_get_stride(pixels)));
  cairo_surface_mark_dirty(pixels);
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  cairo_set_source_surface(cr, pixels, part->x, part->y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, part->x, part->y, part->width, part->height);
  cairo_fill(cr);
  cairo_restore(cr);
  cairo_surface_destroy(pixels);
}

gboolean view_holder_draw(GtkWidget* widget, cairo_t* cr) {
  ViewHolder* self = TOVENIX_VIEW_HOLDER(widget);
  if (self->backdrop && self->painted && !paint_backdrop_from_pixmap(widget, cr, self)) {
    paint_placed_backdrop(widget, cr, self->backdrop, self->placement, self->opaque);
  }
  if (self->backdrop && self->painted) paint_clear_part(widget, cr, self);
  if (*self->surround) paint_surround(widget, cr, **self->surround);
  return GTK_WIDGET_CLASS(view_holder_parent_class)->draw(widget, cr);
}

// Such a view's page and the picture beneath it reach the server through cairo's shared-memory pool,
// a window's size at a time, and the pool keeps every page of it that was once touched: the more of
// these windows paint, the larger it grows, in this process and in the server alike. Half a second after
// the last of them drew, the pool goes if nothing else holds a picture in it; the next drawing makes one
// anew.
constexpr guint kPoolRestMs = 500;
guint pool_release_pending = 0;

void release_pool_once_drawn(GtkWidget* view) {
  if (pool_release_pending) g_source_remove(pool_release_pending);
  GdkDisplay* display = gtk_widget_get_display(view);
  pool_release_pending = g_timeout_add_full(
      G_PRIORITY_LOW, kPoolRestMs,
      [](gpointer data) -> gboolean {
        pool_release_pending = 0;
        release_idle_upload_pool(static_cast<GdkDisplay*>(data));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(display), g_object_unref);
}

// Runs in place of the view's own drawing, which it wraps: the page drawn into a layer of its own, laid
// over what lies beneath.
gboolean draw_view_over(GtkWidget* view, cairo_t* cr, gpointer) {
  cairo_push_group(cr);
  GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);
  release_pool_once_drawn(view);
  return TRUE;  // drawn: the view's own drawing does not run again
}

void view_holder_finalize(GObject* object) {
  ViewHolder* self = TOVENIX_VIEW_HOLDER(object);
  forget_memory(self);
  delete std::exchange(self->surround, nullptr);
  delete std::exchange(self->unshaded, nullptr);
  G_OBJECT_CLASS(view_holder_parent_class)->finalize(object);
}

void view_holder_class_init(ViewHolderClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = view_holder_finalize;
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_preferred_width = view_holder_no_size;
  widget->get_preferred_height = view_holder_no_size;
  widget->get_preferred_width_for_height = view_holder_no_size_for;
  widget->get_preferred_height_for_width = view_holder_no_size_for;
  widget->size_allocate = view_holder_size_allocate;
  widget->draw = view_holder_draw;
}

void view_holder_init(ViewHolder* self) {
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
  self->backdrop = nullptr;
  self->painted = false;
  self->opaque = false;
  self->shade_alpha = 0;
  self->placement = BackdropPlacement{};
  self->pixmap = nullptr;
  self->surround = new std::optional<Surround>();
  self->unshaded = new ViewHolder::Unshaded();
}

ViewHolder* holder_of(GtkWidget* widget) { return TOVENIX_VIEW_HOLDER(widget); }

}  // namespace

void paint_view_over_backdrop(GtkWidget* view) { g_signal_connect(view, "draw", G_CALLBACK(draw_view_over), nullptr); }

GtkWidget* view_holder_new() { return GTK_WIDGET(g_object_new(view_holder_get_type(), nullptr)); }

void view_holder_set_surround(GtkWidget* widget, const std::optional<Surround>& surround) {
  ViewHolder* self = holder_of(widget);
  if (*self->surround == surround) return;
  *self->surround = surround;
  gtk_widget_queue_draw(widget);
}

std::optional<Surround> view_holder_surround(GtkWidget* widget) { return *holder_of(widget)->surround; }

bool view_holder_set_backdrop(GtkWidget* widget, std::shared_ptr<const RgbaImage> picture, std::uint8_t shade_alpha) {
  ViewHolder* self = holder_of(widget);
  const RgbaImage& frame = *picture;
  *self->unshaded = {std::move(picture), std::nullopt};
  if (!self->backdrop || cairo_image_surface_get_width(self->backdrop) != static_cast<int>(frame.width) ||
      cairo_image_surface_get_height(self->backdrop) != static_cast<int>(frame.height)) {
    forget_memory(self);
    self->backdrop = backdrop_surface_create(frame.width, frame.height);
  }
  cairo_surface_t* surface = self->backdrop;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    forget_memory(self);
    self->painted = false;
    gtk_widget_queue_draw(widget);
    return false;
  }
  cairo_surface_flush(surface);
  self->opaque = shade_into_cairo_pixels(frame, shade_alpha, cairo_image_surface_get_data(surface),
                                         static_cast<std::size_t>(cairo_image_surface_get_stride(surface)));
  cairo_surface_mark_dirty(surface);
  self->painted = true;
  self->shade_alpha = shade_alpha;
  gtk_widget_queue_draw(widget);
  return true;
}

cairo_surface_t* view_holder_lend_memory(GtkWidget* widget, int width, int height) {
  view_holder_clear_backdrop(widget);
  ViewHolder* self = holder_of(widget);
  // Memory still held by an earlier borrower (a grab that has not let go of it yet) is not lent again:
  // that borrower may still be writing it. It goes with that borrower; this loan gets memory of its own.
  const bool still_lent = self->backdrop && cairo_surface_get_reference_count(self->backdrop) > 1;
  if (!self->backdrop || still_lent || cairo_image_surface_get_width(self->backdrop) != width ||
      cairo_image_surface_get_height(self->backdrop) != height) {
    forget_memory(self);
    self->backdrop = backdrop_surface_create(width, height);
  }
  cairo_surface_t* surface = self->backdrop;
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    forget_memory(self);
    return nullptr;
  }
  cairo_surface_flush(surface);
  return cairo_surface_reference(surface);
}

bool view_holder_show_lent_memory(GtkWidget* widget, const std::uint8_t* pixels, int width, int height,
                                  std::uint8_t shade_alpha, std::shared_ptr<const RgbaImage> frame) {
  ViewHolder* self = holder_of(widget);
  cairo_surface_t* surface = self->backdrop;
  if (!surface || cairo_image_surface_get_data(surface) != pixels || cairo_image_surface_get_width(surface) != width ||
      cairo_image_surface_get_height(surface) != height) {
    return false;
  }
  cairo_surface_mark_dirty(surface);
  self->painted = true;
  self->opaque = true;  // every pixel of a shaded screen is
  self->shade_alpha = shade_alpha;
  *self->unshaded = {std::move(frame), std::nullopt};
  gtk_widget_queue_draw(widget);
  return true;
}

void view_holder_set_clear(GtkWidget* widget, const std::optional<WindowRect>& clear) {
  ViewHolder* self = holder_of(widget);
  if (self->unshaded->clear == clear) return;
  const std::optional<WindowRect> before = std::exchange(self->unshaded->clear, clear);
  if (!self->painted) return;
  // Only where the part was and where it is now: a part that follows the pointer would otherwise have
  // the whole window, the page over the picture included, composited again at every step (tens of
  // milliseconds each on a 4K screen without a graphics processor).
  const int scale = std::max(gtk_widget_get_scale_factor(widget), 1);
  for (const std::optional<WindowRect>& part : {before, clear}) {
    if (!part) continue;
    const int left = part->x / scale - 1, top = part->y / scale - 1;
    gtk_widget_queue_draw_area(widget, left, top, part->width / scale + 3, part->height / scale + 3);
  }
}

void view_holder_clear_backdrop(GtkWidget* widget) {
  ViewHolder* self = holder_of(widget);
  // The picture is not the holder's to keep once it shows it no more.
  *self->unshaded = {};
  if (!self->painted) return;
  self->painted = false;
  gtk_widget_queue_draw(widget);
}

void view_holder_drop_backdrop(GtkWidget* widget) {
  view_holder_clear_backdrop(widget);
  forget_memory(holder_of(widget));
  release_idle_upload_pool(gtk_widget_get_display(widget));
}

cairo_surface_t* view_holder_take_memory(GtkWidget* widget) {
  view_holder_clear_backdrop(widget);
  ViewHolder* self = holder_of(widget);
  // The memory goes on to another holder, which makes its own pixmap of it.
  let_go_of_pixmap(self);
  // The window goes (a capture overlay after its capture): what cairo kept for sending its page to
  // the server, as large as the page, goes with it.
  release_idle_upload_pool(gtk_widget_get_display(widget));
  return std::exchange(self->backdrop, nullptr);
}

void view_holder_give_memory(GtkWidget* widget, cairo_surface_t* memory) {
  ViewHolder* self = holder_of(widget);
  if (self->backdrop) {
    cairo_surface_destroy(memory);
    return;
  }
  self->backdrop = memory;
  self->painted = false;
}

void view_holder_place_backdrop(GtkWidget* widget, const BackdropPlacement& placement) {
  ViewHolder* self = holder_of(widget);
  if (self->placement == placement) return;
  self->placement = placement;
  if (self->painted) gtk_widget_queue_draw(widget);
}

std::optional<BackdropState> view_holder_backdrop(GtkWidget* widget) {
  ViewHolder* self = holder_of(widget);
  if (!self->backdrop || !self->painted) return std::nullopt;
  return BackdropState{cairo_image_surface_get_width(self->backdrop), cairo_image_surface_get_height(self->backdrop),
                       self->shade_alpha, self->placement, self->unshaded->clear};
}

std::optional<UnshadedPart> view_holder_unshaded_part(GtkWidget* widget) {
  ViewHolder* self = holder_of(widget);
  std::shared_ptr<const RgbaImage> frame = self->unshaded->frame.lock();
  if (!self->painted || !frame || !self->unshaded->clear) return std::nullopt;
  const std::optional<WindowRect> part = part_within(*frame, *self->unshaded->clear);
  if (!part) return std::nullopt;
  return UnshadedPart{std::move(frame), *part};
}

std::shared_ptr<const RgbaImage> view_holder_backdrop_pixels(GtkWidget* widget) {
  ViewHolder* self = holder_of(widget);
  if (!self->backdrop || !self->painted) return nullptr;
  cairo_surface_flush(self->backdrop);
  return std::make_shared<const RgbaImage>(rgba_from_cairo_pixels(
      cairo_image_surface_get_data(self->backdrop), static_cast<std::size_t>(cairo_image_surface_get_stride(self->backdrop)),
      cairo_image_surface_get_width(self->backdrop), cairo_image_surface_get_height(self->backdrop)));
}

std::optional<OpaqueBackdrop> view_holder_opaque_backdrop(GtkWidget* widget) {
  ViewHolder* self = holder_of(widget);
  if (!self->backdrop || !self->painted || !self->opaque || self->placement != BackdropPlacement{}) return std::nullopt;
  return OpaqueBackdrop{cairo_image_surface_get_data(self->backdrop),
                        static_cast<std::size_t>(cairo_image_surface_get_stride(self->backdrop)),
                        cairo_image_surface_get_width(self->backdrop), cairo_image_surface_get_height(self->backdrop),
                        shared_id_of(self->backdrop)};
}

namespace {

constexpr std::size_t kBlockPixels = 16;

// A block of opaque pixels: each channel times (255 - shade) / 255 plus the shade's ink, rounded as
// `shade_channel`, red and blue swapped into cairo's order. Written as fixed-size loops over local
// arrays, which the compiler turns into vector code (16-bit lanes) also at -O2: a 4K picture is shaded
// in a few milliseconds.
void shade_opaque_block(const std::uint8_t* in, std::uint32_t* out, std::uint16_t keep,
                        const std::array<std::uint16_t, 4>& offsets) {
  constexpr std::size_t kBytes = kBlockPixels * 4;
  std::uint8_t scaled[kBytes];
  for (std::size_t i = 0; i < kBytes; ++i) {
    // At most 255 * 255 + 128 + 254: the sum stays within 16 bits.
    const auto x = static_cast<std::uint16_t>(in[i] * keep + offsets[i % 4]);
    scaled[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x + (x >> 8)) >> 8);
  }
  std::uint32_t words[kBlockPixels];
  std::memcpy(words, scaled, sizeof words);
  for (std::uint32_t& v : words) v = 0xFF000000u | (v & 0xFFu) << 16 | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
  std::memcpy(out, words, sizeof words);
}

bool block_is_opaque(const std::uint8_t* in) {
  std::uint8_t all = 0xFF;
  for (std::size_t i = 0; i < kBlockPixels; ++i) all &= in[4 * i + 3];
  return all == 0xFF;
}

// Rows [first, end) of the picture; true when every pixel of them came out opaque.
bool shade_rows(const RgbaImage& frame, std::uint8_t shade_alpha, std::uint8_t* out, std::size_t out_stride, int first,
                int end) {
  // Over premultiplied colour c and alpha a, a layer of ink k and alpha s gives (c (255 - s) + k s) / 255
  // and 255 - (255 - a) (255 - s) / 255. Screen pictures are opaque, where premultiplying changes
  // nothing: those go block by block in vector code; any other pixel takes the table look-ups below.
  const std::uint32_t keep = 255u - shade_alpha;
  std::array<std::array<std::uint32_t, 256>, 3> shaded{};  // by channel: red, green, blue
  for (std::size_t channel = 0; channel < 3; ++channel) {
    for (std::uint32_t c = 0; c < 256; ++c) shaded[channel][c] = shade_channel(c, keep, kShadeInk[channel]);
  }
  std::array<std::uint16_t, 4> offsets{};
  for (std::size_t channel = 0; channel < 3; ++channel) {
    offsets[channel] = static_cast<std::uint16_t>(shade_offset(kShadeInk[channel], keep));
  }
  offsets[3] = 128;  // alpha: set to opaque afterwards
  const auto width = static_cast<std::size_t>(frame.width);
  bool opaque = true;
  for (int y = first; y < end; ++y) {
    const std::uint8_t* in = frame.pixels.data() + static_cast<std::size_t>(y) * width * 4;
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * out_stride);
    std::size_t x = 0;
    while (x < width) {
      if (x + kBlockPixels <= width && block_is_opaque(in)) {
        shade_opaque_block(in, row + x, static_cast<std::uint16_t>(keep), offsets);
        x += kBlockPixels;
        in += 4 * kBlockPixels;
        continue;
      }
      const std::size_t block_end = std::min(width, x + kBlockPixels);
      for (; x < block_end; ++x, in += 4) {
        const std::uint32_t a = in[3];
        if (a == 255) {
          row[x] = 0xFF000000u | shaded[0][in[0]] << 16 | shaded[1][in[1]] << 8 | shaded[2][in[2]];
          continue;
        }
        const std::uint32_t alpha = 255u - div255((255u - a) * keep);
        opaque = opaque && alpha == 255u;
        row[x] = alpha << 24 | shaded[0][div255(in[0] * a)] << 16 | shaded[1][div255(in[1] * a)] << 8 |
                 shaded[2][div255(in[2] * a)];
      }
    }
  }
  return opaque;
}

// Below this many pixels a second thread costs about what it saves.
constexpr std::size_t kSplitPixels = std::size_t{1} << 20;

}  // namespace

bool shade_into_cairo_pixels(const RgbaImage& frame, std::uint8_t shade_alpha, std::uint8_t* out,
                             std::size_t out_stride) {
  // A screen picture is on its way to the screen while this runs: the lower half of a large one is
  // shaded on a second thread, at the same time as the upper half here.
  const int half = frame.height / 2;
  Result<Thread> helper = std::unexpected(std::string());
  bool lower_opaque = true;
  if (static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) >= kSplitPixels) {
    helper = spawn_thread([&] { lower_opaque = shade_rows(frame, shade_alpha, out, out_stride, half, frame.height); });
  }
  const bool upper_opaque = shade_rows(frame, shade_alpha, out, out_stride, 0, helper ? half : frame.height);
  // A helper that ended in a panic left its rows unwritten: they are done here instead.
  if (helper && !helper->join()) lower_opaque = shade_rows(frame, shade_alpha, out, out_stride, half, frame.height);
  return upper_opaque && lower_opaque;
}

RgbaImage rgba_from_cairo_pixels(const std::uint8_t* pixels, std::size_t stride, int width, int height) {
  RgbaImage image;
  if (width <= 0 || height <= 0) return image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(std::size_t{image.width} * image.height * 4);
  std::uint8_t* out = image.pixels.data();
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x, out += 4) {
      const std::uint32_t v = row[x];
      const std::uint32_t a = v >> 24;
      const std::uint32_t channels[3] = {(v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu};
      for (int c = 0; c < 3; ++c) {
        // Premultiplied colour never exceeds its alpha; the clamp guards memory someone else wrote.
        const std::uint32_t straight = a == 255 ? channels[c] : a == 0 ? 0 : (channels[c] * 255 + a / 2) / a;
        out[c] = static_cast<std::uint8_t>(std::min(straight, 255u));
      }
      out[3] = static_cast<std::uint8_t>(a);
    }
  }
  return image;
}

void unshaded_into_cairo_pixels(const RgbaImage& frame, const WindowRect& part, std::uint8_t* out,
                                std::size_t out_stride) {
  for (int y = 0; y < part.height; ++y) {
    const std::uint8_t* in =
        frame.pixels.data() + (std::size_t(part.y + y) * std::size_t(frame.width) + std::size_t(part.x)) * 4;
    auto* row = reinterpret_cast<std::uint32_t*>(out + std::size_t(y) * out_stride);
    for (int x = 0; x < part.width; ++x, in += 4) {
      const std::uint32_t a = in[3];
      row[x] = a << 24 | div255(in[0] * a) << 16 | div255(in[1] * a) << 8 | div255(in[2] * a);
    }
  }
}

}  // namespace tovenix::platform::linux
