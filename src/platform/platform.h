#pragma once
// The operating-system services the program runs on. `main` fills it with the Linux backends; tests
// fill it with the in-memory desktop of platform/fake.

#include <functional>
#include <memory>

#include "platform/accessibility.h"
#include "platform/audio_capture.h"
#include "platform/clipboard.h"
#include "platform/display.h"
#include "platform/folders.h"
#include "platform/global_hotkeys.h"
#include "platform/input.h"
#include "platform/locale.h"
#include "platform/login_item.h"
#include "platform/process_launcher.h"
#include "platform/update_transport.h"
#include "platform/main_loop.h"
#include "platform/ocr_engine.h"
#include "platform/pointer_motion.h"
#include "platform/save_dialog.h"
#include "platform/screen_stream.h"
#include "platform/single_instance.h"
#include "platform/tray.h"
#include "platform/webview_shell.h"
#include "platform/window_backdrop.h"
#include "platform/window_list.h"

namespace tovenix::platform {

struct Platform {
  std::unique_ptr<MainLoop> main_loop;
  std::unique_ptr<Folders> folders;
  std::unique_ptr<Locale> locale;
  std::unique_ptr<SingleInstance> single_instance;
  std::unique_ptr<Display> display;
  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<GlobalHotkeys> hotkeys;
  std::unique_ptr<Tray> tray;
  std::unique_ptr<WebviewShell> shell;
  // The frozen picture beneath the shell's windows: made after the shell and, declared after it, gone
  // before it.
  std::unique_ptr<WindowBackdrop> backdrop;
  std::unique_ptr<WindowList> windows;
  std::unique_ptr<Accessibility> accessibility;
  std::unique_ptr<Input> input;
  std::unique_ptr<PointerMotion> pointer_motion;
  std::unique_ptr<SaveDialog> save_dialog;
  std::unique_ptr<ScreenStreams> screen_streams;
  // The login entry, the update host's HTTPS transport and the installer launcher: made up front,
  // they need no desktop.
  std::unique_ptr<LoginItem> login_item;
  std::unique_ptr<UpdateTransport> update_transport;
  std::unique_ptr<ProcessLauncher> launcher;
  std::unique_ptr<OcrService> ocr;
  // System sound and the microphone for recordings; the sound server is reached per stream.
  std::unique_ptr<AudioCapture> audio_capture;

  // Opens the desktop-bound services above (display to screen streams) when they are not
  // made up front. Start-up calls it once the launch knows it is the first instance, so a second launch
  // never connects to the display or starts a web context.
  std::function<void(Platform&)> connect_desktop;

  // Hands memory that large pieces of work (a capture's frames and pictures) have freed back to the
  // system, so the program shrinks again after them. None: nothing to do.
  std::function<void()> release_free_memory;
};

}  // namespace tovenix::platform
