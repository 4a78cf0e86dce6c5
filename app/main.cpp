// app/main.cpp: the program file. It wires each subsystem's start-up and
// shutdown steps into the spine and hands over to it.
#include "app/desktop_wiring.h"
#include "app/script_services.h"
#include "app/main_mode_wiring.h"
#include "app/password_wiring.h"
#include "platform/process.h"
#include "platform/speaker.h"
#include "app/ui_wiring.h"
#include "editor/ide_mode.h"
#include "ui/desktop_loop.h"
#include "ui/ui_hooks.h"
#include "views/fill_in_table.h"
#include "views/field_editor.h"
#include "views/validity.h"
#include "views/form_instances.h"
#include "views/image_helpers.h"
#include "views/form_links.h"
#include "views/form_view.h"
#include "views/image_windows.h"
#include "modes/housekeeping.h"
#include "modes/modes_hooks.h"
#include "modes/modes_state.h"
#include "modes/sort_mode.h"
#include "system/directories.h"
#include "system/fatal_screen.h"
#include "system/handlers.h"
#include "system/hooks.h"
#include "system/memory.h"
#include "system/settings.h"
#include "system/cnf.h"
#include "system/startup.h"
#include "system/system_state.h"
#include "system/video.h"
#include "system/window.h"
#include "system/window_write.h"
#include "storage/block_cache.h"
#include "storage/directories.h"
#include "storage/edit_journal.h"
#include "storage/logical_file.h"
#include "storage/page_cache.h"
#include "storage/share/directory_locks.h"
#include "storage/share/keyed_add_locks.h"
#include "storage/share/net_file.h"
#include "storage/share/open_table_locks.h"
#include "storage/share/share_state.h"
#include "storage/storage_hooks.h"
#include "storage/storage_state.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_sort.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "compiler/build_compile.h"
#include "compiler/build_report.h"
#include "compiler/compiler_state.h"
#include "editor/editor_session.h"
#include "tools/directory_change.h"
#include "tools/tools_state.h"
#include "compiler/compile.h"
#include "vm/calls.h"
#include "vm/expr_opcodes.h"
#include "vm/input_loop.h"
#include "vm/program_loader.h"
#include "vm/storage_value_text.h"
#include "vm/swap_file.h"
#include "vm/value_fetch.h"
#include "vm/vm_reset.h"
#include "vm/vm_state.h"
#include "views/image_desktop.h"
#include "views/images.h"
#include "views/view_startup.h"
#include "views/wait_levels.h"

namespace {

constexpr unsigned kPreloadOffset = 116;     // parameter block byte offset: preload the program's code
constexpr unsigned kBuildStampOffset = 212;  // parameter block byte offset: the build stamp programs must carry
constexpr int kProgramFileError = 16;        // start-up error: the program file is damaged

// The editor sits above storage, so storage reaches the editor's session slots
// (for the clean-up at exit) through hooks filled here.
void wire_editor_sessions() {
  storage::EditorSessionHooks& e = storage::storage_state().editor;
  e.count = editor::editor_session_slot_count;
  e.session = [](int slot, storage::EditorSessionFiles* out) {
    const editor::EditorSession* s = editor::editor_session_slot(slot);
    if (!s) return false;
    *out = {s->window, s->source_handle, s->text_file, s->reverse_file};
    return true;
  };
  e.clear = [](int slot) {
    if (editor::EditorSession* s = editor::editor_session_slot(slot)) editor::editor_session_clear(*s);
  };
  e.allocate = editor::editor_sessions_allocate;
}

// With a SYSTEM directory and a network type the run joins the network
// control file and claims its private and working directories; a claim that
// is refused ends the start-up (another run owns the private directory, or
// the working directory is locked against us).
void join_network(const sys::DirectoryRecords& dirs) {
  const int net_type = static_cast<int>(sys::param_word(204));
  storage::share::share_configure(net_type, dirs.system_dir, dirs.user_name, storage::open_table_capacity());
  if (dirs.system_dir.empty() || net_type == 0) return;
  if (storage::share::netfile_join() < 0) sys::startup_fatal(3);
  storage::share::install_open_table_locks();
  if (storage::share::lock_private_directory(dirs.private_dir) != 0) {
    storage::forget_private_directory();
    sys::startup_fatal(17);
  }
  if (storage::share::claim_working_directory(dirs.working_dir) != 0) sys::startup_fatal(3);
  // A directory change later hands the claim over: each claim gives back the
  // directory it replaces, so there is nothing left to release.
  tools::DirectoryLockOps& locks = tools::tools_state().lock_ops;
  locks.claim_directory = [](std::string_view dir, tools::DirectoryRole role) {
    return role == tools::DirectoryRole::Working ? storage::share::claim_working_directory(dir)
                                                 : storage::share::lock_private_directory(dir);
  };
  locks.release_directory = [](std::string_view, tools::DirectoryRole) { return 0; };
}

// Start-up step 7's first part: the working and private directories, then the
// logical-file table and the storage set-up. The directory records keep what
// storage made of them (a private directory of the run's own, full paths).
void init_storage() {
  sys::DirectoryRecords& dirs = sys::system_state().startup.dirs;
  if (int err = storage::set_up_directories(dirs.working_dir, dirs.private_dir)) sys::startup_fatal(err);
  // Shared or not, another run in the same private directory would delete
  // this run's work files at its exit: the directory is this run's alone.
  if (int err = storage::hold_private_directory()) sys::startup_fatal(err);
  dirs.working_dir = storage::storage_state().dirs.working_dir;
  dirs.private_dir = storage::storage_state().dirs.private_dir;
  storage::logical_files_init(0);
  storage::StorageSetup setup;
  setup.integrated = sys::param_word(0) == 1;
  storage::storage_setup(setup);
  storage::open_tables_init(0);
  storage::table_memo_install_hooks();
  vm::install_storage_value_text();
  join_network(dirs);
  storage::share::install_keyed_add_locks();
  app::wire_password_prompt();
  // The private directory is this run's now: a killed Edit is put back,
  // and what a killed sort or rewrite left goes.
  (void)storage::edit_journal_recover_all();
  (void)storage::remove_killed_sort_files();
  (void)storage::remove_killed_rewrite_files();
  (void)modes::remove_killed_sort_leftovers();
}

// The program's file names it after the first argument that is neither a
// switch nor a switch's value; null when there is none.
const char* first_plain_argument() {
  for (int i = 1; i < platform::saved_argc(); ++i) {
    const char* a = platform::saved_arg(i);
    const int kind = sys::is_known_switch(a);
    if (kind == 2) ++i;  // its value is the next argument
    if (kind != 0) continue;
    if (a[0] != '-') return a;
  }
  return nullptr;
}

// Start-up step 11: outside the development environment the compiled
// program is loaded and its main procedure made current; the statement
// half then runs it as the desktop's input source.
void start_compiled_program(int) {
  const uint32_t mode = sys::param_word(0);
  if (mode == vm::kProgramIde) return;
  // A bound program's image is in the file being run, which only the kernel
  // names reliably; argv[0] still names the .DLM beside it.
  const char* arg0 = platform::saved_arg(0);
  const std::string exe = mode == vm::kProgramBound ? platform::own_executable_path() : std::string(arg0 ? arg0 : "");
  const std::string name = vm::program_file_name(mode, exe, mode == vm::kProgramBound ? nullptr
                                                                                      : first_plain_argument());
  const bool bound = mode == vm::kProgramBound;
  const platform::Status s = vm::program_load(name, bound, sys::param_word(kBuildStampOffset),
                                               sys::param_word(kPreloadOffset) != 0);
  if (s.code == platform::Code::NotFound) sys::fatal_open_error(name);
  if (!s.ok()) sys::startup_fatal(kProgramFileError);
  if (vm::program_start() != 0) sys::startup_fatal(kProgramFileError);
  sys::system_state().startup.run_mode = vm::kRunStatementsMode;
}

// Step 12: a program started in step 11 runs until it wants the user's
// input, ends or hands the desktop a request; the desktop takes over from
// there, the request its first event. The desktop never returns in the
// product.
void desktop_main_loop() {
  // The wiring test's probe: with start-up done, every hook is either filled
  // or on the pending list; the run names any other and ends there.
  if (platform::env_value("DUVHOOKCHECK")) {
    const std::string faults = sys::hook_check_faults(
        {sys::system_hook_list(), storage::storage_hook_list(), ui::ui_hook_list(), modes::modes_hook_list(),
         views::field_editor_hook_list(), views::wait_hook_list(), views::validity_hook_list(), views::form_hook_list(),
         views::image_window_hook_list(), views::form_view_hook_list(), views::form_link_hook_list(),
         editor::editor_hook_list(), views::image_service_hook_list(), views::fill_in_hook_list(),
         tools::tools_hook_list()});
    platform::console_write(faults);
    sys::shutdown(false, false, faults.empty() ? sys::kExitNormal : sys::kExitFailure);
  }
  if (sys::system_state().startup.run_mode == vm::kRunStatementsMode) {
    // The program's statements write to the desktop's canvas and prompt in
    // it: the desktop's windows stand before the first statement runs. Its
    // desktop is not the development environment's: with no window up the
    // mode is Main.
    sys::window_startup_windows();
    (void)ui::sync_mode_to_top_window();
    app::run_program_statements();
  }
  ui::run_desktop();
}

// EXECUTE and PLAY compile through the compiler, which sits above the
// machine; their compile errors are shown and nothing of the text runs.
size_t compiled_or_shown(const platform::Status& s, size_t length) {
  if (s.ok()) return length;
  for (const compiler::Diagnostic& d : compiler::compiler_state().compile.diagnostics) compiler::show_diagnostic(d);
  return 0;
}
size_t compile_text(std::string_view source, uint8_t* code, size_t room) {
  size_t length = 0;
  const platform::Status s = compiler::compile_string(source, {code, room}, &length);
  return compiled_or_shown(s, length);
}
size_t compile_file(std::string_view path, uint8_t* code, size_t room) {
  size_t length = 0;
  const platform::Status s = compiler::compile_script_file(path, {code, room}, &length);
  return compiled_or_shown(s, length);
}
const vm::CompileOps kCompileOps = {compile_text, compile_file};

}  // namespace

int main(int argc, char** argv) {
  sys::StartupHooks& h = sys::startup_hooks();
  h.close_open_tables = modes::kaHouseKeeping;
  modes::modes_state().close_ops.close_all_tables = storage::close_all_open_tables;
  h.allocate_view_arrays = views::init_view_arrays;
  h.init_compiler_tables = views::init_compiler_and_pictures;
  views::views_install_kernel_hooks();
  app::wire_ui_services();
  app::wire_desktop();
  compiler::compiler_state().build.compile_source = compiler::compile_source_with_statements;
  sys::system_state().windows.hooks.set_retval_logical = [](bool v) { (void)vm::set_retval_logical(v); };
  h.install_critical_handlers = [] {
    sys::install_critical_error_handler();
    sys::handlers_read_developer_switches();
  };
  h.load_screen_driver = [] {
    if (int err = sys::display_driver_load()) sys::startup_fatal(err);
    (void)sys::video_open_backend();
  };
  h.init_window_system = [] {
    sys::install_system_handlers();
    if (platform::Status s = sys::window_tables_init(static_cast<int>(sys::param_word(28))); !s.ok())
    {
      (void)sys::fatal_error(s.what);
      sys::shutdown(true, false, sys::kExitFailure);
    }
  };
  h.init_window_globals = [] {
    sys::window_draw_init();
    ui::desktop_input_startup();
  };
  h.desktop_main_loop = desktop_main_loop;
  h.start_compiled_program = start_compiled_program;
  h.restore_screen = sys::video_restore_screen;
  h.init_interpreter = [] {
    vm::vm_setup(vm::vm_config_from_params());
    vm::vm_startup();
    vm::calls_set_compile_ops(&kCompileOps);
    // The interpreter reads from the source the start-up chose (the user's
    // input; a compiled program switches to its statements in step 11).
    vm::set_run_mode(sys::system_state().startup.run_mode);
  };
  h.init_code_heap = [] { vm::vm_code_heap_setup(sys::param_word(sys::kParamCodeHeapBytes)); };
  h.create_swap_file = [] {
    if (vm::create_swap_file(sys::system_state().startup.dirs.private_dir, sys::program_name()) != 0) {
      sys::cnf_set_pending_detail(vm::vm_state().swap.name);
      sys::startup_fatal(18);
    }
    return 0;
  };
  h.delete_swap_file = vm::delete_swap_file;
  h.init_block_cache = [] {
    sys::block_cache_setup();
    storage::block_cache_setup(0);
  };
  wire_editor_sessions();
  h.init_directories = init_storage;
  h.save_exception_handlers = sys::save_exception_handlers;
  h.init_collation = [] {
    storage::StorageSetup setup;
    storage::storage_sort_settings(&setup);
    storage::storage_collation_setup(setup);
  };
  h.reset_line_draw = sys::reset_line_state;
  sys::system_state().memory.ops.build_page_cache = [](const sys::PageCachePlan&, uint32_t bytes) {
    storage::page_cache_setup(bytes);
  };
  h.delete_work_files = storage::delete_temporary_files;
  h.release_locks = [] { (void)storage::share::net_release_all(); };
  h.flush_and_close_files = storage::close_all_files;
  h.delete_temp_tables = [] {
    storage::clean_private_directory();
    storage::let_go_private_directory();  // last: until then no other run may clean it
  };
  sys::DirectoryChangeOps& d = sys::directory_change_ops();
  d.change_working_directory = tools::change_working_directory;
  d.change_private_directory = tools::change_private_directory;
  d.holds_network_session = [] { return storage::share::share_state().net_session >= 0; };
  sys::program_main(argc, argv);
}
