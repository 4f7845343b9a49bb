#include "platform/linux/linux_platform.h"

#include <malloc.h>

#include <cstdlib>
#include <utility>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/env_locale.h"
#include "platform/linux/ewmh_window_list.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_save_dialog.h"
#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/gtk_window_backdrop.h"
#include "platform/linux/indicator_tray.h"
#include "platform/linux/tesseract_ocr.h"
#include "platform/linux/unix_single_instance.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/x11_input.h"
#include "platform/linux/x11_pointer_motion.h"
#include "platform/linux/x11_screen_stream.h"
#include "platform/linux/xdg_folders.h"
#include "platform/linux/autostart_login_item.h"
#include "platform/linux/curl_update_transport.h"
#include "platform/linux/spawn_launcher.h"
#include "platform/linux/pulse_audio_capture.h"

namespace tovenix::platform::linux {
namespace {

// The web process paints our pages with Skia on the processor rather than through OpenGL: they are a
// few controls and canvases, which the processor paints quickly, while OpenGL painting keeps caches of
// its own (35-40 MB more for the idle program with Mesa's software rasteriser, the usual case without a
// graphics card). Compositing, which the transparent windows need, stays on. The web process inherits
// the choice from the environment; a value the user set stands.
void choose_page_painting() { setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0); }

// A capture moves frames of 8 to 33 MB between threads. The C library would raise its threshold for
// giving such blocks their own mapping after the first one is freed, and serve the next ones from its
// heaps, which keep the memory after the frames are gone; with a fixed threshold each frame is
// returned to the system as it is freed.
void keep_large_blocks_mapped() { mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

// What smaller blocks left free inside the heaps of every thread goes back to the system too.
void release_free_heap_memory() { malloc_trim(0); }

}  // namespace

std::unique_ptr<Platform> make_linux_platform() {
  // First, while the process has one thread: the environment is not safe to change beside others.
  choose_page_painting();
  keep_large_blocks_mapped();
  auto platform = std::make_unique<Platform>();
  platform->release_free_memory = release_free_heap_memory;
  platform->main_loop = std::make_unique<GlibMainLoop>();
  platform->folders = std::make_unique<XdgFolders>();
  platform->locale = std::make_unique<EnvLocale>();
  platform->single_instance = std::make_unique<UnixSingleInstance>();
  platform->login_item = std::make_unique<AutostartLoginItem>(
      [] { return XdgFolders().roaming_app_data(); }, "tovenix.desktop", "Tovenix");
  platform->update_transport = std::make_unique<CurlUpdateTransport>();
  platform->launcher = std::make_unique<SpawnLauncher>();
  platform->ocr = make_tesseract_ocr(tessdata_folder());
  platform->audio_capture = make_pulse_audio_capture();
  // The display first: it installs the X error handler on the main thread before GTK starts.
  platform->connect_desktop = [](Platform& p) {
    p.display = make_display(p);
    p.clipboard = make_clipboard(p);
    p.hotkeys = make_global_hotkeys(p);
    p.tray = make_tray(p);
    std::unique_ptr<GtkWebviewShell> shell = make_webview_shell(p);
    p.backdrop = make_window_backdrop(p, shell.get());
    p.shell = std::move(shell);
    p.windows = make_window_list(p);
    p.accessibility = make_accessibility(p);
    p.input = make_input(p);
    p.pointer_motion = make_pointer_motion();
    p.save_dialog = make_save_dialog(p);
    p.screen_streams = make_screen_streams(p);
  };
  return platform;
}

}  // namespace tovenix::platform::linux
