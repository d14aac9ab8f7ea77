#pragma once

#include <string>
#include <string_view>

namespace morvalen {

// Text from outside the program, a file's bytes or a library's words about a file, as a message
// takes it in, so that a file cannot send its own sequences to the terminal that shows the
// message. Printable ASCII and well-formed UTF-8 characters that are no control characters stay as
// they are. Every other byte is shown as "\x" and two lowercase hexadecimal digits: the C0
// controls (tab and line feed too: a message is one line), DEL, each byte of a C1 control
// (U+0080 to U+009F, "\xc2\x9b" for U+009B), and each byte that begins no well-formed character
// (stray continuation bytes, overlong forms, surrogates, code points past U+10FFFF, sequences cut
// short). A backslash is shown as "\\", so that a "\x1b" in a message always stands for the byte.
std::string escaped_text(std::string_view text);

}  // namespace morvalen
