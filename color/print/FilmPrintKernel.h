#pragma once

#include <memory>
#include <string>

#include "color/lut/CLut.h"
#include "gpu/Kernel.h"
#include "state/State.h"

namespace morvalen {

namespace impl {

// Bakes the print model of the state's print settings into a 65 × 65 × 65 print LUT
// ("kernel_film_print_lut" from the identity LUT of its command queue, made once per queue, into
// the print LUT) at every process.
class FilmPrintKernelProfile : public morvalen::Kernel {
public:
  static constexpr std::uint32_t lut_size = 65;

  FilmPrintKernelProfile(const void* command_queue, const State& state, bool wait, const std::string& library_path);
  ~FilmPrintKernelProfile() override;

  void update_state(const State& state) { state_ = state; }
  // Both forms bake; the textures of the second are ignored.
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void setup(CommandEncoder& encoder) override;

  const std::shared_ptr<CLut>& get_print_lut() const { return print_lut_; }

private:
  State state_;
  std::shared_ptr<CLut> identity_lut_;
  std::shared_ptr<CLut> print_lut_;
};

}  // namespace impl

// The print stage ("kernel_film_print"): the print LUT applied to the frame with the print
// strength, and the print settings for the colours beyond the LUT's lattice. The LUT is baked at every update_state and, when no update_state came first, before
// the first process.
class FilmPrintKernel : public Kernel {
public:
  FilmPrintKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination, bool wait, const std::string& library_path);
  ~FilmPrintKernel() override;

  void update_state(const State& state);
  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void setup(CommandEncoder& encoder) override;

  const std::shared_ptr<impl::FilmPrintKernelProfile>& get_profile() const { return profile_; }

  // The strength of the print: min(1, ln(500·t + 1)) with t = |exposure / 3| + |tonal contrast|
  // + |colour density| (normalised), in single precision; 1 with print film emulation.
  static float get_strength(const states::Print& print);

private:
  bool bake_pending_;
  State state_;
  std::shared_ptr<impl::FilmPrintKernelProfile> profile_;
};

}  // namespace morvalen
