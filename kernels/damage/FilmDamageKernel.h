#pragma once

#include <memory>
#include <string>

#include "filters/PassKernel.h"
#include "state/State.h"

namespace morvalen {

// The film damage stage: each enabled damage kind of the state's film-damage record, in list
// order, drawn over the frame by a patch kernel, with its opacity, chromaticity and amount scaled
// by the record's overall sliders. The first kind reads the stage's source, every later one draws
// over the destination in place. With nothing to draw the source is copied.
class FilmDamageKernel : public PassKernel {
public:
  FilmDamageKernel(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                   const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                   const std::string& library_path);
  ~FilmDamageKernel() override;

  void update_state(const State& state);

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;

private:
  State state_;
};

}  // namespace morvalen
