#pragma once
// Pictures the X server draws straight from our shared memory (`SharedPixels`): what the server can do
// with such memory, a segment attached to it, and a pixmap whose pixels stay in a segment of ours.
// Internal to the GTK backend: the native cover and the backdrop beneath a page both show pictures so.

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct _GdkDisplay GdkDisplay;
typedef struct _cairo_surface cairo_surface_t;

namespace tovenix::platform::linux {

// What the server of a display does with pixels in our shared memory. Asked once per display.
struct ServerSharing {
  bool takes_cairo_pixels = false;  // its screen lays pixels out as cairo's native ARGB, 24 bits deep
  bool reaches = false;             // it attaches our segments (same machine and namespace)
  bool shares_pixmaps = false;      // it makes pixmaps whose pixels stay in a segment
  // Whether it can show a picture in cairo's native ARGB from our memory without a copy of it.
  bool draws_from_our_pixels() const { return takes_cairo_pixels && reaches && shares_pixmaps; }
};
const ServerSharing& server_sharing(GdkDisplay* display);

// A shared-memory segment attached to the server for as long as this lives: either memory of the
// caller's, which must outlive it, or memory of its own.
class AttachedSegment {
 public:
  // Attaches the caller's segment `id`, mapped here at `pixels`.
  AttachedSegment(GdkDisplay* display, int id, const std::uint8_t* pixels);
  // Attaches `bytes` of new memory of its own.
  AttachedSegment(GdkDisplay* display, std::size_t bytes);
  ~AttachedSegment();
  AttachedSegment(const AttachedSegment&) = delete;
  AttachedSegment& operator=(const AttachedSegment&) = delete;

  bool ready() const { return attached_; }
  std::uint8_t* data() const { return pixels_; }
  // A pixmap of the screen's depth on `drawable`'s screen whose pixels are the segment's first rows,
  // `width` * 4 bytes each in cairo's native ARGB; the server reads them from the segment each time
  // it draws the pixmap. Needs `ServerSharing::shares_pixmaps`. The caller frees it before the
  // segment goes.
  unsigned long create_pixmap(unsigned long drawable, unsigned width, unsigned height) const;
  // A pixmap of the screen's depth holding a copy of the segment's first rows, as above: for a server
  // that shares no pixmaps. 0 when it could not be made.
  unsigned long copy_into_pixmap(unsigned long drawable, unsigned width, unsigned height) const;

 private:
  struct Info;
  void attach();

  GdkDisplay* display_;
  std::unique_ptr<Info> info_;
  std::uint8_t* pixels_ = nullptr;
  bool attached_ = false;
};

// A picture in a segment of the caller's: cairo's native ARGB, rows of `width` * 4 bytes.
struct SegmentPicture {
  int id = -1;
  const std::uint8_t* pixels = nullptr;
  unsigned width = 0, height = 0;
  bool operator==(const SegmentPicture&) const = default;
};

// A pixmap of the screen's depth made on a picture's own memory: the server draws it from there, and
// whatever is written into that memory next shows in it as well. Made once for a picture's memory and
// kept while that memory is refilled with the next picture: attaching the memory anew would make the
// server map it afresh, and its first draw from it would then fault in every page (8,100 at 4K).
// Main thread; needs `ServerSharing::draws_from_our_pixels`.
class SegmentPixmap {
 public:
  // Null when the server could not attach the memory.
  static std::unique_ptr<SegmentPixmap> make(GdkDisplay* display, const SegmentPicture& picture);
  // Frees the pixmap and detaches the memory.
  ~SegmentPixmap();
  SegmentPixmap(const SegmentPixmap&) = delete;
  SegmentPixmap& operator=(const SegmentPixmap&) = delete;

  unsigned long pixmap() const { return pixmap_; }
  const SegmentPicture& picture() const { return picture_; }
  // The pixmap as a cairo surface (the pixmap's own, which goes with it), to paint from: a target on
  // the same display then has the server copy the pixels, and nothing goes over the connection.
  cairo_surface_t* cairo_source();

 private:
  SegmentPixmap(GdkDisplay* display, const SegmentPicture& picture, std::unique_ptr<AttachedSegment> segment,
                unsigned long pixmap);

  GdkDisplay* display_;
  SegmentPicture picture_;
  std::unique_ptr<AttachedSegment> segment_;
  unsigned long pixmap_;
  cairo_surface_t* source_ = nullptr;
};

}  // namespace tovenix::platform::linux
