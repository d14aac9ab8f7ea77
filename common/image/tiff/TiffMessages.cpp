/*
 * Sorts each message libtiff reports into a MessageClass, keyed by its printf-style format and not
 * by the text it was written out as, because the format is fixed while the text carries values
 * from the file. The format is found by binary search in a table held in byte order, and a
 * compile-time check proves that order. Most entries give their class outright. Two kinds look
 * into the written-out words instead: a message that passes on other text is classed by phrases
 * found in it, and a message about a tag left out is classed by whether the pixels need that tag.
 * Every table is constant, so the functions keep no state and may be called in any order.
 */
#include "common/image/tiff/TiffMessages.h"

#include <algorithm>
#include <iterator>

namespace morvalen::image_codecs::tiff {

namespace {

using enum MessageClass;

// libtiff 4.5's messages (tests/common/image/tiff/libtiff-4.5-messages.txt lists them, as
// scripts/libtiff-messages.py extracts them from its source), in the order of their bytes. Tags
// that size the image and its blocks libtiff reads strictly, with an error; a tag it cannot take
// otherwise it leaves out with a warning, classed by the tag (strip or tile tables short of
// entries, which it pads with zeros, are refused by the layout; where it sizes strips itself for
// byte counts it finds missing, 0 or wrong, the bytes it then reads are checked against the file
// as every block's are, TiffBlockBytes.h). Codecs warn of data that ends early or runs past
// its block, and carry on with made-up pixels: damage. Messages of writing that share functions
// with reading are classed too.
constexpr LibtiffMessage messages[] = {
    {"\"%s\": Bad mode", damage},
    {"\"Predictor\" value %d not supported", not_read},
    {"%.100s: Can not read TIFF directory", damage},
    {"%lu: Col out of range, max %lu", damage},
    {"%lu: Depth out of range, max %lu", damage},
    {"%lu: Invalid strip byte count, strip %lu", damage},
    {"%lu: Invalid tile byte count, tile %u", damage},
    {"%lu: Row out of range, max %lu", damage},
    {"%lu: Sample out of range, max %lu", damage},
    {"%s", passed_on},
    {"%s %s decoding is not implemented", not_read},
    {"%s at line %u of %s %u (got %u, expected %u)", damage},
    {"%s compression support is not configured", not_read},
    {"%s data at scanline %lu (%lu != %lu)", damage},
    {"%s: Bad LONG8 or IFD8 value %lu for \"%s\" tag %d in ClassicTIFF. Tag won't be written to file", damage},
    {"%s: Bad LONG8 value %lu at %d. array position for \"%s\" tag %d in ClassicTIFF. Tag won't be written to file",
     damage},
    {"%s: Bad SLONG8 value %li at %d. array position for \"%s\" tag %d in ClassicTIFF. Tag won't be written to file",
     damage},
    {"%s: Bad SLONG8 value %li for \"%s\" tag %d in ClassicTIFF. Tag won't be written to file", damage},
    {"%s: Bad field type %d for \"%s\"", damage},
    {"%s: Bad value %f for \"%s\" tag", damage},
    {"%s: Bad value %u for \"%s\" tag", damage},
    {"%s: Can not read TIFF directory count", damage},
    {"%s: Cannot modify tag \"%s\" while writing", damage},
    {"%s: Error fetching directory count", damage},
    {"%s: Error fetching directory link", damage},
    {"%s: Failed to allocate space for list of custom values", out_of_memory},
    {"%s: Ignored %stag \"%s\" (not supported by libtiff)", not_read},
    {"%s: Invalid %stag \"%s\" (not supported by codec)", not_read},
    {"%s: Invalid InkNames value; no NUL at given buffer end location %u, after %u ink", damage},
    {"%s: Memory allocation of %lu bytes is beyond the %lu byte limit defined in open options", beyond_limit},
    {"%s: No space for LogLuv state block", out_of_memory},
    {"%s: Null count for \"%s\" (type %d, writecount %d, passcount %d)", damage},
    {"%s: Out of memory (TIFF structure)", out_of_memory},
    {"%s: Seek error accessing TIFF directory", damage},
    {"%s: Sorry, cannot nest SubIFDs", damage},
    {"%s: Too long string value for \"%s\". Maximum supported is 2147483647 bytes", damage},
    {"%s: Unknown %stag %u", damage},
    {"%u bit input not supported in PixarLog", not_read},
    {"%u: Row out of range, max %u", damage},
    {"%u: Sample out of range, max %u", damage},
    {"%u: Strip out of range, max %u", damage},
    {"%u: Tile out of range, max %u", damage},
    {"ASCII value for tag \"%s\" contains null byte in value; value incorrectly truncated during reading due to "
     "implementation limitations",
     harmless},
    {"ASCII value for tag \"%s\" does not end in null byte", harmless},
    {"ASCII value for tag \"%s\" does not end in null byte. Forcing it to be null", harmless},
    {"Assuming 8-bit colormap", harmless},
    {"Auto-corrected former TIFF subsampling values [%u,%u] to match subsampling values inside JPEG compressed data "
     "[%u,%u]",
     harmless},
    {"Bad code word at line %u of %s %u (x %u)", damage},
    {"Bits/sample must be 1 for Group 3/4 encoding/decoding", not_read},
    {"BitsPerSample tag is missing, assuming 8 bits per sample", harmless},
    {"Bogus \"StripByteCounts\" field, ignoring and calculating from imagelength", harmless},
    {"Bogus JPEGTables field", damage},
    {"Buffer overflow at line %u of %s %u", damage},
    {"Buffer overrun detected : %ld bytes available, %d bits needed", damage},
    {"Can not read TIFF directory", damage},
    {"Can not read TIFF directory count", damage},
    {"Can not read scanlines from a tiled image", damage},
    {"Can not read tiles from a striped image", damage},
    {"Can not unlink directory in read-only file", damage},
    {"Can't use TIFFReadRGBAStrip() with tiled file.", damage},
    {"Can't use TIFFReadRGBATile() with striped file.", damage},
    {"Cannot allocate buffer", out_of_memory},
    {"Cannot allocate decompression stream", out_of_memory},
    {"Cannot allocate decompressor", out_of_memory},
    {"Cannot allocate strip offset and bytecount arrays", out_of_memory},
    {"Cannot decode: decoder not correctly initialized", damage},
    {"Cannot decode: libjpeg_session_active == 0", damage},
    {"Cannot determine size of unknown tag type %u", damage},
    {"Cannot get \"Predictor\" tag as plugin is not configured", not_read},
    {"Cannot handle different values per sample for \"%s\"", not_read},
    {"Cannot handle different values per sample for \"%s\"; tag ignored", tag_left_out},
    {"Cannot handle more than %u TIFF directories", damage},
    {"Cannot handle zero number of %s", damage},
    {"Cannot handle zero scanline size", damage},
    {"Cannot handle zero strip size", damage},
    {"Cannot handle zero tile size", damage},
    {"Cannot read TIFF header", damage},
    {"Cannot read offset/size for strile %d", damage},
    {"Cannot read offset/size for strile around ~%d", damage},
    {"Compression algorithm does not support random access", not_read},
    {"Compression scheme %u %s decoding is not implemented", not_read},
    {"Compression scheme does not support access to raw uncompressed data", not_read},
    {"Computed scanline size is zero", damage},
    {"Computed tile row size is zero", damage},
    {"Corrupt DHT marker in JPEG data", damage},
    {"Corrupt DQT marker in JPEG data", damage},
    {"Corrupt DRI marker in JPEG data", damage},
    {"Corrupt JPEG data", damage},
    {"Corrupt JpegAcTables tag value", damage},
    {"Corrupt JpegDcTables tag value", damage},
    {"Corrupt JpegQTables tag value", damage},
    {"Corrupt SOF marker in JPEG data", damage},
    {"Corrupt SOS marker in JPEG data", damage},
    {"Corrupted LZW table at scanline %u", damage},
    {"Data buffer too small to hold part of strip %d", damage},
    {"Data buffer too small to hold strip %u", damage},
    {"Data buffer too small to hold tile %u", damage},
    {"Decoded %lu bytes, whereas %ld were requested", damage},
    {"Decoding error at scanline %lu", damage},
    {"Decoding error at scanline %lu, %s", passed_on},
    {"Decoding error at scanline %u, %s", passed_on},
    {"Defined set_field_type of custom tag %u (%s) is TIFF_SETGET_UNDEFINED and thus tag is not read from file",
     damage},
    {"Deprecated and troublesome old-style JPEG compression mode, please convert to new-style JPEG compression and "
     "notify vendor of writing software",
     harmless},
    {"Directory %u does not exist", damage},
    {"Discarding %ld bytes to avoid buffer overrun", damage},
    {"Error %s; Tag %s:\n  It is not possible to set the value %u for NumberOfInks\n  which is different from the "
     "number of inks in the InkNames tag (%u)",
     damage},
    {"Error (%d) decoding: %s", passed_on},
    {"Error fetching directory count", damage},
    {"Error fetching directory link", damage},
    {"Error in ZSTD_decompress(): %s", passed_on},
    {"Error in ZSTD_decompressStream(): %s", passed_on},
    {"Error in ZSTD_initDStream(): %s", passed_on},
    {"Error initializing the stream decoder, %s", passed_on},
    {"Error writing TIFF header", damage},
    {"Error writing directory link", damage},
    {"ExtraSamples tag value is changing, but TransferFunction was read with a different value. Canceling it",
     harmless},
    {"Failed to allocate fields array", out_of_memory},
    {"Failed to allocate memory for %s (%ld elements of %ld bytes each)", out_of_memory},
    {"Failed to allocate memory for JPEG tables", out_of_memory},
    {"Failed to allocate memory for temporary new sampleinfo array (%u 16 bit elements)", out_of_memory},
    {"Failed to initialize CIE L*a*b*->RGB conversion state.", damage},
    {"Failed to read custom directory at offset %lu", damage},
    {"Failed to read directory at offset %lu", damage},
    {"Field_name of %d.th allocation tag %d is NULL", damage},
    {"File not open for reading", damage},
    {"File too short", damage},
    {"Floating point \"Predictor\" not supported with %u data format", not_read},
    {"Floating point \"Predictor\" not supported with %u-bit samples", not_read},
    {"Fractional scanline not read", damage},
    {"Fractional scanlines cannot be read", damage},
    {"Horizontal differencing \"Predictor\" not supported with %u-bit samples", not_read},
    {"IO error during reading of \"%s\"", damage},
    {"IO error during reading of \"%s\"; tag ignored", tag_left_out},
    {"Ignoring %s because BitsPerSample=%u>24", tag_left_out},
    {"Ignoring %s since BitsPerSample tag not found", tag_left_out},
    {"Improper JPEG component count", damage},
    {"Improper JPEG data precision", damage},
    {"Improper JPEG sampling factors", damage},
    {"Improper JPEG sampling factors %d,%d\nApparently should be %u,%u.", damage},
    {"Improper JPEG strip/tile size, expected %ux%u, got %ux%u", damage},
    {"Inappropriate photometric interpretation %u for SGILog compression; %s", not_read},
    {"Incompatible type for \"%s\"", damage},
    {"Incompatible type for \"%s\"; tag ignored", tag_left_out},
    {"Incompatible vertical subsampling and image strip/tile length", damage},
    {"Inconsistent number of bytes per row : rowbytes=%ld rowpixels=%u", damage},
    {"Incorrect count for \"%s\"", damage},
    {"Incorrect count for \"%s\"; tag ignored", tag_left_out},
    {"Incorrect value for \"%s\"", damage},
    {"Incorrect value for \"%s\"; tag ignored", tag_left_out},
    {"Insertion in tif_map_dir_number_to_offset failed", out_of_memory},
    {"Insertion in tif_map_dir_offset_to_number failed", out_of_memory},
    {"Integer overflow", damage},
    {"Integer overflow in %s", damage},
    {"Integer overflow in gtStripContig", damage},
    {"Integer overflow in gtStripSeparate", damage},
    {"Internal error, unknown tag %s", damage},
    {"Internal error, unknown tag 0x%x", damage},
    {"Invalid DeflateCodec value.", damage},
    {"Invalid TIFF directory; tags are not sorted in ascending order", harmless},
    {"Invalid YCbCr subsampling", damage},
    {"Invalid YCbCr subsampling (%dx%d)", damage},
    {"Invalid ZipQuality value. Should be in [-1,%d] range", damage},
    {"Invalid argument to _TIFFMultiplySSize() in %s", damage},
    {"Invalid buffer size", damage},
    {"Invalid count for LercParameters: %u", damage},
    {"Invalid data for scanline %u", damage},
    {"Invalid data type for tag %s", harmless},
    {"Invalid parameter used.", damage},
    {"Invalid row passed to TIFFReadRGBAStrip().", damage},
    {"Invalid row/col passed to TIFFReadRGBATile().", damage},
    {"Invalid strip byte count %lu, strip %u", damage},
    {"Invalid subsampling values", damage},
    {"Invalid td_samplesperpixel value", damage},
    {"Invalid tile byte count for tile %u. Expected %lu, got %lu", damage},
    {"Invalid type for [Strip|Tile][Offset/ByteCount] tag", damage},
    {"Invalid value for LercAdditionalCompression: %d", damage},
    {"Invalid value for LercVersion: %d", damage},
    {"Invalid value for WhitePoint tag.", damage},
    {"Invalid values for ReferenceBlackWhite tag", damage},
    {"Invalid values for YCbCrCoefficients tag", damage},
    {"Invalid vertical YCbCr subsampling", damage},
    {"JPEG compressed data image width exceeds expected image width", damage},
    {"JPEG compressed data indicates unexpected height", damage},
    {"JPEG compressed data indicates unexpected number of bits per sample", damage},
    {"JPEG compressed data indicates unexpected number of samples", damage},
    {"JPEG compressed data indicates unexpected subsampling values", damage},
    {"JPEG compressed data indicates unexpected width", damage},
    {"JPEG strip size exceeds expected dimensions, expected %ux%u, got %ux%u", harmless},
    {"JPEG strip/tile size exceeds expected dimensions, expected %ux%u, got %ux%u", damage},
    {"JpegAcTables tag has incorrect count", damage},
    {"JpegDcTables tag has incorrect count", damage},
    {"JpegQTables tag has incorrect count", damage},
    {"LZWDecode: Corrupted LZW table at scanline %u", damage},
    {"LZWDecode: Scanline %u cannot be read due to previous error", damage},
    {"LZWDecode: Strip %u not terminated with EOI code", damage},
    {"Liblzma cannot deal with buffers this size", damage},
    {"Liblzma error: %s", passed_on},
    {"Likely invalid tile byte count for tile %u. Uncompressed tile size is %lu, compressed one is %lu", damage},
    {"Memory allocation of %lu bytes is beyond the %lu byte limit defined in open options", beyond_limit},
    {"Merging CCITT Fax 3 codec-specific tags failed", damage},
    {"Merging CCITT Fax 4 codec-specific tags failed", damage},
    {"Merging Deflate codec-specific tags failed", damage},
    {"Merging JPEG codec-specific tags failed", damage},
    {"Merging LERC codec-specific tags failed", damage},
    {"Merging LZMA2 codec-specific tags failed", damage},
    {"Merging Old JPEG codec-specific tags failed", damage},
    {"Merging PixarLog codec-specific tags failed", damage},
    {"Merging Predictor codec-specific tags failed", damage},
    {"Merging SGILog codec-specific tags failed", damage},
    {"Merging WebP codec-specific tags failed", damage},
    {"Merging ZSTD codec-specific tags failed", damage},
    {"Merging common CCITT Fax codec-specific tags failed", damage},
    {"Missing JPEG tables", damage},
    {"Multistrip images not supported in decoder", not_read},
    {"No \"get\" routine setup", damage},
    {"No \"put\" routine setupl; probably can not handle image format", not_read},
    {"No definition found for tag %u", damage},
    {"No space for \"TransferFunction\" tag", out_of_memory},
    {"No space for B&W mapping table", out_of_memory},
    {"No space for CIE L*a*b*->RGB conversion state.", out_of_memory},
    {"No space for Group 3/4 reference line", out_of_memory},
    {"No space for JPEG state block", out_of_memory},
    {"No space for JPEGTables", out_of_memory},
    {"No space for LERC state block", out_of_memory},
    {"No space for LZMA2 state block", out_of_memory},
    {"No space for LZW code table", out_of_memory},
    {"No space for LZW state block", out_of_memory},
    {"No space for OJPEG state block", out_of_memory},
    {"No space for Palette mapping table", out_of_memory},
    {"No space for PixarLog state block", out_of_memory},
    {"No space for SGILog translation buffer", out_of_memory},
    {"No space for WebP state block", out_of_memory},
    {"No space for YCbCr->RGB conversion state", out_of_memory},
    {"No space for ZIP state block", out_of_memory},
    {"No space for ZSTD state block", out_of_memory},
    {"No space for data buffer at scanline %u", out_of_memory},
    {"No space for photometric conversion table", out_of_memory},
    {"No space for state block", out_of_memory},
    {"No space for strip buffer", out_of_memory},
    {"No space for tile buffer", out_of_memory},
    {"No support for converting user data format to LogL", not_read},
    {"No support for converting user data format to LogLuv", not_read},
    {"Nonstandard tile length %u, convert file", harmless},
    {"Nonstandard tile width %u, convert file", harmless},
    {"Not a TIFF file, bad BigTIFF offsetsize %u (0x%x)", damage},
    {"Not a TIFF file, bad BigTIFF unused %u (0x%x)", damage},
    {"Not a TIFF file, bad version number %u (0x%x)", damage},
    {"Not a TIFF or MDI file, bad magic number %u (0x%x)", damage},
    {"Not enough data at row %u (short %ld pixels)", damage},
    {"Not enough data at scanline %lu (short %lu bytes)", damage},
    {"Not enough data at scanline %u (short %lu bytes)", damage},
    {"Not enough data at scanline %u (short %u bytes)", damage},
    {"Not enough data at scanline %u (short %zu bytes)", damage},
    {"Not enough data for scanline %u", damage},
    {"Not enough data for scanline %u, expected a request for at most %ld bytes, got a request for %ld bytes", damage},
    {"Not enough memory", out_of_memory},
    {"Old-style LZW codes, convert file", harmless},
    {"One of the client procedures is NULL pointer.", damage},
    {"Only decoded %lu bytes, whereas %ld requested", damage},
    {"Out of memory", out_of_memory},
    {"Out of memory reading of \"%s\"", out_of_memory},
    {"Out of memory reading of \"%s\"; tag ignored", out_of_memory},
    {"Out of memory.", out_of_memory},
    {"Photometric tag is missing, assuming data is YCbCr", harmless},
    {"Photometric tag value assumed incorrect, assuming data is YCbCr instead of RGB", harmless},
    {"PixarLog compression can't handle bits depth/data format combination (depth: %u)", not_read},
    {"Planarconfig tag value assumed incorrect, assuming data is contig instead of chunky", harmless},
    {"Premature EOF at line %u of %s %u (x %u)", damage},
    {"Premature end of JPEG data", damage},
    {"Raster width of %d shall not be larger than image width of %d -> raster width adapted for reading", harmless},
    {"Rational2Double: .set_field_type in not 4 but %d", damage},
    {"Read error at row %u, col %u, tile %u; got %ld bytes, expected %ld", damage},
    {"Read error at row %u, col %u; got %ld bytes, expected %ld", damage},
    {"Read error at scanline %u, strip %u; got %ld bytes, expected %ld", damage},
    {"Read error at scanline %u; got %ld bytes, expected %ld", damage},
    {"Read error on strip %u; got %lu bytes, expected %lu", damage},
    {"Reading this image would require libjpeg to allocate at least %lu bytes. This is disabled since above the %ld "
     "threshold. You may override this restriction by defining the LIBTIFF_ALLOW_LARGE_LIBJPEG_MEM_ALLOC environment "
     "variable, or setting the JPEGMEM environment variable to a value greater or equal to '%luM'",
     not_read},
    {"Registering anonymous field with tag %u (0x%x) failed", harmless},
    {"Row passed to TIFFReadRGBAStrip() must be first in a strip.", damage},
    {"Row pixels integer overflow (rowpixels %u)", damage},
    {"Row/col passed to TIFFReadRGBATile() must be topleft corner of a tile.", damage},
    {"SGILog compression cannot handle non-contiguous data", not_read},
    {"Samples per pixel is zero", damage},
    {"SamplesPerPixel %u not supported for this compression scheme", not_read},
    {"SamplesPerPixel tag is missing, applying correct SamplesPerPixel value of 3", harmless},
    {"SamplesPerPixel tag is missing, assuming correct SamplesPerPixel value is 3", harmless},
    {"SamplesPerPixel tag value is changing, but SMaxSampleValue tag was read with a different value. Canceling it",
     harmless},
    {"SamplesPerPixel tag value is changing, but SMinSampleValue tag was read with a different value. Canceling it",
     harmless},
    {"SamplesPerPixel tag value is changing, but TransferFunction was read with a different value. Canceling it",
     harmless},
    {"Sanity check on directory count failed", damage},
    {"Sanity check on directory count failed, this is probably not a valid IFD offset", damage},
    {"Sanity check on directory count failed, zero tag directories not supported", damage},
    {"Sanity check on size of \"%s\" value failed", damage},
    {"Sanity check on size of \"%s\" value failed; tag ignored", tag_left_out},
    {"Scan number %d exceeds maximum scans (%d). This limit can be raised through the "
     "LIBTIFF_JPEG_MAX_ALLOWED_SCAN_NUMBER environment variable.",
     damage},
    {"Seek error at row %u, col %u, tile %u", damage},
    {"Seek error at scanline %u, strip %d", damage},
    {"Seek error at scanline %u, strip %u", damage},
    {"Setting up field info failed", damage},
    {"Sorry, can not handle LogL image with %s=%u", not_read},
    {"Starting directory %u at offset 0x%lx (%lu) might cause an IFD loop", damage},
    {"Subsampling inside JPEG data [%u,%u] does not match subsampling tag values [%u,%u]; assuming subsampling inside "
     "JPEG data is correct",
     harmless},
    {"Subsampling inside JPEG data does not match subsampling tag values [%u,%u] (nor any other values allowed in "
     "TIFF); assuming subsampling inside JPEG data is correct and desubsampling inside JPEG decompression",
     harmless},
    {"Subsampling tag is not set, yet subsampling inside JPEG data [%u,%u] does not match default values [2,2]; "
     "assuming subsampling inside JPEG data is correct",
     harmless},
    {"Subsampling tag is not set, yet subsampling inside JPEG data does not match default values [2,2] (nor any other "
     "values allowed in TIFF); assuming subsampling inside JPEG data is correct and desubsampling inside JPEG "
     "decompression",
     harmless},
    {"Subsampling tag not appropriate for this Photometric and/or SamplesPerPixel", harmless},
    {"Subsampling values [%u,%u] are not allowed in TIFF", harmless},
    {"Subsampling values inside JPEG compressed data have no TIFF equivalent, auto-correction of TIFF subsampling "
     "values failed",
     harmless},
    {"Sum of Photometric type-related color channels and ExtraSamples doesn't match SamplesPerPixel. Defining "
     "non-color channels as ExtraSamples.",
     harmless},
    {"TIFF WEBP requires data to be stored contiguously in RGB e.g. RGBRGBRGB or RGBARGBARGBA", not_read},
    {"TIFF directory %d has IFD looping to directory %u at offset 0x%lx (%lu)", harmless},
    {"TIFF directory is missing required \"%s\" field", damage},
    {"TIFF directory is missing required \"StripByteCounts\" field, calculating from imagelength", harmless},
    {"Terminating PackBitsDecode due to lack of data.", damage},
    {"The JPEG strip/tile is encoded with progressive mode, which is normally not legal for JPEG-in-TIFF.\nlibtiff "
     "should be able to decode it, but it might cause compatibility issues with other readers",
     harmless},
    {"Tile length is zero", damage},
    {"Tile width is zero", damage},
    {"Too large strip byte count %lu, strip %u. Limiting to %lu", damage},
    {"Too large tile byte count %lu, tile %u. Limiting to %lu", damage},
    {"Too large uncompressed strip/tile", damage},
    {"Too many bytes read", damage},
    {"Translation buffer too short", damage},
    {"Unable to allocate WebP decoder.", out_of_memory},
    {"Unable to allocate memory for auto-correcting of subsampling values; auto-correcting skipped", out_of_memory},
    {"Unable to auto-correct subsampling values, likely corrupt JPEG compressed data in first strip/tile; "
     "auto-correcting skipped",
     harmless},
    {"Unable to decode WebP data.", damage},
    {"Unable to decode WebP data: less lines than expected.", damage},
    {"Uncompressed buffer not allocated", damage},
    {"Uncompressed data (not supported) at line %u of %s %u (x %u)", not_read},
    {"Unexpected blobSize: %d. Expected: %u", damage},
    {"Unexpected dataType: %d. Expected: %d", damage},
    {"Unexpected error", damage},
    {"Unexpected nBands: %d. Expected: %d", damage},
    {"Unexpected nCols: %d. Expected: %du", damage},
    {"Unexpected nDim: %d. Expected: %d", damage},
    {"Unexpected nRows: %d. Expected: %u", damage},
    {"Unexpected version number: %d. Expected: %d", harmless},
    {"Unhandled additional compression", not_read},
    {"Unknown data format %d for LogLuv compression", not_read},
    {"Unknown encoding %d for LogLuv compression", not_read},
    {"Unknown field with tag %u (0x%x) encountered", harmless},
    {"Unknown marker type %u in JPEG data", damage},
    {"Unrecognized error.", damage},
    {"Unsupported BitsPerSample = %u", not_read},
    {"Unsupported bits/sample: %u", not_read},
    {"Unsupported combination of SampleFormat and td_bitspersample", not_read},
    {"Using code not yet in table", damage},
    {"WEBP driver doesn't support %d bands. Must be 3 (RGB) or 4 (RGBA) bands.", not_read},
    {"WEBP driver requires 8 bit unsigned data", not_read},
    {"WEBP maximum image dimensions are 16383 x 16383.", not_read},
    {"WEBP_LEVEL should be between 1 and 100", harmless},
    {"Warning %s; Tag %s:\n  Value %u of NumberOfInks is different from the SamplesPerPixel value %u", damage},
    {"Warning %s; Tag %s:\n  Value %u of NumberOfInks is different from the number of inks %u.\n  -> NumberOfInks "
     "value adapted to %u",
     damage},
    {"Width overflow", damage},
    {"Wrong \"StripByteCounts\" field, ignoring and calculating from imagelength", harmless},
    {"Wrong bitspersample value (%d), Thunder decoder only supports 4bits per sample.", not_read},
    {"Wrong data type %u for \"%s\"; tag ignored", tag_left_out},
    {"Wrong length of decoded string: data probably corrupted at scanline %u", damage},
    {"ZLib cannot deal with buffers this size", damage},
    {"ZLib error: %s", passed_on},
    {"ZSTD_LEVEL should be between 1 and %d", harmless},
    {"Zero tiles", damage},
    {"application buffer not large enough for all data, possible subsampling issue", damage},
    {"application buffer not large enough for all data.", damage},
    {"fractional scanline not read", damage},
    {"incorrect count for field \"%s\" (%lu, expecting %u); tag ignored", tag_left_out},
    {"incorrect count for field \"%s\" (%lu, expecting %u); tag trimmed", harmless},
    {"incorrect count for field \"%s\", expected %d, got %lu", tag_left_out},
    {"incorrect count for field \"%s\", expected 2, got %lu", tag_left_out},
    {"jpeg_start_decompress() returned image_width = %u, expected %u", damage},
    {"jpeg_start_decompress() returned max_h_samp_factor = %d and max_v_samp_factor = %d, expected %u and %u", damage},
    {"lerc_decode() failed", damage},
    {"lerc_getBlobInfo() failed", damage},
    {"malloc(sizeof(TIFFOffsetAndDirNumber)) failed", out_of_memory},
    {"scanline oriented access is not supported for downsampled JPEG compressed images, consider enabling "
     "TIFFTAG_JPEGCOLORMODE as JPEGCOLORMODE_RGB.",
     not_read},
    {"sp->stream.avail_out > sp->tbuf_size", damage},
    {"stride %d is not a multiple of sample count, %ld, data truncated.", damage},
    {"the next directory %u at offset 0x%lx (%lu) might be an IFD loop. Treating directory %d as last directory",
     harmless},
};

// The predicate flags any neighbouring pair whose first format is not strictly below the second,
// so it catches an entry out of place and also two equal formats. string_view compares byte by
// byte, taking chars as unsigned char, which is the same order lower_bound uses in class_of; a
// table that compiles is therefore one the search can find every entry in. That is why "\"%s\":
// Bad mode" comes first ('"' is below '%'), why "%s" precedes "%s %s decoding..." (it is its
// prefix), and why "Zero tiles" precedes "application buffer..." (capitals sort before small
// letters).
static_assert(std::ranges::adjacent_find(messages, [](const LibtiffMessage& a,
                                                      const LibtiffMessage& b) { return a.format >= b.format; }) ==
                  std::end(messages),
              "the messages are in the order of their bytes, each once");

// Other libraries' words for an allocation that failed: libjpeg's, zlib's, zstd's, JBIG-KIT's,
// libtiff's own for liblzma's and the RGBA interface's; the RGBA interface's for a form it has no
// conversion for; libjpeg's warning of bytes it skipped between two markers.
struct PassedOnWords {
  // A phrase looked for anywhere in the words, with case mattering, which is why the same phrase
  // appears below in more than one capitalisation.
  std::string_view words;
  // The class given to words that hold the phrase; it is never passed_on or tag_left_out, so a
  // passed-on message always ends with a final class.
  MessageClass kind;
};
// Searched in this order, and the first phrase found decides, so words holding two phrases take
// the class of the earlier one. Words holding none are damage: "ZLib error: insufficient memory"
// is out_of_memory, while "ZLib error: incorrect header check" is damage.
constexpr PassedOnWords passed_on_words[] = {
    {"Insufficient memory", out_of_memory},
    {"insufficient memory", out_of_memory},
    {"not enough memory", out_of_memory},
    {"cannot allocate memory", out_of_memory},
    {"Out of memory", out_of_memory},
    {"Not enough memory", out_of_memory},
    {"No space for", out_of_memory},
    // zlib's inflateInit, which fails only when it gets no memory, and then gives no words.
    {"ZIPSetupDecode: ", out_of_memory},
    {"PixarLogSetupDecode: ", out_of_memory},
    {"Sorry, can not handle", not_read},
    {"extraneous bytes before marker", harmless},
};

// The tags, as libtiff names them, that its decoders and its RGBA interface read from the
// directory to decode, convert or place the pixels: an image read without one of them is not the
// image the file holds. (The tags that size the image, its samples and its blocks libtiff reads
// strictly: it refuses a directory it cannot take them from.)
constexpr std::string_view pixel_tags[] = {
    "Compression",
    "PhotometricInterpretation",
    "FillOrder",
    "Orientation",
    "ColorMap",
    "InkSet",
    "WhitePoint",
    "YCbCrCoefficients",
    "YCbCrSubsampling",
    "YCbCrPositioning",
    "ReferenceBlackWhite",
    "Predictor",
    "Group3Options",
    "Group4Options",
    "JPEGTables",
    "JpegInterchangeFormat",
    "JpegInterchangeFormatLength",
    "JpegQTables",
    "JpegDcTables",
    "JpegAcTables",
    "JpegProc",
    "JpegRestartInterval",
    "LercParameters",
};

// The tag a message of a tag left out names: the word after "Ignoring " in libtiff's words for a
// colour map or transfer function it ignores, and the first name in quotes in every other.
std::string_view tag_named(std::string_view format, std::string_view words) {
  // Both formats that start with it ("Ignoring %s because BitsPerSample=%u>24" and "Ignoring %s
  // since BitsPerSample tag not found") put the tag's name, unquoted, straight after it.
  constexpr std::string_view ignoring = "Ignoring ";
  // The branch is chosen by the format, which is fixed, and not by the words, whose values come
  // from the file.
  if (format.starts_with(ignoring)) {
    // The phrase is found anywhere rather than only at the start, so text written before the
    // message's own words does not stop the name from being taken.
    const std::size_t at = words.find(ignoring);
    // Without the phrase no name is taken; the message then matches no pixel tag and is classed
    // harmless.
    if (at == std::string_view::npos) return {};
    // rest starts just after the phrase, at the first letter of the tag's name.
    const std::string_view rest = words.substr(at + ignoring.size());
    // The name runs to the next space, or to the end of the words when there is none. "Ignoring
    // ColorMap because BitsPerSample=32>24" gives "ColorMap", a pixel tag, so the message is
    // damage; "Ignoring TransferFunction since BitsPerSample tag not found" gives
    // "TransferFunction", which pixel_tags lacks, so it is harmless.
    return rest.substr(0, rest.find(' '));
  }
  // Every other tag_left_out format quotes the tag, and in each the tag is the first quoted text,
  // as in "Wrong data type %u for \"%s\"; tag ignored", where the number before it is unquoted.
  const std::size_t open = words.find('"');
  // Words with no quote at all give no name, and the message is classed harmless.
  if (open == std::string_view::npos) return {};
  // The search for the closing quote starts one past the opening one, so the same quote is not
  // found twice.
  const std::size_t close = words.find('"', open + 1);
  // An opening quote with no closing one gives no name, and the message is classed harmless.
  if (close == std::string_view::npos) return {};
  // The name is what lies between the quotes. In `Incorrect count for "FillOrder"; tag ignored`
  // the opening quote is at 20 and the closing one at 30, so substr(21, 9) gives "FillOrder"; that
  // is in pixel_tags, so the message is damage.
  return words.substr(open + 1, close - open - 1);
}

// Classes the words of a message whose format only carries text from elsewhere, by the first
// phrase of passed_on_words that the words contain.
MessageClass class_of_passed_on(std::string_view words) {
  // A linear scan over the eleven phrases, run only for passed_on formats.
  for (const PassedOnWords& passed : passed_on_words) {
    // A substring search, so the phrase may come after a module name or before further detail:
    // "JPEGLib: Insufficient memory (case 4)" is classed out_of_memory.
    if (words.find(passed.words) != std::string_view::npos) return passed.kind;
  }
  // Text that names none of the listed causes is taken as damage to the data, the same default
  // that class_of gives a format it does not know.
  return damage;
}

// A tag left out is damage only when its name is one of pixel_tags, and harmless otherwise:
// `Incorrect count for "DocumentName"; tag ignored` is harmless.
MessageClass class_of_tag_left_out(std::string_view format, std::string_view words) {
  // The whole name must match exactly, case included, so "colormap", or a name with punctuation
  // still attached, is not taken as ColorMap.
  return std::ranges::find(pixel_tags, tag_named(format, words)) != std::end(pixel_tags) ? damage : harmless;
}

}  // namespace

// Views the static table, so the span stays valid for the whole run; its entries come in the byte
// order of their formats, each format once.
std::span<const LibtiffMessage> libtiff_messages() { return messages; }

// True for two allocation failures named by their exact formats, and for libjpeg's allocation
// failures passed on through the bare "%s" format. So "JPEGLib: Insufficient memory" gives true;
// "JPEGLib: Not a JPEG file" is damage and gives false; "ZLib error: insufficient memory" gives
// false because its format is "ZLib error: %s", not "%s". Other out_of_memory messages give false
// here even though class_of gives them out_of_memory, so the two questions are asked separately.
bool leaves_libtiff_unusable(std::string_view format, std::string_view words) {
  // These compare the format as the table holds it, not the written words, so the names libtiff
  // fills in do not matter.
  if (format == "Failed to allocate fields array" ||
      format == "%s: Failed to allocate space for list of custom values") {
    // The table classes both of these formats as out_of_memory, so class_of agrees that they are
    // allocation failures.
    return true;
  }
  // libtiff's JPEG codec passes on libjpeg's words after the name it reports them under.
  return format == "%s" && words.starts_with("JPEGLib: ") && class_of_passed_on(words) == out_of_memory;
}

// Classes one message: its format finds the table entry, and for the two kinds that defer, its
// words settle the class. The result is never passed_on or tag_left_out, because those entries are
// resolved below into the other kinds.
MessageClass class_of(std::string_view format, std::string_view words) {
  // Binary search with string_view's less over the format member. It is valid only because the
  // static_assert proves the table ascends in that same order, and it returns the first entry not
  // below format.
  const auto found = std::ranges::lower_bound(messages, format, {}, &LibtiffMessage::format);
  // The entry found may only be the next larger format, so equality is checked; a format the table
  // lacks, including one beyond its last entry, is damage.
  if (found == std::end(messages) || found->format != format) return damage;
  // Only the two deferring kinds need the words; every other kind is final as stored.
  switch (found->kind) {
    // The format carries text from elsewhere, such as "%s", "Liblzma error: %s" or "Decoding error
    // at scanline %lu, %s", so the class comes from that text.
    case passed_on:
      return class_of_passed_on(words);
    // The class depends on which tag was dropped, read from the words.
    case tag_left_out:
      return class_of_tag_left_out(format, words);
    // damage, not_read, harmless, out_of_memory and beyond_limit stand as the table gives them.
    default:
      return found->kind;
  }
}

}  // namespace morvalen::image_codecs::tiff
