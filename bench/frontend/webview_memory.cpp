// Memory of the web-view shell: the proportional set size (PSS) of this process and every process it
// started (the web and network processes), with one hidden window and with several shown windows of
// the real page. Needs a display (run under scripts/desktop); prints one line per case.
//
//   webview_memory [windows]   (default: 1 hidden, then 5 shown)

#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

#include "frontend/compiled_config.h"
#include "frontend/shell_commands.h"
#include "platform/linux/linux_platform.h"

namespace {

using namespace tovenix;

// The process's parent, from /proc/<pid>/stat.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return 0;
  char state = 0;
  int parent = 0;
  std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
  return parent;
}

long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

// This process and its descendants.
long tree_pss_mib() {
  std::set<pid_t> tree{getpid()};
  for (bool grew = true; grew;) {
    grew = false;
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid > 0 && !tree.count(pid) && tree.count(parent_of(pid))) grew = tree.insert(pid).second || grew;
    }
    if (proc) closedir(proc);
  }
  long total = 0;
  for (pid_t pid : tree) total += pss_kib(pid);
  return total / 1024;
}

void settle(platform::Platform& platform, std::chrono::milliseconds span) {
  (void)platform.main_loop->post_after(span, [&platform] { platform.main_loop->quit(0); });
  platform.main_loop->run();
}

}  // namespace

int main(int argc, char** argv) {
  const int shown = argc > 1 ? std::atoi(argv[1]) : 5;
  auto platform = platform::linux::make_linux_platform();
  platform->connect_desktop(*platform);
  if (!platform->shell) {
    std::puts("webview_memory: no display; skipped");
    return 0;
  }
  const frontend::AppContext context = frontend::build_app_context();
  auto answer_null = [](platform::CommandCall, platform::Responder respond) {
    respond(platform::CommandReply::json("null"));
  };
  if (!platform->shell->start(
          frontend::make_shell_setup(context, *platform->folders, *platform->shell, answer_null, [] {}))) {
    return 1;
  }
  platform::WindowOptions hidden{.label = "capture", .width = 800, .height = 600, .visible = false};
  (void)platform->shell->create_window(hidden);
  settle(*platform, std::chrono::seconds(6));
  std::printf("one hidden window: %ld MiB PSS\n", tree_pss_mib());

  for (int i = 1; i < shown; ++i) {
    platform::WindowOptions pin{.label = "pin-" + std::to_string(i), .width = 320, .height = 240};
    (void)platform->shell->create_window(pin);
  }
  (void)platform->shell->show("capture");
  settle(*platform, std::chrono::seconds(6));
  std::printf("%d shown windows: %ld MiB PSS\n", shown, tree_pss_mib());
  std::fflush(stdout);
  std::_Exit(0);
}
