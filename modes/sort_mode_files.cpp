// modes/sort_mode_files.cpp: the sorted table's creation (with the source's
// rights and cipher), the whole-file helpers and what a killed Sort leaves
// (modes/sort_mode.h). While a new target is unfinished the private
// directory's note "srtnew.nam" names it: its path on the first line, then,
// once it is made, its file identity in decimal (platform::file_identity), so
// that the next start removes that file and never another table made under
// its name since.
#include <cstdlib>
#include <string>
#include <vector>

#include "modes/sort_mode.h"
#include "modes/sort_mode_internal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "storage/directories.h"
#include "storage/password_aux.h"
#include "storage/private_note.h"
#include "storage/storage_state.h"
#include "storage/table_cipher_rewrite.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"

namespace modes {

namespace {

constexpr uint32_t kCopyPiece = 4096;
constexpr int kPermission = 0644;
constexpr const char* kTargetNote = "srtnew.nam";

bool has_memo(const storage::OpenTableEntry& e) {
  for (const storage::FieldDescriptor& f : e.fields)
    if (f.type == uint8_t(storage::FieldTypeCode::Memo) || f.type == uint8_t(storage::FieldTypeCode::Blob)) return true;
  return false;
}

// Opens the new table while it has no .MB yet and gives it an empty one.
int open_and_add_memo_file(std::string_view path, int16_t* t) {
  storage::TableHooks& hooks = storage::storage_state().tables.hooks;
  const auto memo_open = hooks.memo_open;
  hooks.memo_open = nullptr;
  const int r = storage::open_table_default(path, t);
  hooks.memo_open = memo_open;
  if (r != storage::kOpenOk) return -1;
  const int made = storage::blob_file_create(*t, path);
  (void)storage::release_table(*t);
  return made == 0 ? 0 : -1;
}

void note_target(std::string_view path, uint64_t identity) {
  std::vector<std::string> lines{std::string(path)};
  if (identity != 0) lines.push_back(std::to_string(identity));
  (void)storage::private_note_write(kTargetNote, lines);
}

// A target made before its note had its identity: removed only while it holds no record.
bool holds_no_record(const std::string& path) {
  uint8_t h[storage::kHdrRecords + 4] = {};
  const int fd = platform::dos_open(path, platform::kOpenBinary, platform::kShareDenyNone, 0);
  if (fd < 0) return false;
  const bool read = platform::dos_read(fd, h, sizeof h) == int32_t(sizeof h);
  (void)platform::dos_close(fd);
  const uint8_t* n = h + storage::kHdrRecords;
  return read && (n[0] | n[1] | n[2] | n[3]) == 0;
}

}  // namespace

void sorted_target_done() { storage::private_note_remove(kTargetNote); }

int remove_killed_sort_leftovers() {
  int removed = 0;
  const std::string questions = sort_questions_path();
  removed += storage::delete_table_family_files(questions);
  // The form file of the questions, should the table have gone before it.
  const std::string form = questions.substr(0, questions.size() - std::string_view(".DB").size()) + ".F";
  if (platform::path_exists(form) && platform::dos_delete(form) == 0) ++removed;
  std::vector<std::string> lines;
  if (storage::private_note_read(kTargetNote, &lines) && !lines.empty() && storage::file_exists(lines[0])) {
    const uint64_t identity = lines.size() > 1 ? std::strtoull(lines[1].c_str(), nullptr, 10) : 0;
    if (identity != 0 ? platform::file_identity(lines[0]) == identity : holds_no_record(lines[0]))
      removed += storage::delete_table_family_files(lines[0]);
  }
  sorted_target_done();
  return removed;
}

int create_sorted_target(int16_t source, std::string_view path) {
  const storage::OpenTableEntry* e = storage::open_table_entry(source);
  if (!e) return -1;
  note_target(path, 0);
  // The sorted copy is unkeyed: a key would put the records back in key order.
  storage::NewTable spec;
  for (const storage::FieldDescriptor& f : e->fields) spec.fields.push_back({f.type, f.width, f.name});
  if (!storage::table_create(path, spec).ok()) return -1;
  // A protected table's copy is kept under its password, never in the clear.
  uint8_t key[4] = {};
  if (storage::table_is_enciphered(source) == 1 && storage::table_cipher_word(source, key)) {
    std::vector<std::vector<uint8_t>> aux;
    if (e->header.size() > size_t(storage::kHdrAuxPasswords) && e->header[storage::kHdrAuxPasswords] != 0 &&
        !storage::aux_records_read(e->header.data(), e->header.size(), key, &aux).ok())
      return -1;
    if (!storage::rewrite_table_cipher(path, key, aux).ok()) return -1;
  }
  int16_t t = -1;
  if (has_memo(*e) && open_and_add_memo_file(path, &t) != 0) return -1;
  note_target(path, platform::file_identity(path));
  return 0;
}

// The rights bytes follow the source's once the target is open.
void copy_field_rights(int16_t source, int16_t target) {
  const storage::OpenTableEntry* s = storage::open_table_entry(source);
  storage::OpenTableEntry* t = storage::open_table_entry(target);
  if (!s || !t) return;
  for (size_t i = 0; i < s->fields.size() && i < t->fields.size(); ++i) t->fields[i].rights = s->fields[i].rights;
  t->table_rights = s->table_rights;
  t->family_rights = s->family_rights;
}

int copy_file_data(std::string_view from, std::string_view to) {
  const int in = platform::dos_open(from, platform::kOpenBinary, platform::kShareDenyNone, 0);
  if (in < 0) return -1;
  const int out = platform::dos_create(to, kPermission);
  if (out < 0) {
    (void)platform::dos_close(in);
    return -1;
  }
  std::vector<uint8_t> piece(kCopyPiece);
  int result = 0;
  for (;;) {
    const int32_t n = platform::dos_read(in, piece.data(), kCopyPiece);
    if (n < 0) result = -1;
    if (n <= 0) break;
    if (platform::dos_write(out, piece.data(), uint32_t(n)) != n) {
      result = -1;
      break;
    }
  }
  (void)platform::dos_close(in);
  if (platform::dos_close(out) != 0) result = -1;
  return result;
}

int file_pair_open(std::string_view existing, std::string_view created, int* in_fd, int* out_fd) {
  *in_fd = platform::dos_open(existing, platform::kOpenBinary, platform::kShareDenyNone, 0);
  if (*in_fd < 0) return -1;
  *out_fd = platform::dos_create(created, kPermission);
  if (*out_fd < 0) {
    (void)platform::dos_close(*in_fd);
    *in_fd = -1;
    return -1;
  }
  return 0;
}

}  // namespace modes
