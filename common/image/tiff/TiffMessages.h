#pragma once

#include <span>
#include <string_view>

// What each warning and error libtiff can give while it reads says about the image: libtiff's
// handlers are handed the format string of every message, by which it is classed here.
namespace morvalen::image_codecs::tiff {

enum class MessageClass {
  // libtiff repaired what the file gives from the file's own data, or noted something that leaves
  // the pixels as the file has them.
  harmless,
  // Data missing or contradictory: pixels made up, or not read at all.
  damage,
  // A form libtiff has no decoder or conversion for.
  not_read,
  // An allocation that the machine refused.
  out_of_memory,
  // An allocation above the limit the reader opened libtiff with.
  beyond_limit,
  // Another library's or routine's words passed on (libjpeg's, zlib's, liblzma's, zstd's,
  // JBIG-KIT's, the RGBA interface's): classed by those words.
  passed_on,
  // A tag libtiff could not take and left out, reading the image as one without it: harmless for
  // a tag the pixels do not depend on, damage for one that says how they are decoded or placed
  // (without its Predictor, a differenced strip would render as its differences).
  tag_left_out,
};

struct LibtiffMessage {
  std::string_view format;
  MessageClass kind;
};

// Every format string that libtiff 4.5's reading path hands its warning and error handlers, each
// classed once, in the order of their bytes.
std::span<const LibtiffMessage> libtiff_messages();

// The class of libtiff's message of `format`, worded `words` once filled in: by the table, and
// where the format passes on another library's words, by those (damage unless they tell of
// memory the machine refused, of a form the RGBA interface cannot convert, or of libjpeg's skip of
// bytes between two markers), and where it names a tag left out, by that tag: damage for a tag
// that libtiff's decoders or its RGBA interface read, harmless for any other. A format the table
// does not hold is damage.
MessageClass class_of(std::string_view format, std::string_view words);

// Whether libtiff 4.5, once it has reported the message of `format` worded `words`, goes on with
// state that the failed allocation the message tells of left broken, and crashes on it: the
// array of field definitions it failed to grow, which it leaves null with the count it had
// (codecs that difference samples ignore the failure, and the directory is read on through that
// array); the list of custom tag values it failed to grow, whose count it has already raised; and
// libjpeg's failure to allocate while libtiff's JPEG codec makes its decompressor, which libtiff
// ignores and reads a header with. The reader leaves libtiff's call there and then.
bool leaves_libtiff_unusable(std::string_view format, std::string_view words);

}  // namespace morvalen::image_codecs::tiff
