#pragma once

#include <exiv2/xmp_exiv2.hpp>
#include <string>

namespace morvalen::xmp {

// Decodes an XMP packet into `data` with Exiv2's XMP parser and, when that succeeds, shuts the
// XMP library down again at once. Returns the parser's result (0 on success); the parser's
// exceptions pass through. The library's own messages go to the program's log, never to standard
// error.
//
// The library keeps process-wide state that each decode sets up and each shutdown tears down,
// so every decode and shutdown in the process runs under one lock: a shutdown never runs while
// another thread is decoding, and two decodes never overlap.
int decode_packet(const std::string& text, Exiv2::XmpData& data);

}  // namespace morvalen::xmp
