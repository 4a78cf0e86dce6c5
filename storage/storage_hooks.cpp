// storage/storage_hooks.cpp: the table engine's hook list
// (storage/storage_hooks.h). The write watch and the full-disk shell are no
// hooks: they are set only while their work runs, or stand in for tests.
#include "storage/storage_hooks.h"

#include "storage/storage_state.h"

namespace storage {

// Gathers the hooks that the storage state keeps in its separate records into one flat list, built
// anew on each call. It only reads the state: whatever is installed or still null at that moment
// is what the entries are made from. A hook's group label need not match its field's name, as
// "index_images" stands for s.indexes.images.
sys::HookList storage_hook_list() {
  // References into the one static record, not copies. After storage_reset_for_tests they would
  // still name the same object, but with its members back at their defaults.
  const StorageState& s = storage_state();
  const TableHooks& t = s.tables.hooks;
  const KeyedAddHooks& k = s.tables.keyed_add;
  const PasswordHooks& p = s.passwords;
  const IndexImageHooks& i = s.indexes.images;
  const UndoHooks& u = s.undo.hooks;
  const MemoCipherHooks& c = s.memo_cipher;
  const EditorSessionHooks& e = s.editor;
  // Written out by hand: a member added to one of these records stays out of the list until it
  // gets its own entry here.
  return {
      DUV_HOOK("tables", t, memo_open),              DUV_HOOK("tables", t, memo_close),
      DUV_HOOK("tables", t, open_lock),              DUV_HOOK("tables", t, open_unlock),
      DUV_HOOK("tables", t, release_slot),          DUV_HOOK("tables", t, in_edit_mode),
      DUV_HOOK("keyed_add", k, locked_by_other),     DUV_HOOK("keyed_add", k, shift_locks),
      DUV_HOOK("keyed_add", k, free_memo_values),    DUV_HOOK("keyed_add", k, append_copy_blobs),
      DUV_HOOK("passwords", p, ask),                 DUV_HOOK("passwords", p, notice),
      DUV_HOOK("passwords", p, fill_in),
      DUV_HOOK("index_images", i, drop_index_link),  DUV_HOOK("index_images", i, index_in_use),
      DUV_HOOK("value_text", s.value_text, value_to_text),
      DUV_HOOK("undo", u, blob_free_record_values),  DUV_HOOK("undo", u, blob_restore_record),
      DUV_HOOK("undo", u, blob_swap_record),         DUV_HOOK("undo", u, cascade_master_key),
      DUV_HOOK("undo", u, image_state),              DUV_HOOK("undo", u, update_secondary),
      DUV_HOOK("memo_cipher", c, encipher),          DUV_HOOK("memo_cipher", c, decipher),
      DUV_HOOK("memo_cipher", c, table_key),         DUV_HOOK("memo_cipher", c, find_open_table),
      DUV_HOOK("editor_sessions", e, count),         DUV_HOOK("editor_sessions", e, session),
      DUV_HOOK("editor_sessions", e, close_window),  DUV_HOOK("editor_sessions", e, clear),
      DUV_HOOK("editor_sessions", e, allocate),
  };
}

}  // namespace storage
