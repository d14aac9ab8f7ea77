#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"
#include "state/StateRecords.h"

namespace morvalen {

class State;

// The film compression stage. It keeps only the film-compression record of the state: nothing
// else of a state reaches its bindings.
class FilmCompression : public Kernel {
public:
  FilmCompression(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                  const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                  const std::string& library_path);
  ~FilmCompression() override;

  void update_state(const State& state);
  void setup(CommandEncoder& encoder) override;

private:
  states::FilmCompression film_compression_;
};

}  // namespace morvalen
