// tests/vm/code_assembler.h: a test-only assembler of compiled ZIR code:
// opcodes, operands in their encodings (literals take the long form when
// their length with the NUL reaches 256), and forward labels whose u16
// distances are filled in when the label is placed.
#pragma once
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vm_test {

class CodeAsm {
 public:
  CodeAsm& op(uint8_t b) { return byte(b); }
  CodeAsm& byte(uint8_t b) {
    code_.push_back(b);
    return *this;
  }
  CodeAsm& u16(uint16_t v) { return raw(&v, 2); }
  CodeAsm& raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    code_.insert(code_.end(), b, b + n);
    return *this;
  }
  // 01h or 02h and the text with its NUL.
  CodeAsm& text(std::string_view s) {
    const size_t n = s.size() + 1;
    if (n < 256) {
      op(0x01).byte(static_cast<uint8_t>(n));
    } else {
      op(0x02).u16(static_cast<uint16_t>(n));
    }
    raw(s.data(), s.size());
    return byte(0);
  }
  CodeAsm& name(std::string_view s) {
    op(0x08).byte(static_cast<uint8_t>(s.size() + 1));
    raw(s.data(), s.size());
    return byte(0);
  }
  CodeAsm& shrt(int16_t v) { return op(0x03).raw(&v, 2); }
  CodeAsm& number(double v) { return op(0x04).raw(&v, 8); }
  CodeAsm& date(int32_t v) { return op(0x05).raw(&v, 4); }
  // An opcode with a u16 distance to the label, counted from the end of the operand.
  CodeAsm& jump(uint8_t b, const std::string& label) {
    op(b);
    pending_[label].push_back(code_.size());
    return u16(0);
  }
  CodeAsm& label(const std::string& l) {
    for (size_t at : pending_[l]) {
      const uint16_t d = static_cast<uint16_t>(code_.size() - (at + 2));
      std::memcpy(code_.data() + at, &d, 2);
    }
    pending_.erase(l);
    return *this;
  }
  size_t size() const { return code_.size(); }
  const std::vector<uint8_t>& bytes() const { return code_; }

 private:
  std::vector<uint8_t> code_;
  std::map<std::string, std::vector<size_t>> pending_;
};

}  // namespace vm_test
