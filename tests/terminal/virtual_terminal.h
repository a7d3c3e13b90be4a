// A terminal emulator's screen (libvterm) to feed what the terminal host
// writes and read back what a terminal would show.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

// Wraps a libvterm instance: Feed writes bytes into it, and At and the cursor accessors read back
// what a terminal would show. The instance is freed in the destructor.
class VirtualTerminal {
 public:
  struct Shown {
    char32_t character = 0;
    uint32_t foreground = 0;  // 0xRRGGBB; the defaults are reported as such below
    uint32_t background = 0;
    // True when the cell's background is the terminal's default; background still holds that
    // default converted to RGB.
    bool defaultBackground = false;
  };

  VirtualTerminal(int rows, int columns) : rows_(rows), columns_(columns) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // The callback table is static and shared by every instance, and each screen's user pointer
    // says which object it updates. Only cursor visibility is recorded.
    static VTermScreenCallbacks callbacks{};
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) static_cast<VirtualTerminal*>(user)->cursorVisible_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks, this);
    vterm_screen_reset(screen_, 1);
  }
  ~VirtualTerminal() { vterm_free(vt_); }
  // Copying is deleted because the destructor frees vt_ and the callbacks hold this object's
  // address.
  VirtualTerminal(const VirtualTerminal&) = delete;
  VirtualTerminal& operator=(const VirtualTerminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  Shown At(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
    Shown shown;
    // A cell never written has no character, and it is reported as a space.
    shown.character = cell.chars[0] == 0 ? U' ' : cell.chars[0];
    shown.defaultBackground = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
    shown.foreground = Rgb(cell.fg);
    shown.background = Rgb(cell.bg);
    // Reverse video is undone so that the colours reported are the ones seen.
    if (cell.attrs.reverse) std::swap(shown.foreground, shown.background);
    return shown;
  }
  int CursorRow() const { return Cursor().row; }
  int CursorColumn() const { return Cursor().col; }
  bool CursorVisible() const { return cursorVisible_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }

 private:
  VTermPos Cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos;
  }
  // Indexed and default colours are resolved through the screen's palette, then packed as
  // 0xRRGGBB; for example, red 0xAA, green 0, blue 0 gives 0xAA0000.
  uint32_t Rgb(VTermColor colour) const {
    vterm_screen_convert_color_to_rgb(screen_, &colour);
    return (uint32_t{colour.rgb.red} << 16) | (uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
  }

  int rows_, columns_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  // Stays true until the terminal reports the cursor hidden.
  bool cursorVisible_ = true;
};

}  // namespace testsupport
