#include "platform/linux/linux_platform.h"

#include <cstdlib>

#include "platform/linux/atspi_accessibility.h"
#include "platform/linux/env_locale.h"
#include "platform/linux/ewmh_window_list.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_save_dialog.h"
#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/indicator_tray.h"
#include "platform/linux/unix_single_instance.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/x11_input.h"
#include "platform/linux/xdg_folders.h"
#include "platform/linux/autostart_login_item.h"
#include "platform/linux/curl_update_transport.h"
#include "platform/linux/spawn_launcher.h"

namespace tovenix::platform::linux {
namespace {

// The web process paints our pages with Skia on the processor rather than through OpenGL: they are a
// few controls and canvases, which the processor paints quickly, while OpenGL painting keeps caches of
// its own (35-40 MB more for the idle program with Mesa's software rasteriser, the usual case without a
// graphics card). Compositing, which the transparent windows need, stays on. The web process inherits
// the choice from the environment; a value the user set stands.
void choose_page_painting() { setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0); }

}  // namespace

std::unique_ptr<Platform> make_linux_platform() {
  // First, while the process has one thread: the environment is not safe to change beside others.
  choose_page_painting();
  auto platform = std::make_unique<Platform>();
  platform->main_loop = std::make_unique<GlibMainLoop>();
  platform->folders = std::make_unique<XdgFolders>();
  platform->locale = std::make_unique<EnvLocale>();
  platform->single_instance = std::make_unique<UnixSingleInstance>();
  platform->login_item = std::make_unique<AutostartLoginItem>(
      [] { return XdgFolders().roaming_app_data(); }, "tovenix.desktop", "Tovenix");
  platform->update_transport = std::make_unique<CurlUpdateTransport>();
  platform->launcher = std::make_unique<SpawnLauncher>();
  // The display first: it installs the X error handler on the main thread before GTK starts.
  platform->connect_desktop = [](Platform& p) {
    p.display = make_display(p);
    p.clipboard = make_clipboard(p);
    p.hotkeys = make_global_hotkeys(p);
    p.tray = make_tray(p);
    p.shell = make_webview_shell(p);
    p.windows = make_window_list(p);
    p.accessibility = make_accessibility(p);
    p.input = make_input(p);
    p.save_dialog = make_save_dialog(p);
  };
  return platform;
}

}  // namespace tovenix::platform::linux
