#include <gtest/gtest.h>

#include <string>

#include "host/Driver.h"
#include "host/ParameterText.h"
#include "support/TempHome.h"

namespace morvalen::host {
namespace {

// The effect's parameters are found by id, by name where it is in one effect only, and by the
// name after the effect's, in any case; that holds for the hidden "Profile id" of each effect
// too, which lies after its effect's group. A name in both effects says how to spell each.
TEST(ParameterTextTest, FindsParametersByIdNameAndNameAfterTheirEffects) {
  test::TempHome home;
  Driver driver;
  const auto parameters = driver.store().parameters();
  struct Case {
    std::string name;
    sdk::ParameterID id;  // 0: refused with `error`
    std::string error;
  };
  const Case cases[] = {
      {"1109", 1109, ""},
      {"Exposure", 1002, ""},
      {"Gate Weave/Enabled", 1107, ""},
      {"Gate Weave/Profile id", 1109, ""},
      {"film undula/PROFILE ID", 1008, ""},
      {"Profile id", 0,
       "\"Profile id\" could mean \"Film Undula/Profile id\" (1008) or \"Gate Weave/Profile id\" (1109)"},
      {"Impact", 0, "\"Impact\" could mean \"Film Undula/Impact\" (1005) or \"Gate Weave/Impact\" (1105)"},
      {"Gate Weave/Exposure", 0, "no parameter is named \"Gate Weave/Exposure\" (--list-params lists them)"},
      {"999", 0, "no parameter has the id 999"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto found = find_parameter(parameters, c.name, error);
    EXPECT_EQ(found ? found->id : 0, c.id) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // The listing spells each name as it is found.
  const std::string listing = describe_parameters(parameters);
  for (const char* line : {"  1008  Film Undula/Profile id (hidden) ", "  1109  Gate Weave/Profile id (hidden) "}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
}

}  // namespace
}  // namespace morvalen::host
