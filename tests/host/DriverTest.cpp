#include <gtest/gtest.h>

#include <string>

#include "host/Driver.h"
#include "host/Tiles.h"
#include "support/TempHome.h"

namespace morvalen::host {
namespace {

// The host makes the destination before it asks the effect for its rectangle; a destination of
// another size than the effect names is refused, not rendered into.
TEST(DriverTest, RefusesADestinationOfAnotherSizeThanTheEffectNames) {
  test::TempHome home;
  Driver driver;
  const auto state = driver.plugin_state(sdk::make_time(0, 24));
  ASSERT_TRUE(state.has_value());
  const auto source = make_tile(64, 48);
  struct Case {
    std::size_t width, height;
    bool renders;
  };
  const Case cases[] = {{64, 48, true}, {32, 16, false}, {64, 49, false}};
  for (const Case& c : cases) {
    const auto destination = make_tile(c.width, c.height);
    const auto rendered = driver.render(source, destination, *state, sdk::make_time(0, 24));
    EXPECT_EQ(rendered.has_value(), c.renders) << c.width << "x" << c.height;
    if (!rendered) {
      EXPECT_EQ(rendered.error().localized_description(),
                "The effect asked for a destination of (0, 0)-(64, 48), the host's image is (0, 0)-(" +
                    std::to_string(c.width) + ", " + std::to_string(c.height) + ")");
    }
  }
}

}  // namespace
}  // namespace morvalen::host
