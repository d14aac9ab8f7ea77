#pragma once

#include <memory>
#include <string>

#include "gpu/Kernel.h"
#include "state/State.h"

namespace morvalen {

// Halation and bloom in one stage, when the chain includes both: each enabled effect is rendered
// from the mixer's source into a full-size layer of its own (the halation without its mask view,
// the bloom with its mask view, which leaves its light alone), and "kernel_halation_bloom_mixer"
// combines source and layers into the destination. The caller's two mask-view switches reach the
// mixer function separately. The layers exist only while process() runs.
class HalationBloomMixer : public Kernel {
public:
  HalationBloomMixer(const void* command_queue, const State& state, const std::shared_ptr<TextureHolder>& source,
                     const std::shared_ptr<TextureHolder>& destination, bool wait_until_completed,
                     const std::string& library_path);
  ~HalationBloomMixer() override;

  // Keeps the two mask-view switches of `state`, then copies it with the bloom's mask view on and
  // the halation's off.
  void update_state(const State& state);
  const State& get_state() const { return state_; }

  void process() override;
  void process(const std::shared_ptr<TextureHolder>& source,
               const std::shared_ptr<TextureHolder>& destination) override;
  void setup(CommandEncoder& encoder) override;
  void set_source(const std::shared_ptr<TextureHolder>& source) override;

  void alloc_textures();
  void free_textures();

private:
  State state_;
  bool bloom_mask_view_ = false;
  bool halation_mask_view_ = false;
  std::shared_ptr<TextureHolder> bloom_texture_;
  std::shared_ptr<TextureHolder> halation_texture_;
};

}  // namespace morvalen
