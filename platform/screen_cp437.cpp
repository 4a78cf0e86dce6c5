// platform/screen_cp437.cpp: the screen's character set (code page 437) drawn
// as Unicode, for the terminal back end and the text dumps. Control codes are
// drawn as the glyphs a text screen showed for them; NUL and 0xFF as blanks.
#include "platform/screen.h"

namespace platform {

namespace {

// Characters 0x00-0x1F and 0x7F-0xFF; 0x20-0x7E are themselves.
constexpr const char* kLow[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};
constexpr const char* kHigh[129] = {
    "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " ",
};

// The printable ASCII range as one NUL-separated pool so each entry is a C string.
struct AsciiPool {
  char text[95 * 2] = {};
  constexpr AsciiPool() {
    for (int i = 0; i < 95; ++i) text[i * 2] = char(0x20 + i);
  }
};
constexpr AsciiPool kAscii{};

}  // namespace

const char* screen_cp437_utf8(uint8_t ch) {
  if (ch < 0x20) return kLow[ch];
  if (ch >= 0x7F) return kHigh[ch - 0x7F];
  return kAscii.text + (ch - 0x20) * 2;
}

}  // namespace platform
