#include "color/print/FilmPrintKernel.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "color/lut/CLutIdentity.h"
#include "gpu/CommandEncoder.h"
#include "gpu/CommandQueueFailures.h"
#include "gpu/TextureHolder.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/abi/color/FilmPrintLut.h"

namespace morvalen {

namespace impl {

namespace bake = shaders::abi::film_print_lut;

namespace {

// The print settings of the state at the indexes where a function takes them.
void bind_settings(CommandEncoder& encoder, const states::Print& print, const bake::SettingIndexes& at) {
  encoder.set(print.exposure, at.exposure);
  encoder.set(print.print_film_emulation, at.print_film_emulation);
  encoder.set(print.tonal_contrast.get_normalized_value(), at.tonal_contrast);
  encoder.set(print.print_density, at.print_density);
  encoder.set(print.color_density.get_normalized_value(), at.color_density);
  encoder.set(static_cast<int>(print.print_model), at.print_model);
}

// The identity every bake reads: one per command queue, made by its first print stage and only
// read afterwards, so that a pipeline built for each frame does not make it again. One whose
// function failed is not kept: its failure is thrown, and the next print stage makes it again.
std::shared_ptr<CLut> shared_identity_lut(const void* command_queue) {
  static std::mutex mutex;
  static std::unordered_map<const void*, std::shared_ptr<CLut>> identities;
  std::lock_guard lock(mutex);
  if (const auto found = identities.find(command_queue); found != identities.end()) return found->second;
  const CommandQueueFailures before = command_queue_failures(command_queue);
  auto identity = std::make_shared<CLut3DIdentity>(command_queue, FilmPrintKernelProfile::lut_size,
                                                   morvalen::Command::WAIT_UNTIL_COMPLETED, "");
  throw_failure_since(command_queue, before);
  identities.emplace(command_queue, identity);
  return identity;
}

// The print LUT: a 65³ texture in the 3D LUT format that each bake overwrites whole, so it is
// not filled before the first.
class PrintLut : public CLut {
public:
  explicit PrintLut(std::shared_ptr<TextureHolder> texture) : texture_(std::move(texture)) {}

  std::shared_ptr<TextureHolder>& get_texture() override { return texture_; }
  const std::shared_ptr<TextureHolder>& get_texture() const override { return texture_; }
  std::size_t get_lut_size() const override { return FilmPrintKernelProfile::lut_size; }
  Type get_lut_type() const override { return type_3d; }

private:
  std::shared_ptr<TextureHolder> texture_;
};

}  // namespace

FilmPrintKernelProfile::FilmPrintKernelProfile(const void* command_queue, const State& state, bool wait,
                                               const std::string& library_path)
    : morvalen::Kernel(command_queue, bake::name, nullptr, nullptr, wait, library_path),
      state_(state),
      identity_lut_(shared_identity_lut(command_queue)),
      print_lut_(std::make_shared<PrintLut>(make_texture(lut_size, lut_size, lut_size))) {}

FilmPrintKernelProfile::~FilmPrintKernelProfile() = default;

void FilmPrintKernelProfile::process() {
  set_source(identity_lut_->get_texture());
  set_destination(print_lut_->get_texture());
  morvalen::Kernel::process();
}

void FilmPrintKernelProfile::process(const std::shared_ptr<TextureHolder>&, const std::shared_ptr<TextureHolder>&) {
  process();
}

void FilmPrintKernelProfile::setup(CommandEncoder& encoder) { bind_settings(encoder, state_.print_options, bake::settings); }

}  // namespace impl

namespace apply = shaders::abi::film_print;

FilmPrintKernel::FilmPrintKernel(const void* command_queue, const State& state,
                                 const std::shared_ptr<TextureHolder>& source,
                                 const std::shared_ptr<TextureHolder>& destination, bool wait,
                                 const std::string& library_path)
    : Kernel(command_queue, apply::name, source, destination, wait, library_path),
      bake_pending_(true),
      state_(state),
      profile_(std::make_shared<impl::FilmPrintKernelProfile>(command_queue, state_, wait, library_path)) {}

FilmPrintKernel::~FilmPrintKernel() = default;

void FilmPrintKernel::update_state(const State& state) {
  state_ = state;
  profile_->update_state(state_);
  profile_->process();
  // The LUT now holds these settings: the first process has nothing left to bake.
  bake_pending_ = false;
}

void FilmPrintKernel::process() {
  if (bake_pending_) {
    profile_->process();
    bake_pending_ = false;
  }
  Kernel::process();
}

void FilmPrintKernel::process(const std::shared_ptr<TextureHolder>& source,
                              const std::shared_ptr<TextureHolder>& destination) {
  if (bake_pending_) {
    profile_->process();
    bake_pending_ = false;
  }
  Kernel::process(source, destination);
}

void FilmPrintKernel::setup(CommandEncoder& encoder) {
  encoder.set(profile_->get_print_lut()->get_texture(), apply::lut);
  encoder.set(get_strength(state_.print_options), apply::strength);
  // Colours beyond the LUT's lattice follow the model of the same settings.
  impl::bind_settings(encoder, state_.print_options, apply::settings);
}

float FilmPrintKernel::get_strength(const states::Print& print) {
  if (print.print_film_emulation) return 1.0f;
  const float t = std::fabs(print.exposure / 3.0f) + std::fabs(print.tonal_contrast.get_normalized_value()) +
                  std::fabs(print.color_density.get_normalized_value());
  return std::min(1.0f, std::log(t * 500.0f + 1.0f));
}

}  // namespace morvalen
