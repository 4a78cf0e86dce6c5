// compiler/name_index_internal.h: the walk that the built-in names and the
// keywords share: sorted upper-case names behind a first-letter index.
#pragma once
#include <cstddef>
#include <string_view>
#include <vector>

namespace compiler {

// The record of word, or -1. Records carry .name; index holds, for each
// letter from first to last, the first record starting with it or none.
template <class Record, class Entry>
int name_index_find(const std::vector<Record>& records, unsigned first, unsigned last,
                    const std::vector<Entry>& index, Entry none, std::string_view word) {
  if (word.empty()) return -1;
  const unsigned letter = static_cast<unsigned char>(word[0]);
  if (letter < first || letter > last || letter - first >= index.size()) return -1;
  const Entry start = index[letter - first];
  if (start == none) return -1;
  for (size_t i = start; i < records.size(); ++i) {
    const std::string_view name = records[i].name;
    const unsigned c = static_cast<unsigned char>(name[0]);
    if (c > letter) return -1;
    if (c < letter) continue;
    if (word < name) return -1;
    if (word == name) return int(i);
  }
  return -1;
}

// The first-letter index of sorted records (first and last letter out).
template <class Record, class Entry>
std::vector<Entry> name_index_build(const std::vector<Record>& records, Entry none, unsigned* first,
                                    unsigned* last) {
  if (records.empty()) {
    *first = 1;
    *last = 0;
    return {};
  }
  *first = static_cast<unsigned char>(records.front().name[0]);
  *last = static_cast<unsigned char>(records.back().name[0]);
  std::vector<Entry> index(*last - *first + 1, none);
  for (size_t i = records.size(); i-- > 0;)
    index[static_cast<unsigned char>(records[i].name[0]) - *first] = static_cast<Entry>(i);
  return index;
}

}  // namespace compiler
