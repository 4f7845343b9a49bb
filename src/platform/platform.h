#pragma once
// The operating-system services the program runs on. `main` fills it with the Linux backends; tests
// fill it with the in-memory desktop of platform/fake.

#include <memory>

#include "platform/folders.h"
#include "platform/locale.h"
#include "platform/main_loop.h"
#include "platform/single_instance.h"

namespace tovenix::platform {

struct Platform {
  std::unique_ptr<MainLoop> main_loop;
  std::unique_ptr<Folders> folders;
  std::unique_ptr<Locale> locale;
  std::unique_ptr<SingleInstance> single_instance;
};

}  // namespace tovenix::platform
