// tools/empty_table.cpp: the Empty command and empty_table (tools/empty_table.h).
#include "tools/empty_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/memo_file.h"
#include "platform/files.h"
#include "storage/secondary_index.h"
#include "storage/secondary_index_registry.h"
#include "storage/share/change_notice.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "ui/ui_levels.h"
#include "tools/object_names.h"
#include "tools/operation.h"
#include "tools/shared_write.h"
#include "tools/tool_services.h"
#include "views/image_desktop.h"

namespace tools {

namespace {

using storage::hdr_u16;
using storage::hdr_put_u16;

constexpr int kRightsMode = 3;
constexpr uint8_t kRightsAll = 15;
constexpr int kLockByOpenTable = 4;
constexpr uint32_t kArea = storage::kHeaderUnit;

// The header values an emptied file starts from; the .PX's root is 1.
void reset_header(uint8_t* h, bool index) {
  storage::hdr_put_u32(h, storage::kHdrRecords, 0);
  for (int at : {storage::kHdrBlocksUsed, storage::kHdrBlocksInFile, storage::kHdrFirstBlock, storage::kHdrLastBlock,
                 storage::kHdrBlocksCopy, storage::kHdrFreeList})
    hdr_put_u16(h, at, 0);
  hdr_put_u16(h, storage::kHdrRootBlock, index ? 1 : 0);
  h[storage::kHdrLevels] = 0;
}

// The .DB's header area: its header size rounded up to 2,048 bytes, never
// less than the place of its first block. The .PX's: its stored size.
uint32_t data_area(const std::vector<uint8_t>& h) {
  uint32_t n = hdr_u16(h.data(), storage::kHdrContentsLength);
  if (n == 0) n = kArea;
  n = (n + kArea - 1) / kArea * kArea;
  return std::max<uint32_t>({n, kArea, hdr_u16(h.data(), storage::kHdrHeaderSize)});
}
uint32_t index_area(const std::vector<uint8_t>& h) {
  return std::max<uint32_t>(kArea, hdr_u16(h.data(), storage::kHdrHeaderSize));
}

// The file's first n bytes through its logical file.
bool read_area(int16_t lf, uint32_t n, std::vector<uint8_t>* out) {
  out->assign(n, 0);
  const int32_t size = storage::file_size(lf);
  const uint32_t have = size < 0 ? 0 : std::min<uint32_t>(n, uint32_t(size));
  if (storage::file_seek(lf, 0, 0) != 0) return false;
  return have == 0 || storage::file_read(lf, out->data(), have) == int32_t(have);
}

// The emptied file: its header area, with the open copy's fixed bytes
// (values reset) laid over the start.
std::vector<uint8_t> emptied(std::vector<uint8_t> area, std::vector<uint8_t>* copy, bool index) {
  reset_header(copy->data(), index);
  const int fixed = (*copy)[storage::kHdrVersion] == 9 && !index ? storage::kHeaderFixedLong : storage::kHeaderFixedShort;
  std::copy(copy->begin(), copy->begin() + std::min<size_t>(size_t(fixed), copy->size()), area.begin());
  return area;
}

// A logical file of the table opened again by its name after its file was
// replaced, as the open does; -1 when it cannot be.
int16_t reopen(const std::string& name, bool shared) {
  storage::FileOpenRequest rq;
  if (!storage::file_request(name, 0x0202, 0x0180, 0x40, &rq)) return -1;
  const int16_t lf = storage::file_open(rq);
  if (lf >= 0 && shared) storage::file_set_uncached(lf);
  return lf;
}

std::string memo_name(const std::string& db) { return db.substr(0, db.rfind('.')) + ".MB"; }

std::string with_db(std::string_view name) {
  std::string p(name);
  const std::string_view ext = platform::path_extension(p);
  if (!ext.empty()) p.resize(p.size() - ext.size() - 1);
  return p + ".db";
}

// Every index file of the table is open with it: an index the open could
// not load would keep its entries past the emptying and still look current.
bool indexes_all_loaded(int16_t t) {
  const std::string& name = storage::open_table_entry(t)->name;
  std::vector<platform::DosFound> found;
  if (platform::dos_find(name.substr(0, name.size() - 2) + "X??", 0, &found) != 0) found.clear();
  const auto files = std::count_if(found.begin(), found.end(), [](const platform::DosFound& f) {
    return platform::path_extension(f.name).size() == 3;
  });
  return files == storage::index_descriptor_count(t);
}

}  // namespace

int empty_table(std::string_view table_name) {
  (void)show_message_parts({"Emptying ", table_name, " table"});
  int16_t t = -1;
  if (storage::open_table_default(with_db(table_name), &t) != storage::kOpenOk) {
    views::view_internal_error(kInternalEmptyOpen);
    return -1;
  }
  (void)refresh_if_changed(t, 0, 0);
  storage::OpenTableEntry* e = storage::open_table_entry(t);
  auto give_up = [&](int internal) {
    if (internal) views::view_internal_error(internal);
    (void)storage::release_table(t);
    return -1;
  };
  if (!indexes_all_loaded(t)) return give_up(kInternalEmptyOpen);
  // What the files hold is what the open table wrote: its blocks go first.
  if (storage::flush_open_table(t) != 0) return give_up(kInternalEmptyRead);
  const bool shared = storage::share::shared_table_slot(t) >= 0;
  std::vector<uint8_t> db_area;
  if (!read_area(e->logical_file, data_area(e->header), &db_area)) return give_up(kInternalEmptyRead);
  std::vector<uint8_t> db_header = e->header, px_header, px_area;
  storage::OpenTableEntry* px = e->primary_index >= 0 ? storage::open_table_entry(e->primary_index) : nullptr;
  if (px) {
    px_header = px->header;
    if (!read_area(px->logical_file, index_area(px_header), &px_area)) return give_up(kInternalEmptyIndexRead);
  }
  const bool memo = e->memo_file >= 0 || platform::path_exists(memo_name(e->name));

  std::vector<storage::StagedFile> staged;
  platform::Status s = storage::table_stage_file(e->name, emptied(db_area, &db_header, false), &staged);
  if (s.ok() && px) s = storage::table_stage_file(px->name, emptied(px_area, &px_header, true), &staged);
  if (s.ok() && memo) s = storage::table_stage_file(memo_name(e->name), storage::memo_fresh_header(), &staged);
  if (!s.ok()) {
    storage::table_discard_staged(staged);
    return give_up(kInternalEmptyRead);
  }

  // The table lets go of its files, the emptied ones take their places and
  // are opened in their stead.
  if (memo && e->memo_file >= 0) (void)storage::blob_file_close(t);
  storage::cache_discard_table(t);
  (void)storage::file_close(e->logical_file);
  e->logical_file = -1;
  if (px) {
    storage::cache_discard_table(e->primary_index);
    (void)storage::file_close(px->logical_file);
    px->logical_file = -1;
  }
  s = storage::table_place_staged(staged);
  if (!s.ok()) storage::table_discard_staged(staged);
  e->logical_file = reopen(e->name, shared);
  if (px) px->logical_file = reopen(px->name, shared);
  if (e->logical_file < 0 || (px && px->logical_file < 0)) return give_up(kInternalEmptyIndexOpen);
  if (s.ok()) {
    e->header.assign(db_header.begin(), db_header.end());
    if (px) px->header.assign(px_header.begin(), px_header.end());
  }
  storage::share::reset_table_cursor(t);
  if (px) storage::share::reset_table_cursor(e->primary_index);
  if (!s.ok()) return give_up(kInternalEmptyRead);
  // The indexes follow the emptied table before anything else can fail:
  // their stamps still match its kept change counter.
  if (storage::empty_secondary_indexes(t) != 0) return -1;
  if (memo && storage::blob_file_open(t, storage::table_is_enciphered(t) == 1) != 0) return give_up(0);
  (void)storage::release_table(t);
  ui::reset_ui_levels();
  show_table_result(t);
  return 0;
}

void confirm_empty(std::string_view table_name) {
  const std::string text = load_text_by_number(kTextEmptyConfirm);
  if (text.empty()) views::view_internal_error(kInternalEmptyConfirmText);
  int choice = 0;
  const int r = op_ask_choice(kMenuEmptyConfirm, text + " " + std::string(table_name), &choice);
  op_step_answer(r);
  if (r != kAnswerEntered) return;
  if (choice == kChoiceEmptyCancel) {
    // The name prompt comes again with the name typed before.
    op().op_step = 0;
    op().op_failed = 1;
    op().resume_text = op().op_name_buffers[0];
    op_step_reset();
    return;
  }
  ui::reset_ui_levels();
  (void)empty_table(table_name);
  ++op().op_step;
}

int empty_command() {
  OperationState& s = op();
  op_begin();
  s.op_step = 0;
  std::string name;
  for (;;) {
    switch (op_check_abandon(s.op_step)) {
      case 0: {
        op_step_reset();
        if (op_ask_object_name(kPromptEmptyTable, &name, kObjectTable) != kAnswerEntered || s.op_step != 1) break;
        const std::string& db = name;  // the checks put ".db" on it
        int16_t t = -1;
        if (op_check_writable_open(db) != 0) break;
        if (op_open_table_with_rights(db, kRightsMode, kRightsAll, &t) != 0) break;
        if (op_lock_table(db, kLockFull, kLockByOpenTable) != 0) break;
        (void)op_check_writable(db);
        break;
      }
      case 1:
        op_step_reset();
        confirm_empty(name);
        break;
      case 2:
        op_finish();
        op_end_to_image();
        return 0;
      case kStepBackedOut:
        op_end();
        return 0;
      default:
        op_end_to_image();
        return s.op_result;
    }
  }
}

}  // namespace tools
