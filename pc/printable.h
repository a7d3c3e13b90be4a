// Outside bytes made safe to show: file names in error lines on the terminal
// and in the window's title.
#pragma once

#include <string>
#include <string_view>

namespace pc {

// The bytes as valid UTF-8 with nothing a terminal would act on: well-formed
// characters stay as they are, while control characters (C0, DEL, C1) and
// bytes that are not UTF-8 become \xNN. A name with an escape sequence in it
// then cannot recolour or retitle the user's terminal, and a name in another
// encoding still shows which file it is.
std::string Printable(std::string_view bytes);

}  // namespace pc
