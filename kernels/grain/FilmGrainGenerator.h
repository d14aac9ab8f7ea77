#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"

namespace morvalen {

// Writes the grain of one frame into its destination, the grain texture: runs
// "kernel_film_grain_generator", or its 8-bit twin for an RGBA8 grain texture, with the options
// and one fresh draw of the film grain's random engines per dispatch.
class FilmGrainGenerator : public Kernel {
public:
  struct Options {
    int option_a = 1;
    float cluster_size = 0.0f;
    float scale = 1.0f;
    int option_b = 1;
    float color = 0.5f;
    float rotation = 0.0f;
    bool is_8bit = false;
  };

  FilmGrainGenerator(const void* command_queue, const Options& options, const std::shared_ptr<TextureHolder>& source,
                     const std::shared_ptr<TextureHolder>& destination,
                     bool wait_until_completed = Command::WAIT_UNTIL_COMPLETED, const std::string& library_path = "");
  ~FilmGrainGenerator() override;

  void update_options(const Options& options);
  const Options& get_options() const { return options_; }

  // Binds the options from index 2 on and the frame's random draw.
  void setup(CommandEncoder& encoder) override;

private:
  Options options_;
};

}  // namespace morvalen
