// app/demo_tables.cpp: the demo directory's sample tables (app/demo_tables.h).
#include "app/demo_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/little_endian.h"
#include "platform/platform_state.h"
#include "storage/block_cache.h"
#include "storage/logical_file.h"
#include "storage/memo_file.h"
#include "storage/primary_index.h"
#include "storage/secondary_index.h"
#include "storage/stored_value.h"
#include "storage/storage_state.h"
#include "storage/table_create.h"
#include "storage/table_header.h"
#include "storage/table_index_create.h"
#include "storage/table_memo.h"
#include "storage/table_open.h"
#include "views/form_file.h"
#include "views/form_file_standard.h"
#include "views/val_file.h"

namespace app {

namespace {

namespace fs = std::filesystem;
using storage::FieldTypeCode;

constexpr uint8_t kAlpha = uint8_t(FieldTypeCode::Alpha);
constexpr uint8_t kShort = uint8_t(FieldTypeCode::Short);
constexpr uint8_t kCurrency = uint8_t(FieldTypeCode::Currency);
constexpr uint8_t kMemo = uint8_t(FieldTypeCode::Memo);
constexpr int kMemoRefBytes = 10;  // a memo field's reference after its inline part

// The last number of each spec counts the key fields, taken from the front: 1 here, 2 for ORDERS,
// 0 for the unkeyed NOTES. The put routines address these fields by position from 0, so a field
// moved here must be moved in the fill routines too.
const storage::NewTable kCustomerSpec{{{kAlpha, 4, "Cust No"}, {kAlpha, 25, "Name"}, {kAlpha, 15, "City"}}, 1};
// Cust No keeps CUSTOMER's type and width, since the form link and the lookup check pair the two
// fields. A customer has several orders, so the key needs Order No as well.
const storage::NewTable kOrderSpec{
    {{kAlpha, 4, "Cust No"}, {kShort, 2, "Order No"}, {kAlpha, 20, "Item"}, {kShort, 2, "Qty"},
     {kCurrency, 8, "Price"}},
    2};
const storage::NewTable kNoteSpec{{{kAlpha, 30, "Subject"}, {kMemo, 40, "Text"}}, 0};
const storage::NewTable kStockSpec{
    {{kAlpha, 5, "Item No"}, {kAlpha, 24, "Description"}, {kAlpha, 4, "Bin"}, {kShort, 2, "On Hand"},
     {kCurrency, 8, "Unit Price"}},
    1};
// Where ORDERS' form lies on CUSTOMER's page: below the customer's fields.
constexpr uint16_t kDetailRowOrigin = 6;

// Sized by adding up the field widths of the open table. The zero fill matters: put_alpha writes
// no padding of its own, so the rest of a short text is what this left there.
std::vector<uint8_t> blank_record(int16_t t) {
  size_t n = 0;
  for (const storage::FieldDescriptor& f : storage::open_table_entry(t)->fields) n += f.width;
  return std::vector<uint8_t>(n, 0);
}

// Here i counts from 0. Neither t nor i is checked, so the table must be open and the field must
// exist.
const storage::FieldDescriptor& field(int16_t t, int i) { return storage::open_table_entry(t)->fields[size_t(i)]; }

// Copies no terminator and cuts a text at the field's width without an error: "C101" fills the 4
// bytes of Cust No exactly.
void put_alpha(int16_t t, std::vector<uint8_t>& r, int i, const char* text) {
  const storage::FieldDescriptor& f = field(t, i);
  std::memcpy(r.data() + f.offset, text, std::min<size_t>(std::strlen(text), f.width));
}

// The value is narrowed to 16 bits first, so it must lie within -32768 to 32767.
void put_short(int16_t t, std::vector<uint8_t>& r, int i, int v) {
  storage::store_short(int16_t(v), r.data() + field(t, i).offset);
}

void put_currency(int16_t t, std::vector<uint8_t>& r, int i, double v) {
  storage::store_double(v, r.data() + field(t, i).offset);
}

// A memo value as the editing layers store it: inline when it fits, else in
// the .MB with its leading bytes kept in the record.
std::string put_memo(int16_t t, std::vector<uint8_t>& r, int i, const std::string& v) {
  const storage::FieldDescriptor& f = field(t, i);
  // The reference takes the last 10 bytes of the field, so the width must be at least 10. A width
  // of 40 leaves 30 bytes for text.
  const size_t inline_bytes = f.width - kMemoRefBytes;
  // The leading bytes go into the record for a long value as well as a short one.
  std::memcpy(r.data() + f.offset, v.data(), std::min(v.size(), inline_bytes));
  // This starting reference holds only the length, and it is what an inline value keeps. The 13
  // bytes of "Mon-Fri 9-17." fit in 30, so the memo file is not touched.
  storage::BlobRef ref{0, uint32_t(v.size()), 0};
  if (v.size() > inline_bytes) {
    storage::MemoFile* m = storage::table_memo_file_or_open(t);
    if (!m) return "the memo file cannot be opened";
    // The whole value is stored, including the bytes already copied inline, and ref is passed in
    // to be filled with its place.
    const platform::Status s =
        storage::memo_store(m, reinterpret_cast<const uint8_t*>(v.data()), uint32_t(v.size()), &ref);
    if (!s.ok()) return s.what;
  }
  // Written in both cases, straight after the inline part, so that the length is recorded even
  // when nothing went to the memo file.
  storage::blob_ref_encode(ref, r.data() + f.offset + inline_bytes);
  return "";
}

// Creates the table, opens it and writes rows records one at a time. fill(t, r, i) puts row i into
// the blank record r and returns "" or what failed. The first error ends the loop, and the table's
// name is put before it only at the end, so fill need not name the table.
template <typename Fill>
std::string write_table(const fs::path& dir, const char* name, const storage::NewTable& spec, size_t rows, Fill fill) {
  const std::string db = (dir / name).string();
  if (platform::Status s = storage::table_create(db, spec); !s.ok()) return std::string(name) + ": " + s.what;
  int16_t t = -1;
  if (storage::open_table_default(db, &t) != storage::kOpenOk) return std::string(name) + ": cannot be opened";
  std::string err;
  for (size_t i = 0; i < rows && err.empty(); ++i) {
    std::vector<uint8_t> r = blank_record(t);
    err = fill(t, r, i);
    if (err.empty() && storage::keyed_write_record(t, r.data()) < 0) err = "a record cannot be written";
  }
  // The table is released after a failed row too. A failure to close is reported only when there
  // is no earlier error to hide.
  if (storage::release_table(t) != 0 && err.empty()) err = "cannot be closed";
  return err.empty() ? "" : std::string(name) + ": " + err;
}

// The positions in kDemoTableNames must match the spec and rows given beside them. Each table is
// begun only if those before it succeeded.
std::string write_all(const fs::path& dir) {
  std::string err = write_table(dir, kDemoTableNames[0], kCustomerSpec, demo_customers().size(),
                                [](int16_t t, std::vector<uint8_t>& r, size_t i) {
                                  const DemoCustomer& c = demo_customers()[i];
                                  put_alpha(t, r, 0, c.number);
                                  put_alpha(t, r, 1, c.name);
                                  put_alpha(t, r, 2, c.city);
                                  return std::string();
                                });
  if (err.empty())
    err = write_table(dir, kDemoTableNames[1], kNoteSpec, demo_notes().size(),
                      [](int16_t t, std::vector<uint8_t>& r, size_t i) {
                        put_alpha(t, r, 0, demo_notes()[i].subject);
                        // The one fill here that can fail; its text comes out of write_table as,
                        // say, "NOTES.DB: the memo file cannot be opened".
                        return put_memo(t, r, 1, demo_notes()[i].text);
                      });
  if (err.empty())
    err = write_table(dir, kDemoTableNames[2], kOrderSpec, demo_orders().size(),
                      [](int16_t t, std::vector<uint8_t>& r, size_t i) {
                        const DemoOrder& o = demo_orders()[i];
                        put_alpha(t, r, 0, o.customer);
                        put_short(t, r, 1, o.order);
                        put_alpha(t, r, 2, o.item);
                        put_short(t, r, 3, o.quantity);
                        put_currency(t, r, 4, o.price);
                        return std::string();
                      });
  return err;
}

bool write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
  const int h = platform::dos_create(path.string(), 0);
  if (h < 0) return false;
  const bool whole = platform::dos_write(h, bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size());
  // The close comes first in the test so that the handle is given back even after a short write.
  return platform::dos_close(h) == 0 && whole;
}

// Runs fn on the table opened, then closes it; what fn or the opening says.
template <typename Fn>
std::string with_table(const fs::path& db, Fn fn) {
  int16_t t = -1;
  if (storage::open_table_default(db.string(), &t) != storage::kOpenOk) return db.filename().string() + ": cannot be opened";
  // The table number is good only during fn, since the table is released right after. An error
  // from fn wins over one from closing.
  std::string err = fn(t);
  if (storage::release_table(t) != 0 && err.empty()) err = db.filename().string() + ": cannot be closed";
  return err;
}

// The standard form of a table with, when detail is given, that table's
// form as its linked detail below the fields on the first page, linked on
// the first field of both.
std::string write_form(const fs::path& dir, const char* table, const char* title, const char* detail) {
  return with_table(dir / (std::string(table) + ".DB"), [&](int16_t t) -> std::string {
    std::vector<uint8_t> b = views::plain_pages_form(t, title);
    views::FormFileContents c;
    // The parser answers with a text, and an empty one means success. The parse is needed for more
    // than a check: it gives the text offsets at which the detail record goes in.
    if (b.empty() || *views::form_file_parse(b, int(storage::open_table_entry(t)->fields.size()), &c))
      return std::string(table) + ": no form";
    if (detail) {
      // The record starts as zeros, so the name copied without a terminator still ends in zero
      // bytes where its space is longer.
      std::vector<uint8_t> r(views::kDetailLinkMap + 3, 0);
      std::copy(std::begin(views::kFormDetailMark), std::end(views::kFormDetailMark), r.begin());
      std::copy_n(detail, std::strlen(detail), r.begin() + views::kDetailName);
      platform::le_put_u16(r.data() + views::kDetailRow, kDetailRowOrigin);
      platform::le_put_u16(r.data() + views::kDetailLinked, 1);
      platform::le_put_u16(r.data() + views::kDetailLinkCount, 1);  // master field 1 feeds the detail's field 1
      // The detail record goes in just before the first page's text. Everything behind it moves by
      // r.size(), so the offsets in c no longer fit b from there on.
      b.insert(b.begin() + c.text_offsets[0], r.begin(), r.end());
      // The count must agree with the one record just inserted.
      b[views::kFormDetailCount] = 1;
    }
    return write_file(dir / (std::string(table) + ".F"), b) ? "" : std::string(table) + ".F: cannot be written";
  });
}

// Runs after write_all, because it opens the finished CUSTOMER and ORDERS again. The steps are
// chained on err, so the first failure skips the rest.
std::string write_extras(const fs::path& dir) {
  std::vector<DemoStock> stock = demo_stock();
  std::string err = write_table(dir, kDemoStockTable, kStockSpec, stock.size(),
                                [&](int16_t t, std::vector<uint8_t>& r, size_t i) {
                                  const DemoStock& s = stock[i];
                                  put_alpha(t, r, 0, s.item.c_str());
                                  put_alpha(t, r, 1, s.description.c_str());
                                  put_alpha(t, r, 2, s.bin.c_str());
                                  put_short(t, r, 3, s.on_hand);
                                  put_currency(t, r, 4, s.price);
                                  return std::string();
                                });
  if (err.empty())
    err = with_table(dir / kDemoTableNames[0], [](int16_t t) -> std::string {
      storage::NewIndex ix;
      // Index fields are numbered from 1, so City is 3 here but 2 in put_alpha.
      ix.fields = {3};  // City
      ix.maintained = true;
      ix.case_insensitive = true;
      ix.label = kDemoIndexLabel;
      int16_t x = -1, y = -1;
      return storage::build_secondary_index(t, ix, false, &x, &y) == storage::kBuildDone ? "" : "the index cannot be built";
    });
  if (err.empty())
    err = with_table(dir / kDemoTableNames[2], [&](int16_t t) -> std::string {
      const storage::OpenTableEntry& e = *storage::open_table_entry(t);
      // One width for each field in table order; for ORDERS that is all five, although only one
      // field has a check.
      std::vector<uint8_t> widths;
      for (const storage::FieldDescriptor& f : e.fields) widths.push_back(f.width);
      views::ValRecord check;
      // Numbered from 0, unlike the index's fields above.
      check.field = 0;  // Cust No
      check.picture = kDemoCheckPicture;
      check.has_lookup = true;
      check.lookup_name = "CUSTOMER";  // beside ORDERS, wherever the directory is copied
      std::vector<uint8_t> bytes;
      if (!views::val_encode(e.header[storage::kHdrNewTableMark], widths, {check}, &bytes))
        return "the validity check cannot be encoded";
      return write_file(dir / "ORDERS.VAL", bytes) ? "" : "ORDERS.VAL: cannot be written";
    });
  // After the index: its build may move the stamps the forms carry.
  if (err.empty()) err = write_form(dir, "ORDERS", "Orders", nullptr);
  if (err.empty()) err = write_form(dir, "CUSTOMER", "Customer", "ORDERS");
  return err;
}

std::string write_directory(const std::string& directory, bool with_extras) {
  const fs::path dir(directory);
  // Lies inside the target directory, so the renames below normally stay on one file system.
  const fs::path fresh = dir / ".demo-new";
  std::error_code ec;
  // Clears what an interrupted run left. create_directory returns false for a directory that
  // already exists, so a leftover that cannot be removed stops the run here.
  fs::remove_all(fresh, ec);
  if (!fs::create_directory(fresh, ec)) return "cannot make " + fresh.string();
  // The storage tables and the block cache are set up before the first table is created or opened.
  storage::logical_files_init(20);
  storage::open_tables_init(8);
  storage::block_cache_setup(4096 * 8);
  storage::table_memo_install_hooks();
  std::string err = write_all(fresh);
  if (err.empty() && with_extras) err = write_extras(fresh);
  // Each table's files (.DB, .PX, .MB, its index, form and check files) go
  // into place whole.
  for (const fs::directory_entry& e : fs::directory_iterator(fresh, ec)) {
    // After any error nothing more is moved, so a failure while writing leaves the target's files
    // as they were.
    if (!err.empty()) break;
    // Replaces a file of the same name; files with other names stay in the target.
    fs::rename(e.path(), dir / e.path().filename(), ec);
    if (ec) err = "cannot put " + e.path().filename().string() + " in place";
  }
  // Done on success and on failure. Its own error is ignored, so a leftover directory does not
  // turn a good run into a failed one.
  fs::remove_all(fresh, ec);
  return err;
}

}  // namespace

// write_all and write_extras pick names by position, so the order is fixed: customers, notes,
// orders.
const char* const kDemoTableNames[3] = {"CUSTOMER.DB", "NOTES.DB", "ORDERS.DB"};

const std::vector<DemoCustomer>& demo_customers() {
  static const std::vector<DemoCustomer> rows = {
      {"C101", "Harbour Supplies", "Portsmouth"}, {"C102", "Miller & Daughters", "Leeds"},
      {"C103", "North Star Bakery", "Aberdeen"},  {"C104", "Quayside Books", "Bristol"},
      {"C105", "Willow Garden Centre", "York"},   {"C106", "Brightwater Optics", "Cardiff"},
  };
  return rows;
}

// Order numbers start again at 1 for each customer, and each customer number occurs in
// demo_customers, as the lookup check on Cust No expects.
const std::vector<DemoOrder>& demo_orders() {
  static const std::vector<DemoOrder> rows = {
      {"C101", 1, "Rope, 20 m", 4, 18.50},     {"C101", 2, "Deck brush", 2, 7.25},
      {"C102", 1, "Ledger paper", 10, 3.10},   {"C103", 1, "Flour, 25 kg", 6, 21.00},
      {"C103", 2, "Baking trays", 12, 4.75},   {"C104", 1, "Shelf brackets", 40, 1.20},
      {"C105", 1, "Seed trays", 100, 0.45},    {"C106", 1, "Lens cloths", 50, 0.80},
  };
  return rows;
}

// The lengths are chosen around the inline part: 13 bytes fit in it, the second text passes it,
// and the third runs to 25 + 3000 + 31 = 3056 bytes.
const std::vector<DemoNote>& demo_notes() {
  static const std::vector<DemoNote> rows = {
      {"Opening hours", "Mon-Fri 9-17."},
      {"Delivery rules",
       "Orders placed before noon leave the same day. Heavy goods (over 25 kg) go by carrier and take two to three "
       "working days; the customer is told the carrier's reference when the parcel leaves."},
      {"Year-end stock count",
       std::string("Count every shelf twice. ") + std::string(3000, '.') + " Hand the sheets to the office."},
  };
  return rows;
}

std::vector<DemoStock> demo_stock() {
  static const char* const kMaterials[] = {"Brass", "Steel", "Oak", "Copper", "Nylon", "Canvas", "Cedar", "Zinc",
                                           "Rubber", "Linen"};
  static const char* const kThings[] = {"hinge", "bracket", "hook", "pulley", "shackle", "cleat", "washer", "peg",
                                        "handle", "strap", "clamp", "wedge", "ring", "pin", "spring"};
  std::vector<DemoStock> rows;
  // Each value is worked out from i, so every run gives the same rows. For i = 157: item S0158,
  // bin B-27, "Zinc hinge, size 2", 5809 % 120 = 49 on hand, and 0.25 * (1 + 321) = 80.50 as the
  // price.
  for (int i = 0; i < kDemoStockCount; ++i) {
    char item[8], bin[8];
    // The zero padding makes text order equal number order, which keeps the rows in key order.
    // Five characters fill Item No exactly, so numbers above 9999 would be cut.
    std::snprintf(item, sizeof item, "S%04d", i + 1);
    // Six letters times fifty numbers give 300 bins, one for each row.
    std::snprintf(bin, sizeof bin, "%c-%02d", 'A' + i % 6, 1 + i / 6 % 50);
    // Ten materials times fifteen things give 150 names; the size then goes up by one, so no
    // description repeats.
    rows.push_back({item, std::string(kMaterials[i % 10]) + " " + kThings[i / 10 % 15] + ", size " + std::to_string(1 + i / 150),
                    bin, (i * 37) % 120, 0.25 * double(1 + (i * 53) % 400)});
  }
  return rows;
}

// Leaves out the stock table, index, forms and check; any already in the directory are not
// removed.
std::string write_demo_tables(const std::string& directory) { return write_directory(directory, false); }

std::string write_demo_directory(const std::string& directory) { return write_directory(directory, true); }

}  // namespace app
