// tests/app/wiring_test.cpp: the product's wiring, as the built program runs
// it up to its desktop: every hook of every subsystem's state is filled or
// on the pending list, and no pending hook is filled already, in a
// single-user run and in a shared one (where the table locks are wired).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editor/ide_mode.h"
#include "modes/modes_hooks.h"
#include "storage/storage_hooks.h"
#include "system/hooks.h"
#include "tests/app/run_support.h"
#include "tools/tools_state.h"
#include "ui/ui_hooks.h"
#include "views/fill_in_table.h"
#include "views/field_editor.h"
#include "views/validity.h"
#include "views/form_instances.h"
#include "views/image_helpers.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_windows.h"
#include "views/wait_levels.h"

namespace {

namespace fs = std::filesystem;

TEST(Wiring, EveryHookIsFilledOrPending) {
  struct Case {
    const char* what;
    bool shared;
  };
  for (const Case& c : {Case{"single user", false}, Case{"shared directories", true}}) {
    SCOPED_TRACE(c.what);
    test_support::TempDir tmp;
    fs::create_directory(tmp.path() / "private");
    fs::create_directory(tmp.path() / "system");
    fs::copy_file(DUV_CNF_PATH, tmp.path() / "DUVUVAV.CNF");
    test_support::RunRequest spec;
    spec.program = DUV_PROGRAM_PATH;
    spec.argv = {DUV_PROGRAM_PATH};
    spec.cwd = tmp.path().string();
    spec.env = {"DUVUVAVPRIVATE=private", "DUVSCREEN=headless", "DUVKEYS=011B", "HOME=" + tmp.path().string(),
                "DUVHOOKCHECK=1"};
    if (c.shared) {
      spec.env.push_back("DUVUVAVSYSTEM=" + (tmp.path() / "system").string());
      spec.env.push_back("DUVUVAVNETCODE=1");
    }
    test_support::RunResult r = test_support::run_program(spec);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exit_code, 0);
  }
}

// A pending row for a hook no list or registration holds would excuse
// nothing and hide a misspelt name; each row names the subsystem that is to
// fill it.
TEST(Wiring, EveryPendingHookIsAHookOfAListAndNamesItsFiller) {
  const sys::HookList lists[] = {sys::system_hook_list(), storage::storage_hook_list(), ui::ui_hook_list(),
                                 modes::modes_hook_list(), views::field_editor_hook_list(),
                                 views::wait_hook_list(), views::validity_hook_list(), views::form_hook_list(),
                                 views::image_window_hook_list(), views::form_view_hook_list(),
                                 views::form_link_hook_list(), editor::editor_hook_list(),
                                 views::image_service_hook_list(), views::fill_in_hook_list()};
  (void)tools::tools_state();  // its hooks register when it is made
  for (const sys::PendingHook& p : sys::pending_hooks()) {
    SCOPED_TRACE(p.name);
    EXPECT_NE(std::string(p.filled_by).find(": "), std::string::npos) << "\"subsystem: what\"";
    int listed = 0;
    for (const sys::HookList& list : lists)
      for (const sys::HookSlot& h : list) listed += h.name == p.name ? 1 : 0;
    bool registered = false;
    // By text: a sanitizer build keeps equal literals apart.
    for (const sys::HookBase* h = sys::HookBase::first(); h; h = h->next())
      registered |= std::string_view(h->name()) == p.name;
    EXPECT_LE(listed, 1);
    EXPECT_TRUE(listed == 1 || registered);
  }
}

}  // namespace
