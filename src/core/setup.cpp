#include "core/setup.h"

#include "core/ops_log.h"
#include "core/ops_sanitizer.h"
#include "core/startup.h"

namespace tovenix::core {
namespace {

std::string_view flag(bool on) { return on ? "true" : "false"; }

void record_startup_values(App& app, const frontend::AppContext& context) {
  app.main_thread_id.set(std::this_thread::get_id());
  set_shared_app(app);
  start_activation_listener(app);
  app.app_version_text.set(std::string(context.config.version));
}

void load_settings(App& app, const frontend::AppContext& context) {
  Prefs loaded = load_prefs(settings_path(*app.platform.folders, context.config));
  if (loaded.load_problem) {
    write_ops_event("prefs-trouble", R"("problem":)" + quote_json_string(*loaded.load_problem));
  }
  write_ops_event("prefs", R"("prefs":)" + quote_json_string(summarize_prefs(loaded)));
  app.data.prefs.set(std::move(loaded));
}

}  // namespace

std::optional<std::filesystem::path> settings_path(const platform::Folders& folders,
                                                   const frontend::CompiledConfig& config) {
  auto roaming = folders.roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / config.identifier / "settings.conf";
}

std::string summarize_prefs(const Prefs& prefs) {
  std::string out = "version=" + std::to_string(kPrefsVersion);
  auto add = [&out](std::string_view key, std::string_view value) {
    out.append(" ").append(key).append("=").append(value);
  };
  add("launchAtLogin", flag(prefs.launch_at_login));
  add("copyAs", to_text(prefs.copy_as));
  add("textLayout", to_text(prefs.text_layout));
  add("punctuation", to_text(prefs.punctuation));
  add("autoCheckUpdates", flag(prefs.auto_check_updates));
  add("tourSeen", flag(prefs.tour_seen));
  add("language", prefs.language ? to_text(*prefs.language) : "auto");
  return out;
}

Status setup_app(App& app, const frontend::AppContext& context) {
  record_startup_values(app, context);
  load_settings(app, context);
  return {};
}

}  // namespace tovenix::core
