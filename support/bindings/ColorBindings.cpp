// The host code of the colour functions: identity LUTs, every conversion, the stream transform,
// the print stage, and the profile kernels over a small library of their own.
#include <filesystem>
#include <string>

#include "color/lut/CLutIdentity.h"
#include "color/lut/CLutTransform.h"
#include "color/print/FilmPrintKernel.h"
#include "color/profile/ProfileCache.h"
#include "color/profile/ProfileKernels.h"
#include "color/profile/ProfileLibrary.h"
#include "color/stream/StreamTransform.h"
#include "common/Defaults.h"
#include "common/SimpleSingleton.h"
#include "shaders/abi/color/CameraProfile.h"
#include "shaders/abi/color/ClutNormalize.h"
#include "shaders/abi/color/FilmPrint.h"
#include "shaders/abi/color/FilmPrintLut.h"
#include "shaders/abi/color/FilmProfile.h"
#include "shaders/abi/color/LutConversion.h"
#include "shaders/abi/color/LutIdentity.h"
#include "shaders/abi/color/StreamTransform.h"
#include "support/LutContainerWriter.h"
#include "support/TempDir.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

namespace abi = shaders::abi;
namespace fs = std::filesystem;

// One LUT of each kind with 4 points per axis (a square one of level 2).
std::shared_ptr<CLut> lut_of(const void* queue, CLut::Type type) {
  // Any type that is neither 1d nor 2d falls through to a 3D LUT. The identity cases only call
  // this, so building the identity is itself what dispatches their function.
  if (type == CLut::type_1d) return std::make_shared<CLut1DIdentity>(queue, 4, true, "");
  if (type == CLut::type_2d) return std::make_shared<CLut2DIdentity>(queue, 4, true, "");
  return std::make_shared<CLut3DIdentity>(queue, 4, true, "");
}

// A from == to pair gives the resample cases. The source LUT is built first, which dispatches an
// identity function that those functions' own cases check.
BindingCase conversion(const char* function, CLut::Type from, CLut::Type to) {
  return {function, [from, to](const BindingContext& gpu) {
            const std::shared_ptr<CLut> source = lut_of(gpu.queue(), from);
            // Only the transform's constructor runs here; no process call follows it.
            CLutTransform(gpu.queue(), *source, to, 0, _MVLN_StreamSpace_(), MVLN_TransformDirection_Profile, true, "");
          }};
}

// A library of one film stock (three LUTs) and one camera profile, the render road's library
// while the case runs.
class ProfileLibrary {
public:
  // Writes a film container with three LUT images and a camera container with one, each of 4
  // points, under a temporary directory. It then points the library singleton's first folder
  // there.
  ProfileLibrary() {
    fs::create_directories(dir_.path() / "LUTs");
    LutContainerWriter film(LutContainerWriter::Kind::film, Defaults::key);
    for (int i = 0; i < 3; ++i) film.payload(make_lut_png(4));
    film.write(dir_ / "LUTs/film.mlut");
    LutContainerWriter(LutContainerWriter::Kind::camera, Defaults::key)
        .payload(make_lut_png(4))
        .write(dir_ / "LUTs/camera.clut");
    // The remaining three folders are set to empty strings.
    library().set_folders({dir_.path().string(), "", "", ""});
  }
  // Clears the library and both profile caches, so that no later case reads profiles loaded from
  // this directory.
  ~ProfileLibrary() {
    library().clear();
    SimpleSingleton<film_profile_cache>::Instance().invalidate();
    SimpleSingleton<camera_profile_cache>::Instance().invalidate();
  }

  static State state() {
    State state;
    // Both paths lead with a slash and name the files the constructor wrote under LUTs.
    state.film.profile.local_path = "/LUTs/film.mlut";
    state.input.camera.profile.local_path = "/LUTs/camera.clut";
    return state;
  }

private:
  static profile_library& library() { return SimpleSingleton<profile_library>::Instance(); }
  // As a member, dir_ is destroyed after the destructor body, so the directory still exists while
  // the library and caches are cleared.
  TempDir dir_;
};

// One run serves both print functions, the LUT one and the plain one.
void print_stage(const BindingContext& gpu) {
  State state;
  state.print_options.exposure = 0.5f;
  FilmPrintKernel(gpu.queue(), state, gpu.texture(), gpu.target(), true, "").process();
}

}  // namespace

// The profile cases list their LUT arguments as optional, so a dispatch of theirs may leave them
// unbound; each must still be bound by at least one dispatch.
BindingCases color_binding_cases() {
  using T = CLut::Type;
  namespace conv = abi::lut_conversion;
  return {
      {abi::lut_identity::name_1d, [](const BindingContext& gpu) { lut_of(gpu.queue(), T::type_1d); }},
      {abi::lut_identity::name_2d, [](const BindingContext& gpu) { lut_of(gpu.queue(), T::type_2d); }},
      {abi::lut_identity::name_3d, [](const BindingContext& gpu) { lut_of(gpu.queue(), T::type_3d); }},
      conversion(conv::convert_1d_to_2d, T::type_1d, T::type_2d),
      conversion(conv::convert_1d_to_3d, T::type_1d, T::type_3d),
      conversion(conv::convert_2d_to_1d, T::type_2d, T::type_1d),
      conversion(conv::convert_2d_to_3d, T::type_2d, T::type_3d),
      conversion(conv::convert_3d_to_1d, T::type_3d, T::type_1d),
      conversion(conv::convert_3d_to_2d, T::type_3d, T::type_2d),
      conversion(conv::resample_2d, T::type_2d, T::type_2d),
      conversion(conv::resample_3d, T::type_3d, T::type_3d),
      {abi::stream_transform::name,
       [](const BindingContext& gpu) {
         // Runs in the input direction, while the conversions above use the profile direction.
         StreamTransform(gpu.queue(), gpu.texture(), gpu.target(), _MVLN_StreamSpace_(), MVLN_TransformDirection_Input,
                         1.0f, true, "")
             .process();
       }},
      {abi::film_print_lut::name, print_stage},
      {abi::film_print::name, print_stage},
      {abi::camera_profile::name,
       [](const BindingContext& gpu) {
         // Lives until the lambda ends, so the kernel runs against the temporary library and the
         // singletons are reset right after.
         const ProfileLibrary library;
         CameraProfileKernel(gpu.queue(), ProfileLibrary::state(), gpu.texture(), gpu.target(), true, "").process();
       },
       {"lut"}},
      {abi::film_profile::name,
       [](const BindingContext& gpu) {
         // Same lifetime as the camera case: the film stock's three LUTs can be read only while
         // this object lives.
         const ProfileLibrary library;
         FilmProfileKernel(gpu.queue(), ProfileLibrary::state(), gpu.texture(), gpu.target(), true, "").process();
       },
       {"lut_nominal", "lut_pulled", "lut_pushed"}},
      {abi::clut_normalize::name,
       [](const BindingContext& gpu) {
         FilmNormalizeKernel(gpu.queue(), gpu.texture(), gpu.target(), false, true, "").process();
       }},
  };
}

}  // namespace morvalen::test::bindings
