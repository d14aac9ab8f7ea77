/*
 * GPU kernels that apply a camera, film or print profile to a frame. Each kernel resolves its
 * state's profile reference through profile_library, then fetches the profile from the cache of
 * its kind; this happens in the constructor and again on every update_state, so a changed state
 * needs update_state before process. process runs the shader only when the needed LUTs are present
 * and otherwise copies source to destination; setup binds the LUT textures and the stock's scalar
 * parameters at the shader ABI's indexes.
 */
#include "color/profile/ProfileKernels.h"

#include <cmath>

#include "color/profile/ProfileCache.h"
#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "filters/PassKernel.h"
#include "shaders/abi/color/CameraProfile.h"
#include "shaders/abi/color/ClutNormalize.h"
#include "shaders/abi/color/FilmProfile.h"

namespace morvalen {

namespace {

// Kernel names are taken from the shader ABI headers, which also supply the argument indexes bound
// in setup.
const std::string camera_kernel_name = shaders::abi::camera_profile::name;
const std::string film_kernel_name = shaders::abi::film_profile::name;
const std::string normalize_kernel_name = shaders::abi::clut_normalize::name;

// The profile the reference names inside the user's library, from the cache of its kind.
template <typename Cache, typename Profile>
std::shared_ptr<Profile> look_up(const void* command_queue, const states::CLutFile& reference, ProfileKind kind,
                                 const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction) {
  // No file when the reference names none, there is no library, or the path leaves it; the kernel
  // then has no profile and copies through.
  const std::optional<ProfileFile> file = SimpleSingleton<profile_library>::Instance().resolve(reference, kind);
  if (!file) return nullptr;
  // Every container is opened with the same Defaults::key.
  return SimpleSingleton<Cache>::Instance().get_lut(command_queue, file->path, file->cache_dir, Defaults::key, space,
                                                    direction);
}

// The source copied into the destination, as a kernel without a profile does.
void pass_through(const Kernel& kernel) {
  // A temporary PassKernel on the same queue, source, destination and wait flag does the copy.
  PassKernel(kernel.get_command_queue(), kernel.get_source(), kernel.get_destination(), kernel.get_wait_completed(), "")
      .process();
}

}  // namespace

CameraProfileKernel::CameraProfileKernel(const void* command_queue, const State& state,
                                         const std::shared_ptr<TextureHolder>& source,
                                         const std::shared_ptr<TextureHolder>& destination, bool wait,
                                         const std::string& library_path)
    : Kernel(command_queue, camera_kernel_name, source, destination, wait, library_path) {
  update_state(state);
}

CameraProfileKernel::~CameraProfileKernel() = default;

void CameraProfileKernel::update_state(const State& state) {
  state_ = state;
  profile_ = look_up<camera_profile_cache, CameraProfile>(get_command_queue(), state_.input.camera.profile,
                                                          ProfileKind::camera, state.input.space,
                                                          MVLN_TransformDirection_Profile);
}

// A profile whose LUT is empty counts as none.
bool CameraProfileKernel::has_lut() const { return profile_ && profile_->get(); }

void CameraProfileKernel::process() {
  if (has_lut()) {
    Kernel::process();
  } else {
    pass_through(*this);
  }
}

void CameraProfileKernel::setup(CommandEncoder& encoder) {
  if (has_lut()) encoder.set(profile_->get()->get_texture(), shaders::abi::camera_profile::lut);
}

FilmBaseProfileKernel::FilmBaseProfileKernel(const void* command_queue, const states::FilmProfile& film_record,
                                             const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction,
                                             ProfileKind kind, const std::shared_ptr<TextureHolder>& source,
                                             const std::shared_ptr<TextureHolder>& destination, bool wait,
                                             const std::string& library_path)
    : Kernel(command_queue, film_kernel_name, source, destination, wait, library_path), kind_(kind) {
  // Runs the base update_state; a derived constructor that adjusts the record must call its own
  // update_state afterwards, as the print kernel does.
  update_state(film_record, space, direction);
}

FilmBaseProfileKernel::~FilmBaseProfileKernel() = default;

void FilmBaseProfileKernel::update_state(const states::FilmProfile& film_record, const _MVLN_StreamSpace_& space,
                                         MVLN_TransformDirection direction) {
  film_ = film_record;
  space_ = space;
  direction_ = direction;
  profile_ = look_up<film_profile_cache, FilmProfile>(get_command_queue(), film_.profile, kind_, space_, direction_);
}

bool FilmBaseProfileKernel::has_luts() const {
  // Slots 0 to 2 (nominal, pulled, pushed) are required; slot 3 is never checked or bound here.
  return profile_ && profile_->get(0) && profile_->get(1) && profile_->get(2);
}

void FilmBaseProfileKernel::process() {
  if (has_luts()) {
    Kernel::process();
  } else {
    pass_through(*this);
  }
}

void FilmBaseProfileKernel::setup(CommandEncoder& encoder) {
  namespace arg = shaders::abi::film_profile;
  // Each present slot is bound on its own; with any of the three missing, process does not
  // dispatch this shader.
  if (profile_) {
    const int indexes[] = {arg::lut_nominal, arg::lut_pulled, arg::lut_pushed};
    for (std::size_t slot = 0; slot < 3; ++slot) {
      if (profile_->get(slot)) encoder.set(profile_->get(slot)->get_texture(), indexes[slot]);
    }
    const int pair_indexes[] = {arg::pair_pulled, arg::pair_pushed};
    // get_pair reads pairs_[slot − 1], so slot 1 binds pair_pulled and slot 2 binds pair_pushed.
    for (std::size_t slot = 1; slot < 3; ++slot) {
      if (profile_->get_pair(slot)) encoder.set(profile_->get_pair(slot), pair_indexes[slot - 1]);
    }
  }
  // The scalar parameters are set whether or not a profile exists.
  encoder.set(film_.opacity.get_normalized_value(), arg::opacity);
  encoder.set(film_.iso_index, arg::iso_index);
  encoder.set(iso_weight(film_.iso_index), arg::iso_weight);
  encoder.set(film_.compression_enabled, arg::compression);
  encoder.set(film_.compression_impact.get_normalized_value(), arg::compression_impact);
  encoder.set(film_.compensate_paper, arg::compensate_paper);
}

float FilmBaseProfileKernel::iso_weight(float iso_index) {
  // Example: ISO index 0 gives weight 1, 0.5 gives exp(−0.5) ≈ 0.607, and 1 gives exp(−2) ≈ 0.135;
  // the sign of the index does not matter.
  const float spread = 2.0f * iso_index;
  return std::exp(-0.5f * (spread * spread));
}

FilmProfileKernel::FilmProfileKernel(const void* command_queue, const State& state,
                                     const std::shared_ptr<TextureHolder>& source,
                                     const std::shared_ptr<TextureHolder>& destination, bool wait,
                                     const std::string& library_path)
    : FilmBaseProfileKernel(command_queue, state.film, state.input.space, MVLN_TransformDirection_Profile,
                            ProfileKind::film, source, destination, wait, library_path) {}

FilmProfileKernel::~FilmProfileKernel() = default;

void FilmProfileKernel::update_state(const State& state) {
  FilmBaseProfileKernel::update_state(state.film, state.input.space, MVLN_TransformDirection_Profile);
}

FilmPrintProfileKernel::FilmPrintProfileKernel(const void* command_queue, const State& state,
                                               const std::shared_ptr<TextureHolder>& source,
                                               const std::shared_ptr<TextureHolder>& destination, bool wait,
                                               const std::string& library_path)
    : FilmBaseProfileKernel(command_queue, state.print_options.print_media, state.input.space,
                            MVLN_TransformDirection_Profile, ProfileKind::print, source, destination, wait,
                            library_path) {
  // The base constructor looked up the unmodified print record; this call replaces it with the
  // copy whose compression is off. The profile key does not include compression, so this second
  // lookup returns the stored profile when the first one loaded.
  update_state(state);
}

FilmPrintProfileKernel::~FilmPrintProfileKernel() = default;

void FilmPrintProfileKernel::update_state(const State& state) {
  // A copy, so the caller's state keeps its compression setting.
  State copy = state;
  copy.print_options.print_media.compression_enabled = false;
  FilmBaseProfileKernel::update_state(copy.print_options.print_media, copy.input.space,
                                      MVLN_TransformDirection_Profile);
}

FilmNormalizeKernel::FilmNormalizeKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                                         const std::shared_ptr<TextureHolder>& destination, bool option, bool wait,
                                         const std::string& library_path)
    : Kernel(command_queue, normalize_kernel_name, source, destination, wait, library_path), option_(option) {}

FilmNormalizeKernel::~FilmNormalizeKernel() = default;

// The option flag is the only argument this kernel sets here.
void FilmNormalizeKernel::setup(CommandEncoder& encoder) { encoder.set(option_, shaders::abi::clut_normalize::option); }

}  // namespace morvalen
