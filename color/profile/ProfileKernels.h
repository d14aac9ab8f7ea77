#pragma once

#include <memory>
#include <string>

#include "color/profile/Profile.h"
#include "color/profile/ProfileLibrary.h"
#include "gpu/Kernel.h"
#include "state/State.h"

namespace morvalen {

// The camera profile applied to the frame ("kernel_morvalen_camera_profile"). The profile named
// by the state's camera reference is looked up in the camera profile cache at construction and
// at every update_state, inside the user's profile library only. Without a profile with a LUT
// both process forms copy the source unchanged.
class CameraProfileKernel : public Kernel {
public:
  CameraProfileKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, bool wait, const std::string& library_path);
  ~CameraProfileKernel() override;

  void update_state(const State& state);
  void process() override;
  void setup(CommandEncoder& encoder) override;

  const std::shared_ptr<CameraProfile>& get_profile() const { return profile_; }

private:
  bool has_lut() const;

  State state_;
  std::shared_ptr<CameraProfile> profile_;
};

// A film or print stock's profile applied to the frame ("kernel_morvalen_film_profile") with the
// stock record's opacity, ISO index, compression and paper compensation. The profile is looked
// up in the film profile cache, inside the user's library and with its cache folder of `kind`.
// Without a profile whose slots 0 to 2 all hold a LUT both process forms copy the source.
class FilmBaseProfileKernel : public Kernel {
public:
  FilmBaseProfileKernel(const void* command_queue, const states::FilmProfile& film_record,
                        const _MVLN_StreamSpace_& space, MVLN_TransformDirection direction, ProfileKind kind,
                        const std::shared_ptr<TextureHolder>& source, const std::shared_ptr<TextureHolder>& destination,
                        bool wait, const std::string& library_path);
  ~FilmBaseProfileKernel() override;

  void update_state(const states::FilmProfile& film_record, const _MVLN_StreamSpace_& space,
                    MVLN_TransformDirection direction);
  void process() override;
  void setup(CommandEncoder& encoder) override;

  const std::shared_ptr<FilmProfile>& get_profile() const { return profile_; }
  // exp(−0.5 · (2 · ISO index)²), in single precision.
  static float iso_weight(float iso_index);

private:
  bool has_luts() const;

  states::FilmProfile film_;
  _MVLN_StreamSpace_ space_;
  MVLN_TransformDirection direction_;
  ProfileKind kind_;
  std::shared_ptr<FilmProfile> profile_;
};

// The negative stock: the state's film record, the input space, direction 2.
class FilmProfileKernel : public FilmBaseProfileKernel {
public:
  FilmProfileKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                    const std::shared_ptr<TextureHolder>& destination, bool wait, const std::string& library_path);
  ~FilmProfileKernel() override;

  void update_state(const State& state);
};

// The print stock's film emulation: the print media record with its compression always off.
class FilmPrintProfileKernel : public FilmBaseProfileKernel {
public:
  FilmPrintProfileKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                         const std::shared_ptr<TextureHolder>& destination, bool wait, const std::string& library_path);
  ~FilmPrintProfileKernel() override;

  void update_state(const State& state);
};

// "kernel_morvalen_clut_normalize" with its option flag at index 2.
class FilmNormalizeKernel : public Kernel {
public:
  FilmNormalizeKernel(const void* command_queue, const std::shared_ptr<TextureHolder>& source,
                      const std::shared_ptr<TextureHolder>& destination, bool option, bool wait,
                      const std::string& library_path);
  ~FilmNormalizeKernel() override;

  void setup(CommandEncoder& encoder) override;

private:
  bool option_;
};

}  // namespace morvalen
