/*
 * Tests Filter, which runs a chain of kernels and sub-filters from a source texture to a
 * destination texture. Counter kernels add one to each texel and record the texture each run
 * writes. A dispatch trace is then turned into readable routes, such as "count ping>pong", by
 * matching texture memory against the source, the destination and the labelled ping and pong
 * intermediates. The cases cover alternation through intermediates, the final copy by pass,
 * in-place runs, sub-filters, lookup and enabling of items by index or object, and failures.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "GpuFixture.h"
#include "gpu/Filter.h"
#include "gpu/Kernel.h"
#include "mtl/DispatchTrace.h"
#include "shaders/abi/filters/Pass.h"
#include "support/TestShaderContracts.h"

namespace morvalen {
namespace {

namespace count_abi = shaders::abi::test_library::count;
namespace pass_abi = shaders::abi::pass;
// A filter runs counting kernels and passes alike: both read and write their textures at one place.
static_assert(std::uint32_t{count_abi::source} == pass_abi::source &&
              std::uint32_t{count_abi::destination} == pass_abi::destination);

// A counting kernel (destination = source + 1) that remembers every texture it wrote.
class Counter : public Kernel {
public:
  // Made without textures; the filter sets the source and destination before each run.
  Counter(const void* queue, std::vector<std::shared_ptr<TextureHolder>>& outputs)
      : Kernel(queue, count_abi::name, nullptr, nullptr, true, test::test_library_path), outputs_(outputs) {}

  // Throws before dispatching when fail is set, and records the destination that the filter chose
  // before running the kernel.
  void process() override {
    if (fail) throw std::runtime_error("count failed");
    outputs_.push_back(get_destination());
    Kernel::process();
  }

  bool fail = false;

private:
  // A reference to the fixture's outputs vector, so the fixture must outlive every counter.
  std::vector<std::shared_ptr<TextureHolder>>& outputs_;
};

class NamedFilter : public Filter {
public:
  NamedFilter(const void* queue, std::string name) : Filter(queue, nullptr, nullptr, true, "") {
    // The name replaces the default one in the labels of the intermediates.
    set_name(std::move(name));
  }
};

class FilterTest : public test::GpuTest {
protected:
  std::shared_ptr<Counter> counter() { return std::make_shared<Counter>(queue(), outputs); }

  std::shared_ptr<TextureHolder> zeros(std::size_t width, std::size_t height) {
    // 16 bytes per texel is four 32-bit floats, all zero.
    return texture(desc(width, height), std::vector<std::byte>(width * height * 16));
  }

  // Each dispatch as "function input>output", the textures named source, destination, ping or
  // pong (by their labels).
  std::vector<std::string> runs(const mtl::ScopedDispatchTrace& trace, const std::shared_ptr<TextureHolder>& source,
                                const std::shared_ptr<TextureHolder>& destination) const {
    std::map<const void*, std::string> names;
    for (const auto& output : outputs) {
      const std::string label = output->get_desc().label;
      // Intermediates are recognised by the label suffix. Only textures some counter wrote can be
      // named this way.
      if (label.ends_with("ping texture")) names[output->get_memory()] = "ping";
      if (label.ends_with("pong texture")) names[output->get_memory()] = "pong";
    }
    // Destination and source are assigned last, so their names win. If both are one texture it is
    // named "source".
    names[destination->get_memory()] = "destination";
    names[source->get_memory()] = "source";
    std::vector<std::string> result;
    for (const mtl::TracedDispatch& dispatch : trace.records(queue())) {
      // Any function other than pass is reported as "count". A texture not in names maps to an
      // empty string.
      const std::string function = dispatch.function == "kernel_morvalen_pass" ? "pass" : "count";
      result.push_back(function + " " + names[dispatch.texture(count_abi::source)->object] + ">" +
                       names[dispatch.texture(count_abi::destination)->object]);
    }
    return result;
  }

  static float red_of(const TextureHolder& texture) {
    std::vector<float> texels;
    // get_contents returns false when it succeeds.
    EXPECT_FALSE(texture.get_contents(texels));
    return texels.at(0);
  }

  std::vector<std::shared_ptr<TextureHolder>> outputs;
};

TEST_F(FilterTest, RunsItemsThroughPingAndPongAndCopiesOnlyWhenTheLastCannotWriteTheDestination) {
  struct Case {
    const char* name;
    std::vector<bool> enabled;
    bool in_place;
    std::vector<std::string> runs;
    float count;
  };
  // Disabled items do not run. Runs alternate source > ping > pong, and the last run writes the
  // destination. When the routes end on an intermediate, as with the middle or the last item off,
  // a pass copies it to the destination. An empty chain, or an in-place chain with everything off,
  // is a single pass. In place, every item works on the destination. count is the destination's
  // red value, one per counting run.
  const Case cases[] = {
      {"empty chain", {}, false, {"pass source>destination"}, 0},
      {"one item", {true}, false, {"count source>destination"}, 1},
      {"three items", {true, true, true}, false, {"count source>ping", "count ping>pong", "count pong>destination"}, 3},
      {"middle item off",
       {true, false, true},
       false,
       {"count source>ping", "count ping>pong", "pass pong>destination"},
       2},
      {"last item off", {true, false}, false, {"count source>ping", "pass ping>destination"}, 1},
      {"in place", {true, true}, true, {"count source>destination", "count destination>destination"}, 2},
      {"in place, all off", {false, false}, true, {"pass source>destination"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outputs.clear();
    const auto source = zeros(4, 4);
    const auto destination = zeros(4, 4);
    Filter filter(queue(), source, destination, true, "");
    for (const bool enabled : c.enabled) filter.add(counter(), enabled, false);
    mtl::ScopedDispatchTrace trace;
    filter.process(c.in_place);
    EXPECT_EQ(runs(trace, source, destination), c.runs);
    EXPECT_EQ(red_of(*destination), c.count);
    // The source is never written.
    EXPECT_EQ(red_of(*source), 0.0f);
  }
}

TEST_F(FilterTest, IntermediatesAreDevicePrivateAndNamedAfterTheFilter) {
  const auto source = zeros(4, 4);
  const auto destination = zeros(4, 4);
  Filter plain(queue(), source, destination, true, "");
  // add returns the filter, so calls chain. Process runs three counters: ping, pong, then the
  // destination itself.
  plain.add(counter()).add(counter()).add(counter()).process();
  ASSERT_EQ(outputs.size(), 3u);
  // Without a name, the label carries the filter's default name in brackets.
  EXPECT_EQ(outputs[0]->get_desc().label, "Filter[N8morvalen6FilterE] ping texture");
  EXPECT_EQ(outputs[1]->get_desc().label, "Filter[N8morvalen6FilterE] pong texture");
  EXPECT_EQ(outputs[0]->get_desc().mem_flags, MemoryDesc::device_private);
  EXPECT_EQ(outputs[1]->get_desc().mem_flags, MemoryDesc::device_private);
  EXPECT_EQ(outputs[2], destination);

  outputs.clear();
  NamedFilter film(queue(), "Film Filter");
  // This overload takes the source and destination at the call.
  film.add(counter()).add(counter()).process(source, destination);
  EXPECT_EQ(film.get_name(), "Film Filter");
  EXPECT_EQ(outputs.at(0)->get_desc().label, "Filter[Film Filter] ping texture");
}

TEST_F(FilterTest, ASmallerSourceGivesTheIntermediatesItsDescription) {
  const auto source = zeros(4, 4);
  const auto destination = zeros(8, 8);
  Filter filter(queue(), source, destination, true, "");
  mtl::ScopedDispatchTrace trace;
  // With a destination of another size, even the last counter writes an intermediate, and pass
  // resamples it to 8 × 8.
  filter.add(counter()).add(counter()).process();
  EXPECT_EQ(runs(trace, source, destination),
            (std::vector<std::string>{"count source>ping", "count ping>pong", "pass pong>destination"}));
  // The intermediates take the source's size.
  for (const auto& output : outputs) EXPECT_EQ(output->get_width(), 4u);
  std::vector<float> texels;
  ASSERT_FALSE(destination->get_contents(texels));
  // Every texel shows both counts after resampling, because uniform values stay uniform.
  for (std::size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], 2.0f) << i;
}

TEST_F(FilterTest, OneTextureAsSourceAndDestination) {
  const auto frame = zeros(4, 4);
  {
    mtl::ScopedDispatchTrace trace;
    // An empty filter whose source is its destination has nothing to copy and dispatches nothing.
    Filter(queue(), frame, frame, true, "").process();
    EXPECT_TRUE(trace.records(queue()).empty());
  }
  // Not in place, the item does not read and write the same texture: it goes through the ping
  // texture and back.
  mtl::ScopedDispatchTrace trace;
  Filter filter(queue(), frame, frame, true, "");
  filter.add(counter()).process();
  const auto dispatches = trace.records(queue());
  ASSERT_EQ(dispatches.size(), 2u);
  EXPECT_EQ(dispatches[0].texture(count_abi::source)->object, frame->get_memory());
  EXPECT_NE(dispatches[0].texture(count_abi::destination)->object, frame->get_memory());
  EXPECT_EQ(dispatches[1].function, "kernel_morvalen_pass");
  EXPECT_EQ(dispatches[1].texture(pass_abi::destination)->object, frame->get_memory());
  EXPECT_EQ(red_of(*frame), 1.0f);
}

TEST_F(FilterTest, ASubFilterRunsWithItsOwnInPlaceFlag) {
  const auto source = zeros(4, 4);
  const auto destination = zeros(4, 4);
  auto inner = std::make_shared<Filter>(queue(), nullptr, nullptr, true, "");
  inner->add(counter()).add(counter());
  Filter outer(queue(), source, destination, true, "");
  // Added enabled, with true as the sub-filter's own in-place flag. The expected routes match the
  // "in place" case above.
  outer.add(inner, true, true);
  mtl::ScopedDispatchTrace trace;
  outer.process();
  EXPECT_EQ(runs(trace, source, destination),
            (std::vector<std::string>{"count source>destination", "count destination>destination"}));
  EXPECT_EQ(red_of(*destination), 2.0f);
  EXPECT_EQ(inner->get_source(), source);
}

TEST_F(FilterTest, ItemsAreFoundAndSwitchedByIndexOrObject) {
  const auto first = counter();
  const auto second = counter();
  const auto stranger = counter();
  const auto sub = std::make_shared<Filter>(queue(), nullptr, nullptr, true, "");
  Filter filter(queue(), zeros(2, 2), zeros(2, 2), true, "");
  // The sub-filter is added disabled at index 1.
  filter.add(first).add(sub, false).add(second);

  EXPECT_EQ(filter.get_index_of(second), 2);
  EXPECT_EQ(filter.get_index_of(sub), 1);
  EXPECT_EQ(filter.get_index_of(stranger), -1);
  // Null pointers of either item type find nothing.
  EXPECT_EQ(filter.get_index_of(std::shared_ptr<Kernel>()), -1);
  EXPECT_EQ(filter.get_index_of(std::shared_ptr<Filter>()), -1);

  EXPECT_FALSE(filter.is_enable(sub));
  // set_enable returns true when it finds the item. It returns false for an unknown object and for
  // an index outside 0 to 2.
  EXPECT_TRUE(filter.set_enable(sub, true));
  EXPECT_TRUE(filter.is_enable(1));
  EXPECT_TRUE(filter.set_enable(second, false));
  EXPECT_FALSE(filter.is_enable(second));
  EXPECT_FALSE(filter.set_enable(stranger, false));
  EXPECT_FALSE(filter.is_enable(stranger));
  EXPECT_FALSE(filter.set_enable(3, true));
  EXPECT_FALSE(filter.set_enable(-1, true));
  EXPECT_FALSE(filter.is_enable(7));
  EXPECT_TRUE(filter.is_enable(first));

  EXPECT_EQ(filter.get_item_at(0).value(), first);
  // The slot of a sub-filter yields a null kernel pointer.
  EXPECT_EQ(filter.get_item_at(1).value(), nullptr);
  const auto missing = filter.get_item_at(3);
  ASSERT_FALSE(missing.has_value());
  // An index beyond the chain gives an error instead of a value.
  EXPECT_EQ(missing.error().value(), 503);
}

TEST_F(FilterTest, FailuresAndMissingTextures) {
  const auto source = zeros(4, 4);
  const auto destination = zeros(4, 4);

  // No source: nothing runs.
  mtl::ScopedDispatchTrace trace;
  // With a null source the filter returns without dispatching and without throwing.
  Filter(queue(), nullptr, destination, true, "").add(counter()).process();
  EXPECT_TRUE(trace.records(queue()).empty());

  // Items without a destination are refused before anything runs.
  Filter blind(queue(), source, nullptr, true, "");
  blind.add(counter());
  // The check comes before any dispatch, so the trace stays empty.
  EXPECT_THROW(blind.process(), std::runtime_error);
  EXPECT_TRUE(trace.records(queue()).empty());

  // An item's exception passes through and stops the run.
  const auto failing = counter();
  failing->fail = true;
  Filter filter(queue(), source, destination, true, "");
  filter.add(counter()).add(failing).add(counter());
  EXPECT_THROW(filter.process(), std::runtime_error);
  // The same trace now holds only the first counter's run. The failing item threw before
  // dispatching, and the third item never ran.
  EXPECT_EQ(trace.records(queue()).size(), 1u);
}

}  // namespace
}  // namespace morvalen
