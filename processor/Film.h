#pragma once

#include <memory>
#include <string>

#include "gpu/Filter.h"
#include "processor/OverlaySettings.h"

namespace morvalen {

class State;

namespace processor {

class Base;
class Post;

// The whole render chain of one frame ("Film Filter"): the film-look chain run in place in a
// working texture of the destination's description, then the post chain run in place into the
// destination (or, when source and destination descriptions differ, into a second working
// texture copied into the destination at the end).
//
// A failure anywhere in the chain leaves the destination holding the untouched source frame,
// never a partly processed one, and the exception passes on. `reserved` is handed to Base,
// which does not read it.
class Film : public Filter {
public:
  Film(const void* command_queue, const State& state, bool reserved, const std::shared_ptr<TextureHolder>& source,
       const std::shared_ptr<TextureHolder>& destination, const OverlaySettings& overlay_settings, bool wait,
       const std::string& library_path);
  // The chain of the default state (without any include mask), no textures, the process-wide
  // default wait flag and library: for a caller that feeds one Film frame after frame.
  explicit Film(const void* command_queue);
  ~Film() override;

  void update_state(const State& state);
  // Also rebinds the untouched frame of the post chain's output blend.
  void set_source(const std::shared_ptr<TextureHolder>& source) override;
  using Filter::process;
  Filter& process(bool in_place) override;

  const std::shared_ptr<Base>& get_base() const { return base_; }
  const std::shared_ptr<Post>& get_post() const { return post_; }

private:
  std::shared_ptr<Base> base_;
  std::shared_ptr<Post> post_;
  // What the copies of process() run with: the chain's wait flag and library.
  bool wait_;
  std::string library_path_;
};

}  // namespace processor
}  // namespace morvalen
