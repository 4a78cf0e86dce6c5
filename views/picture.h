// views/picture.h: PICTUREs, the patterns that shape what is typed into a
// field or a prompt: compiled once into a node tree, printed back to text, and
// followed by the one matcher as the user types.
//
// Picture characters: '#' a digit, '?' a letter, '&' a letter made upper case,
// '@' any character, '!' any character with a lower-case letter made upper
// case, ';' the next character for itself, '*' a repetition (an optional count,
// then one item: a group, an optional part or one literal character), '[ ]' an
// optional part, '{ }' a group, ',' alternatives; any other character stands
// for itself, a letter matching either case. The whole picture is a group, so
// "Yes,No" is two alternatives.
//
// Compiled picture (a caller's buffer; kept in memory only, never stored: the
// .VAL file keeps the picture's text):
//   offset        size       field
//   0             2          node count (i16, little-endian)
//   2             2          root node number (i16; 0 without nodes)
//   4             5 x count  nodes in number order:
//                              +0 kind (PictureNodeKind)
//                              +1 parent node number, 255 for the root
//                              +2 i16: first child (kinds 1, 2, 3, 6), the
//                                 literal's pool offset (4), the count (5,
//                                 -1 for "any number")
//                              +4 next sibling, 255 for none
//   4 + 5 x count pool size  the literal texts, NUL-ended, ';' escapes kept
//                            (under 256 bytes in all)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace views {

constexpr int kPictureNodeLimit = 250;
constexpr size_t kPicturePoolLimit = 256;     // the pool stays below this
constexpr size_t kPictureTextLimit = 255;     // typed text and picture text
constexpr uint8_t kPictureNone = 255;         // no parent, no sibling
constexpr int kMsgPictureSyntax = 206;        // a picture that does not compile
constexpr int kPictureBufferTooSmall = -6;
constexpr size_t kAcceptPictureBufferSize = 3000;

enum PictureNodeKind : uint8_t {
  kPicGroup = 1,        // '{...}', also the implicit outer group
  kPicOptional = 2,     // '[...]'
  kPicRepeat = 3,       // '*': first child the count node, then the item
  kPicLiteral = 4,      // a run of picture characters
  kPicCount = 5,        // the repetition's count
  kPicAlternative = 6,  // one comma-separated part of a group
};

struct PictureNode {
  uint8_t kind = kPictureNone;
  uint8_t parent = kPictureNone;
  int16_t value = -1;
  uint8_t next = kPictureNone;
};

// Results of typing one character.
enum PictureResult : int {
  kPicRefused = 0,
  kPicAccepted = 1,
  kPicComplete = 2,          // accepted, and the picture can end here
  kPicWholeFailed = 207,     // the text checked whole at Enter does not match
  kPicAlreadyComplete = 208, // nothing more can be typed
};

// Special matching modes, chosen from the match kind (a field type code) and
// the standard picture in use.
enum class PictureMode : uint8_t { Plain, Date, Number, Integer };

// The one matcher's state; part of ViewsState. The matcher matches the text
// from its start at every key (the text is at most 255 characters and every
// match is bounded), so no per-node progress is kept.
struct PictureMatcher {
  const uint8_t* compiled = nullptr;  // the picture in use; null: none
  int kind = 0;                        // the match kind given at the start
  PictureMode mode = PictureMode::Plain;
  bool auto_complete = false;
  bool matching_on = false;            // the field editor's switch: save and restore act only then
  std::string text;                    // the text typed so far, at most 255 characters
  size_t matched = 0;                  // how much of text the last match covered (before auto-fill)
  int date_style = 0;                  // 0 m/d/y, 1 d-Mon-y, 2 d.m.y, 3 y.m.d
  int date_style_once = -1;            // set by the caller for the next value; taken at the start
};

// The matcher's state saved around a nested prompt.
struct PictureMatchState {
  const uint8_t* compiled = nullptr;
  int kind = 0;
  std::string text;
  bool auto_complete = false;
};

// 0 with the compiled length; 206 for a syntax error (also too many nodes, a
// full pool, a text over 255 characters); -6 when the buffer is too small.
int picture_compile(std::string_view text, uint8_t* buffer, size_t size, size_t* length);
// The picture as text, without the implicit outer braces; "{}" when empty.
std::string picture_print(const uint8_t* compiled);
// For a typed-value prompt: compiled into its 3,000-byte buffer; 206 on a syntax error.
int picture_compile_for_accept(std::string_view text, uint8_t (&buffer)[kAcceptPictureBufferSize], size_t* length);

// Makes a picture the current one (null ends matching) and resets the matcher.
void picture_begin_match(const uint8_t* compiled, int kind, bool auto_complete);
// The date style the caller's next value is edited in; taken by the next start.
void picture_set_date_style_once(int style);
int picture_match_char(int c);
// The field editor's entry: Del (127) clears; otherwise one character, and
// the matched and auto-filled text is written back into text.
int picture_edit_key(std::string* text, int c);
// Matches a whole text, filling what can be filled at its end; 1 with the
// completed text written back, 0 when it does not match. An empty text
// always passes (a blank value), as Enter on an empty text does.
int picture_check_text(std::string* text);
void picture_match_reset();
void picture_save_state(PictureMatchState* state);
void picture_restore_state(const PictureMatchState& state);
void picture_set_text(std::string_view text);
void picture_clear_text();

}  // namespace views
