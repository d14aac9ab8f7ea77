// Every function of the shader library is bound by its host code as its contract declares:
// each argument at its index with its kind, bytes and buffers at least as long as declared,
// nothing undeclared. The test runs, for each function of the library table, the binding cases
// registered for it (host kernels on small textures) under the dispatch trace.
//
// How a family adds its cases (a family of functions under shaders/<family>/):
//   1. Write support/bindings/<Family>Bindings.cpp (picked up by the build) defining
//        namespace morvalen::test::bindings { BindingCases <family>_binding_cases(); }
//      that returns one BindingCase per function (BindingCase.h): the function's name from its
//      contract, a run of the host kernel that dispatches it, and the arguments it binds only
//      in some modes (`optional`; the run must then reach every mode, so each is bound once).
//   2. Add the line MORVALEN_BINDING_FAMILY(<family>_binding_cases) to Families.inc.
// A function of the library without a case fails here with "no binding case for <name>".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/GpuFixture.h"
#include "mtl/DispatchTrace.h"
#include "shaders/runtime/Registry.h"
#include "support/bindings/BindingCase.h"

namespace morvalen::test::bindings {

namespace {

std::vector<std::string> library_functions() {
  const shaders::FunctionTable& table = shaders::builtin_function_table();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < table.count; ++i) names.emplace_back(table.entries[i]->name);
  return names;
}

bool is_texture(const mtl::TracedBinding& binding) { return binding.kind == mtl::TracedBinding::Kind::texture; }

std::string describe(const shaders::ArgumentInfo& argument) {
  return std::string("'") + argument.name + "' (" +
         (argument.type == shaders::ArgumentType::texture ? "texture " : "buffer ") + std::to_string(argument.index) +
         ")";
}

// What is wrong with one dispatch of `entry`, one line each.
std::vector<std::string> binding_faults(const mtl::TracedDispatch& dispatch, const shaders::FunctionEntry& entry,
                                        const std::set<std::string>& optional) {
  std::vector<std::string> faults;
  const std::span<const shaders::ArgumentInfo> declared(entry.arguments, entry.argument_count);
  for (const mtl::TracedBinding& binding : dispatch.bindings) {
    const auto argument = std::ranges::find_if(declared, [&](const shaders::ArgumentInfo& a) {
      return a.index == binding.index && (a.type == shaders::ArgumentType::texture) == is_texture(binding);
    });
    if (argument == declared.end()) {
      faults.push_back(std::string("binds an undeclared ") + (is_texture(binding) ? "texture " : "buffer ") +
                       std::to_string(binding.index));
    } else if (!is_texture(binding) && binding.length < argument->size) {
      faults.push_back("binds " + describe(*argument) + " with " + std::to_string(binding.length) + " bytes, " +
                       std::to_string(argument->size) + " declared");
    }
  }
  for (const shaders::ArgumentInfo& argument : declared) {
    if (optional.contains(argument.name)) continue;
    const bool texture = argument.type == shaders::ArgumentType::texture;
    if (!(texture ? dispatch.texture(argument.index) : dispatch.buffer(argument.index))) {
      faults.push_back("leaves " + describe(argument) + " unbound");
    }
  }
  return faults;
}

class FunctionBindingTest : public GpuTest, public testing::WithParamInterface<std::string> {};

TEST_P(FunctionBindingTest, HostCodeBindsWhatTheFunctionDeclares) {
  const std::string& name = GetParam();
  const shaders::FunctionEntry* entry = shaders::find_function(shaders::builtin_function_table(), name);
  ASSERT_NE(entry, nullptr);
  std::vector<const BindingCase*> cases;
  std::set<std::string> optional;
  for (const BindingCase& c : all_binding_cases()) {
    if (c.function != name) continue;
    cases.push_back(&c);
    optional.insert(c.optional.begin(), c.optional.end());
  }
  if (cases.empty()) FAIL() << "no binding case for " << name;
  const std::span<const shaders::ArgumentInfo> declared(entry->arguments, entry->argument_count);
  for (const std::string& o : optional) {
    EXPECT_TRUE(std::ranges::any_of(declared, [&](const shaders::ArgumentInfo& a) { return o == a.name; }))
        << "optional argument '" << o << "' is not declared by " << name;
  }

  std::set<std::string> bound;
  std::size_t dispatches = 0;
  const BindingContext gpu(queue());
  for (const BindingCase* c : cases) {
    mtl::ScopedDispatchTrace trace;
    c->run(gpu);
    for (const mtl::TracedDispatch& dispatch : trace.records(queue())) {
      if (dispatch.function != name) continue;
      ++dispatches;
      for (const std::string& fault : binding_faults(dispatch, *entry, optional)) ADD_FAILURE() << name << " " << fault;
      for (const shaders::ArgumentInfo& argument : declared) {
        const bool texture = argument.type == shaders::ArgumentType::texture;
        if (texture ? dispatch.texture(argument.index) : dispatch.buffer(argument.index)) bound.insert(argument.name);
      }
    }
  }
  ASSERT_GT(dispatches, 0u) << "the binding cases of " << name << " never dispatch it";
  for (const shaders::ArgumentInfo& argument : declared) {
    EXPECT_TRUE(bound.contains(argument.name)) << "no binding case of " << name << " binds " << describe(argument);
  }
}

// Test names take the function's name, letters and digits kept.
std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::ranges::replace_if(
      name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Library, FunctionBindingTest, testing::ValuesIn(library_functions()), test_name);

// A case for a function the library does not hold binds nothing the test can check.
TEST(FunctionBindingCases, NameFunctionsOfTheLibrary) {
  for (const BindingCase& c : all_binding_cases()) {
    EXPECT_NE(shaders::find_function(shaders::builtin_function_table(), c.function), nullptr)
        << "binding case for " << c.function << ", which the library does not hold";
  }
}

}  // namespace
}  // namespace morvalen::test::bindings
