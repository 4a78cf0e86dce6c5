// storage/locate_index.cpp: choosing an index for a locate; descriptors are
// described in storage/secondary_index_state.h.
#include "storage/locate_index.h"

#include "storage/key_compare.h"
#include "storage/record.h"
#include "storage/secondary_index_registry.h"
#include "storage/storage_state.h"
#include "storage/table_open.h"

namespace storage {
namespace {

// Chooses an index for a list of field numbers by three separate rules: index_match_grade scores
// runs within the list, choose_locate_index prefers the active index, and choose_search_index
// decides between a scan, the primary index and a secondary one. All three pass over descriptors
// that are not current or have no fields. The record-range functions ask the form's hooks on every
// call and keep nothing here, so their answers follow the detail the form reports at that moment.
int grade_score(const IndexDescriptor& d, const uint8_t* numbers, int count) {
  int last = -1;
  for (int i = 0; i < count; ++i)
    if (numbers[i] == d.fields[0]) last = i;
  if (last < 0) return 0;
  int score = 1;
  // For the list 3, 5, 3, 7 and index fields 3, 7, last is 2, the 7 matches and the score is 2;
  // counted from the first 3 it would stay 1.
  for (int i = last + 1, k = 1; i < count && k < d.field_count && numbers[i] == d.fields[k]; ++i, ++k) ++score;
  return score;
}

// Stops at the first index field numbered above count: with count 3, index fields 2, 1, 5, 3 score
// 2, as the 3 behind the 5 no longer helps.
int leading_within(const IndexDescriptor& d, int count) {
  int score = 0;
  while (score < d.field_count && d.fields[score] <= count) ++score;
  return score;
}

}  // namespace

int index_match_grade(int16_t t, const uint8_t* numbers, int count, int* position, int* grade) {
  int best = -1, best_score = -1;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (!d->current || d->field_count == 0) continue;
    const int score = grade_score(*d, numbers, count);
    // best_score starts at -1, so an index scoring 0 can still be chosen, with grade
    // kGradeNoFields.
    if (score > best_score || (score == best_score && d->maintained)) {
      best = n;
      best_score = score;
    }
  }
  if (best < 0) return -1;
  *position = best;
  *grade = best_score == 0 ? kGradeNoFields : best_score == count ? kGradeAllFields : kGradeSomeFields;
  return 0;
}

void choose_locate_index(int16_t t, int count, int* position, int16_t* x, int16_t* y) {
  *position = -1;
  *x = *y = -1;
  const OpenTableEntry* e = open_table_entry(t);
  if (e == nullptr) return;
  int best_score = -1;
  for (int n = 0; const IndexDescriptor* d = index_descriptor_at(t, n); ++n) {
    if (!d->current || d->field_count == 0) continue;
    // An active index whose first field is above count still competes below, but with score 0.
    const bool active = d->x_table == e->active_index && d->fields[0] <= count;
    const int score = leading_within(*d, count);
    if (active || score > best_score) {
      *position = n;
      *x = d->x_table;
      *y = d->y_table;
      best_score = score;
      if (active) return;
    }
  }
}

namespace {

const SearchFormHooks& form() { return storage_state().indexes.form; }

// An unset hook counts as no linked detail.
bool linked_detail(int16_t* table, int32_t* first, int32_t* count) {
  return form().linked_detail && form().linked_detail(table, first, count);
}

}  // namespace

int table_is_linked_detail(int16_t t) {
  int16_t table = -1;
  int32_t first = 0, count = 0;
  return linked_detail(&table, &first, &count) && table == t ? 1 : 0;
}

void table_record_range(int16_t t, int32_t* first, int32_t* last) {
  int16_t table = -1;
  int32_t count = 0;
  if (linked_detail(&table, first, &count)) {
    *last = *first + count - 1;
    return;
  }
  *first = 1;
  *last = open_table_entry(t) ? static_cast<int32_t>(table_record_count(t)) : 0;
}

int outside_detail_range(int32_t record) {
  int16_t table = -1;
  int32_t first = 0, count = 0;
  if (!linked_detail(&table, &first, &count)) return 0;
  // With first 5 and count 3, records 5 to 7 are inside; with count 0 every record is outside.
  return record < first || record > first + count - 1 ? 1 : 0;
}

int choose_search_index(int16_t t, const uint8_t* numbers, int count) {
  const OpenTableEntry* e = open_table_entry(t);
  if (e == nullptr || count <= 0) return kSearchScan;
  // The detail's visible records and an Edit's pending undo are the form's:
  // an index knows neither.
  if (table_is_linked_detail(t) || (form().has_undo_entries && form().has_undo_entries(t))) return kSearchScan;
  const size_t n = static_cast<size_t>(count);
  if (e->primary_index >= 0 && byte_list_contains(1, numbers, n)) return kSearchPrimary;
  bool any = false;
  for (int i = 0; const IndexDescriptor* d = index_descriptor_at(t, i); ++i) {
    if (!d->current || d->field_count == 0) continue;
    const bool serves = byte_list_contains(d->fields[0], numbers, n);
    // The active index settles the answer even when an earlier index was found to serve, so any
    // counts only once the whole walk has not met it.
    if (d->x_table == e->active_index) return serves ? kSearchSecondary : kSearchScan;
    any = any || serves;
  }
  return any ? kSearchSecondary : kSearchScan;
}

}  // namespace storage
