#include "processor/Film.h"

#include "filters/PassKernel.h"
#include "gpu/TextureHolder.h"
#include "processor/Base.h"
#include "processor/Post.h"
#include "state/State.h"

namespace morvalen::processor {

namespace {

bool same_texture(const std::shared_ptr<TextureHolder>& a, const std::shared_ptr<TextureHolder>& b) {
  return a && b && (a == b || a->get_memory() == b->get_memory());
}

}  // namespace

Film::Film(const void* command_queue, const State& state, bool reserved, const std::shared_ptr<TextureHolder>& source,
           const std::shared_ptr<TextureHolder>& destination, const OverlaySettings& overlay_settings, bool wait,
           const std::string& library_path)
    : Filter(command_queue, source, destination, wait, library_path),
      base_(std::make_shared<Base>(command_queue, state, reserved, source, destination, wait, library_path)),
      post_(std::make_shared<Post>(command_queue, state, source, source, destination, overlay_settings, wait,
                                   library_path)),
      wait_(wait),
      library_path_(library_path) {
  set_name("Film Filter");
  add(base_, true, true);
  add(post_, true, true);
  base_->update_state(state);
  post_->update_state(state);
}

Film::Film(const void* command_queue)
    : Film(command_queue, State(), false, nullptr, nullptr, OverlaySettings{}, Command::WAIT_UNTIL_COMPLETED, "") {}

Film::~Film() = default;

void Film::update_state(const State& state) {
  base_->update_state(state);
  post_->update_state(state);
}

void Film::set_source(const std::shared_ptr<TextureHolder>& source) {
  Filter::set_source(source);
  post_->set_input(source);
}

Filter& Film::process(bool in_place) {
  const std::shared_ptr<TextureHolder> source = get_source();
  const std::shared_ptr<TextureHolder> destination = get_destination();
  if (!source || !destination) return Filter::process(in_place);
  const auto copy = [&](const std::shared_ptr<TextureHolder>& from, const std::shared_ptr<TextureHolder>& to) {
    PassKernel(get_command_queue(), from, to, wait_, library_path_).process();
  };

  // One texture as both source and destination: the chain writes a texture of its own, so the
  // frame it reads stays whole until the result replaces it.
  if (same_texture(source, destination)) {
    TextureDesc desc = destination->get_desc();
    desc.label = "Filter[" + get_name() + "] result texture";
    const std::shared_ptr<TextureHolder> result = desc.make(get_command_queue());
    Filter::set_destination(result);
    try {
      Filter::process(in_place);
    } catch (...) {
      Filter::set_destination(destination);
      throw;
    }
    Filter::set_destination(destination);
    copy(result, destination);
    return *this;
  }

  try {
    return Filter::process(in_place);
  } catch (...) {
    // The post chain writes the destination in place, so a failure there would leave a partly
    // processed frame: put the untouched source back. Should that copy fail too, the first
    // failure is the one reported.
    try {
      copy(source, destination);
    } catch (...) {
    }
    throw;
  }
}

}  // namespace morvalen::processor
