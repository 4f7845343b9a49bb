/*
 * Answers and changes the interface language for pages. Both handlers end in the same reply, built
 * from the current prefs and the system's languages, so a page that sets a language gets back what
 * a fresh read would give. A change is saved first, then put in force, then announced to the
 * windows, the tray and the services that show text.
 */
#include "core/commands/language_commands.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/app.h"
#include "core/event_table.h"
#include "core/ops_fields.h"
#include "core/ops_log.h"
#include "core/prefs.h"
#include "core/tray_menu.h"
#include "core/ui_language.h"

namespace tovenix::core {
namespace {

// {language, choices, chosen}: the language in force, the two choices with their own names, and
// whether the user chose one (rather than following the system).
Result<Reply> language_reply(App& app) {
  if (!app.platform.locale) return fail("the system's languages cannot be read");
  // The lock is a temporary that ends with this statement, so it is not held when the same locked
  // prefs are handed to resolve_ui_language.
  const bool chosen = app.data.core.prefs.lock()->language.has_value();
  const UiLanguage language = resolve_ui_language(app.data.core.prefs, *app.platform.locale);
  nlohmann::ordered_json reply;
  reply["language"] = std::string(to_text(language));
  reply["choices"] = nlohmann::ordered_json::array({{{"id", "en"}, {"label", "English"}},
                                                    {{"id", "zh-CN"}, {"label", "简体中文"}}});
  reply["chosen"] = chosen;
  return Reply::json(reply.dump());
}

Result<Reply> get_language(CommandContext& ctx) { return language_reply(ctx.app); }

Result<Reply> set_language(CommandContext& ctx, const std::string& id) {
  App& app = ctx.app;
  const std::optional<UiLanguage> language = parse_ui_language(id);
  // An unknown id is refused before the prefs are locked or anything is written.
  if (!language) return fail(id + " is not a language option.");
  {
    auto prefs = app.data.core.prefs.lock();
    Prefs updated = *prefs;
    updated.language = language;
    // The edited copy is saved before it replaces the shared prefs, so a failed save keeps the old
    // language in force and records only save_problem.
    if (auto saved = save_prefs(updated.config_path, updated); !saved) {
      prefs->save_problem = saved.error();
      write_ops_event("language", OpsFields().text("action", "set").flag("ok", false).text("error", saved.error()));
      return fail(saved.error());
    }
    updated.save_problem.reset();
    *prefs = std::move(updated);
  }
  // The prefs lock has ended with the block above; language_reply takes it again below. The emit's
  // outcome is ignored because the choice is already saved.
  if (app.platform.shell) {
    (void)app.platform.shell->emit(events::kLanguageChanged, "\"" + std::string(to_text(*language)) + "\"");
  }
  refresh_tray_menu(app);
  app.settings->language_changed();
  app.docs->language_changed();
  write_ops_event("language", OpsFields().text("action", "set").flag("ok", true).text("value", id).text("source", "manual"));
  return language_reply(app);
}

}  // namespace

Status add_language_commands(CommandRegistry& registry) {
  return all_added({registry.add("get_language", &get_language), registry.add("set_language", &set_language)});
}

}  // namespace tovenix::core
