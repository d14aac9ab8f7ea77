/*
 * Turns four corner offsets into a perspective matrix with OpenCV and runs the warp shader with
 * it. update stores the options and uploads the matrix. process draws the source into a new
 * texture of the destination's description, then copies that texture into the destination with a
 * pass.
 */
#include "filters/WarpKernel.h"

#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "filters/PassKernel.h"
#include "gpu/MemoryHolder.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/filters/Warp.h"

namespace morvalen {

namespace {

namespace contract = shaders::abi::warp;

// Row-major and equal to its own transpose, so its nine floats serve either layout.
constexpr float identity[contract::matrix_floats] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// Whether the matrix is finite and far from singular: a moved square with three corners on one
// line has no perspective map, and the solver then answers a degenerate matrix.
bool usable(const cv::Mat& m) {
  if (m.empty() || !cv::checkRange(m)) return false;
  // The threshold applies to the double matrix; below it, the caller replaces the warp with the
  // identity.
  return std::fabs(cv::determinant(m)) > 1e-9;
}

}  // namespace

void WarpKernel::Options::get_warp_matrix(float* out, bool enabled) const {
  // Listed in the same order as corners, so corner i's offset moves source[i].
  const cv::Point2f source[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  if (!enabled) {
    std::copy(std::begin(identity), std::end(identity), out);
    return;
  }
  const auto& c = corners;
  // Each offset points inwards. For example, corner (1, 1) with offset (0.1, 0.2) moves to (0.9,
  // 0.8).
  const cv::Point2f moved[4] = {{c[0].x, 1 - c[0].y}, {1 - c[1].x, 1 - c[1].y}, {1 - c[2].x, c[2].y}, {c[3].x, c[3].y}};
  // Solves for the four point pairs, giving a double 3 × 3 matrix whose last element is 1.
  const cv::Mat m = cv::getPerspectiveTransform(source, moved, cv::DECOMP_LU);
  if (!usable(m)) {
    std::copy(std::begin(identity), std::end(identity), out);
    return;
  }
  cv::Mat single;
  m.convertTo(single, CV_32F);
  // Transposing and then reading row by row yields the column-by-column order described in the
  // header.
  const cv::Mat transposed = single.t();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) out[row * 3 + column] = transposed.at<float>(row, column);
  }
}

WarpKernel::WarpKernel(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
                       const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                       const std::string& library_path)
    : Kernel(command_queue, contract::name, source, destination, wait_until_completed, library_path) {
  update(options);
}

WarpKernel::~WarpKernel() = default;

void WarpKernel::update(const Options& options) {
  options_ = options;
  float matrix[contract::matrix_floats];
  // Passed as enabled, so the identity fallback here comes only from unusable corners.
  options_.get_warp_matrix(matrix, true);
  matrix_ = MemoryHolder::Make(get_command_queue(), matrix, sizeof(matrix), MemoryDesc::read_write);
}

void WarpKernel::process() {
  const std::shared_ptr<TextureHolder> destination = get_destination();
  if (!destination) return;
  const std::shared_ptr<TextureHolder> temporary = destination->get_desc().make(get_command_queue());
  execute([&](CommandEncoder& encoder) {
    encoder.set(get_source(), contract::source);
    encoder.set(temporary, contract::destination);
    encoder.set(matrix_, contract::matrix);
    return CommandEncoder::Size{temporary->get_width(), temporary->get_height(), temporary->get_depth()};
  });
  PassKernel(get_command_queue(), temporary, destination, get_wait_completed(), "").process();
}

void WarpKernel::process(const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination) {
  Kernel::process(source, destination);
}

void WarpKernel::set_destination(const std::shared_ptr<TextureHolder>& destination) {
  Kernel::set_destination(destination);
}

}  // namespace morvalen
