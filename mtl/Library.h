#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shaders/abi/ShaderAbi.h"

namespace morvalen::mtl {

class Library;

// One compute function of a library. It keeps its library alive.
class Function {
public:
  Function(std::shared_ptr<const Library> library, const shaders::FunctionEntry& entry)
      : library_(std::move(library)), entry_(entry), name_(entry.name) {}

  const std::string& name() const { return name_; }
  const shaders::FunctionEntry& entry() const { return entry_; }

private:
  std::shared_ptr<const Library> library_;
  const shaders::FunctionEntry& entry_;
  std::string name_;
};

// A set of compute functions found by name: the engine's built-in table or the table of a
// library file. A loaded library file stays mapped until the process exits.
class Library : public std::enable_shared_from_this<Library> {
public:
  explicit Library(const shaders::FunctionTable& table) : table_(table) {}

  // The function of exactly that name, or null.
  std::shared_ptr<Function> new_function_with_name(std::string_view name) const;
  std::vector<std::string> function_names() const;

private:
  const shaders::FunctionTable& table_;
};

// Loads the library file at `path`: a shared object whose C entry point hands out a function
// table of this very interface. Null, with the reason in `error`, when the path is not a
// readable regular file or the file is not such a library, or when the machine had no memory to
// load it (the reason then ends in "(the machine ran out of memory)").
std::shared_ptr<Library> load_library_file(const std::string& path, std::string* error);

}  // namespace morvalen::mtl
