// system/cnf_internal.h: what the resource file's reader files share among
// themselves (system/cnf_reader.cpp, cnf_tables.cpp, cnf_texts.cpp). Layout:
// system/cnf_format.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/status.h"
#include "system/cnf.h"
#include "system/cnf_format.h"

namespace sys {

CnfTables& cnf_state();

// The header checks, in their order; file_size bounds total_size.
platform::Status cnf_check_header(const uint8_t* header, uint64_t file_size);

// Where entry n of bank 0 lies, checked to be a counted slot inside the file.
platform::Status cnf_locate_entry(int n, uint32_t* offset, uint32_t* size);
// Entry n of bank 0 read whole, after checking that its slot is counted and
// that it lies inside the file.
platform::Status cnf_read_entry(int n, std::vector<uint8_t>* out);

// A text table with its own count (entries 8, 30, 31), checked whole.
platform::Status cnf_decode_counted_texts(int entry, const std::vector<uint8_t>& e, std::vector<std::string>* texts);

// The failure of a text table, with a text naming the table.
platform::Status cnf_text_fault(int entry, CnfTextFault fault);

// Message n of entry 29 read from the file, without the pending detail.
platform::Status cnf_message_text_raw(int n, std::string* out);

// Start-up message n read from the file, without the pending detail.
platform::Status cnf_startup_text_raw(int n, std::string* out);

}  // namespace sys
