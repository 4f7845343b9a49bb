#include "platform/linux/linux_platform.h"

#include "platform/linux/env_locale.h"
#include "platform/linux/glib_main_loop.h"
#include "platform/linux/gtk_clipboard.h"
#include "platform/linux/gtk_webview_shell.h"
#include "platform/linux/indicator_tray.h"
#include "platform/linux/unix_single_instance.h"
#include "platform/linux/x11_display.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/xdg_folders.h"

namespace tovenix::platform::linux {

std::unique_ptr<Platform> make_linux_platform() {
  auto platform = std::make_unique<Platform>();
  platform->main_loop = std::make_unique<GlibMainLoop>();
  platform->folders = std::make_unique<XdgFolders>();
  platform->locale = std::make_unique<EnvLocale>();
  platform->single_instance = std::make_unique<UnixSingleInstance>();
  platform->display = make_display(*platform);
  platform->clipboard = make_clipboard(*platform);
  platform->hotkeys = make_global_hotkeys(*platform);
  platform->tray = make_tray(*platform);
  platform->shell = make_webview_shell(*platform);
  return platform;
}

}  // namespace tovenix::platform::linux
