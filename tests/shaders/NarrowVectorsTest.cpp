// MORVALEN_NARROW_VECTORS, read once as a process starts to choose its forms: set, it leaves only
// the 8-lane forms to run. Shown in child runs of this program, each started with the variable as
// the case gives it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ChildRun.h"
#include "shaders/runtime/FastMath.h"

namespace morvalen::shaders {
namespace {

const char* form_name(bool wide) { return wide ? "16 lanes" : "8 lanes"; }

TEST(NarrowVectorsChild, DISABLED_ReportsTheForms) { ASSERT_TRUE(test::write_report(form_name(fast::wide_vectors()))); }

// The forms of a child run whose MORVALEN_NARROW_VECTORS is `value` (removed without one).
std::string forms_with(const std::optional<std::string>& value) {
  const test::ChildRun child =
      test::run_in_child("NarrowVectorsChild.DISABLED_ReportsTheForms", {{"MORVALEN_NARROW_VECTORS", value}});
  EXPECT_EQ(child.exit_code, 0) << child.output;
  return child.report;
}

TEST(NarrowVectors, SetToAnythingButNothingOrZeroOnlyTheNarrowFormsRun) {
  const std::string unset = forms_with(std::nullopt);
  ASSERT_TRUE(unset == form_name(true) || unset == form_name(false)) << "reported: '" << unset << "'";
  // Unswitched, this process runs the forms of the processor, as an unswitched child must.
  if (!fast::narrow_vectors_forced()) {
    EXPECT_EQ(unset, form_name(fast::wide_vectors()));
  }
  const struct {
    const char* value;
    bool narrow;
  } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(forms_with(c.value), c.narrow ? form_name(false) : unset)
        << "MORVALEN_NARROW_VECTORS='" << c.value << "'";
  }
}

}  // namespace
}  // namespace morvalen::shaders
