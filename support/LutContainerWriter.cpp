/*
 * Builds XMP packets that serve as LUT containers for tests. make_hald_png renders a colour
 * mapping into a 16-bit Hald PNG. LutContainerWriter collects attributes and payload items through
 * chained calls, and packet() writes them out as RDF, enciphering LUT items with Blowfish and
 * base64-encoding the result. write() saves that packet to a file.
 */
#include "support/LutContainerWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <stdexcept>

#include "common/image/ImageCodecs.h"
#include "lutfiles/Base64.h"
#include "lutfiles/Blowfish.h"

namespace morvalen::test {

namespace {

// Escapes only &, < and >, which is enough for the element text it is used on; quotes pass through
// unchanged.
std::string escape_xml(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string base64_text(const Bytes& bytes) {
  Bytes text;
  base64::encode(bytes, text, 76);
  return std::string(text.begin(), text.end());
}

}  // namespace

// The bytes of the text, without a terminator.
Bytes fixture_lut_key() {
  const std::string text = "morvalen-fixture-key-0123456789a";
  return Bytes(text.begin(), text.end());
}

Bytes make_hald_png(int points, const LutMapping& mapping) {
  const int level = static_cast<int>(std::lround(std::sqrt(points)));
  // Both checks are needed: 1 is a perfect square but is rejected, and 2 rounds to level 1, whose
  // square is not 2.
  if (points < 2 || level * level != points) throw std::invalid_argument("LUT points must be a perfect square");
  // For 4 points, level 2 gives an 8 × 8 image that holds the 64 lattice entries; for 64 points it
  // gives a 512 × 512 image.
  const int side = level * level * level;
  cv::Mat image(side, side, CV_16UC3);
  const auto stored = [](float v) {
    return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535.0f));
  };
  const float top = static_cast<float>(points - 1);
  for (int y = 0; y < side; ++y) {
    auto* row = image.ptr<cv::Vec3w>(y);
    for (int x = 0; x < side; ++x) {
      // For 4 points, pixel k = 22 (row 2, column 6) has red 22 % 4 = 2, green 5 % 4 = 1 and blue
      // 22 / 16 = 1, so its inputs are 2/3, 1/3 and 1/3.
      const long k = static_cast<long>(y) * side + x;
      const auto [red, green, blue] =
          mapping(static_cast<float>(k % points) / top, static_cast<float>((k / points) % points) / top,
                  static_cast<float>(k / (points * points)) / top);
      // OpenCV keeps colour images in blue, green, red order.
      row[x] = cv::Vec3w(stored(blue), stored(green), stored(red));
    }
  }
  Bytes png;
  if (!image_codecs::encode(".png", image, png)) throw std::runtime_error("the LUT image could not be encoded");
  return png;
}

Bytes make_lut_png(int points) {
  return make_hald_png(points, [](float r, float g, float b) { return std::array<float, 3>{r, g, b}; });
}

LutContainerWriter::LutContainerWriter(Kind kind, Bytes key) : kind_(kind), key_(std::move(key)) {}

LutContainerWriter& LutContainerWriter::attribute(const std::string& name, const std::string& value) {
  attributes_.emplace_back(name, value);
  return *this;
}

LutContainerWriter& LutContainerWriter::payload(const Bytes& lut) {
  items_.push_back({ItemKind::lut, lut, {}});
  return *this;
}

LutContainerWriter& LutContainerWriter::payload_text(const std::string& text) {
  items_.push_back({ItemKind::text, {}, text});
  return *this;
}

LutContainerWriter& LutContainerWriter::payload_gap() {
  items_.push_back({ItemKind::gap, {}, {}});
  return *this;
}

LutContainerWriter& LutContainerWriter::fresh_cipher_per_payload() {
  fresh_cipher_per_payload_ = true;
  return *this;
}

std::string LutContainerWriter::packet() const {
  std::ostringstream xml;
  xml << "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      << " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      << "  <rdf:Description rdf:about=\"\" xmlns:Morvalen=\"http://ns.morvalen.app/lut/1.0/\">\n";

  if (!attributes_.empty()) {
    const char* record = kind_ == Kind::camera ? "Morvalen:clutAttributes.undo" : "Morvalen:mlutAttributes.undo";
    xml << "   <" << record << "><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n";
    for (const auto& [name, value] : attributes_) {
      // Attribute names go in unescaped as element names, so they must be valid XML names; only
      // the values are escaped.
      xml << "    <rdf:" << name << ">" << escape_xml(value) << "</rdf:" << name << ">\n";
    }
    xml << "   </rdf:li></rdf:Seq></" << record << ">\n";
  }

  if (!items_.empty()) {
    // Each payload carries a qualifier: the XMP parser then delivers every item under its own
    // key ("clutList[1]", ...) instead of folding a list of plain texts into one value.
    auto cipher = std::make_unique<Blowfish>(key_);
    xml << "   <Morvalen:mlutClutList.undo><rdf:Seq><rdf:li rdf:parseType=\"Resource\">\n"
        << "    <rdf:clutList><rdf:Seq>\n";
    for (const auto& item : items_) {
      if (item.kind == ItemKind::gap) {
        // A gap writes a record with a note and no value, so it still takes up a list index.
        xml << "     <rdf:li rdf:parseType=\"Resource\"><Morvalen:note>no LUT</Morvalen:note></rdf:li>\n";
        continue;
      }
      // Text items are written as given, only escaped; LUT items become the base64 of their
      // ciphertext.
      std::string text = item.text;
      if (item.kind == ItemKind::lut) {
        // By default one Blowfish object enciphers every LUT item in list order; with the option
        // set, it is rebuilt from the key before each LUT item. Text and gap items never use it.
        if (fresh_cipher_per_payload_) cipher = std::make_unique<Blowfish>(key_);
        Bytes enciphered;
        cipher->encrypt(item.lut, enciphered);
        text = base64_text(enciphered);
      }
      xml << "     <rdf:li rdf:parseType=\"Resource\"><rdf:value>" << escape_xml(text)
          << "</rdf:value><Morvalen:format>png</Morvalen:format></rdf:li>\n";
    }
    xml << "    </rdf:Seq></rdf:clutList>\n"
        << "   </rdf:li></rdf:Seq></Morvalen:mlutClutList.undo>\n";
  }

  xml << "  </rdf:Description>\n"
      << " </rdf:RDF>\n"
      << "</x:xmpmeta>\n"
      << "<?xpacket end=\"w\"?>\n";
  return xml.str();
}

void LutContainerWriter::write(const std::string& path) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << packet();
  // A path that cannot be opened also ends here, because writing to an unopened stream sets its
  // fail bit and the flush check then fails.
  if (!file.flush()) throw std::runtime_error("the container " + path + " could not be written");
}

}  // namespace morvalen::test
