/*
 * Looks up compute functions by name in a library's function table and loads library files as
 * shared objects. A loaded file must be a regular file that exports the shader entry point, and
 * its table must pass the compatibility check before it becomes a Library. Each failure returns
 * null with its reason.
 */
#include "mtl/Library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/OutOfMemory.h"
#include "shaders/runtime/Registry.h"

namespace morvalen::mtl {

std::shared_ptr<Function> Library::new_function_with_name(std::string_view name) const {
  const shaders::FunctionEntry* entry = shaders::find_function(table_, name);
  if (!entry) return nullptr;
  // The Function shares ownership of this library, so the table its entry refers to stays
  // reachable.
  return std::make_shared<Function>(shared_from_this(), *entry);
}

std::vector<std::string> Library::function_names() const {
  std::vector<std::string> names;
  names.reserve(table_.count);
  for (std::size_t i = 0; i < table_.count; ++i) names.emplace_back(table_.entries[i]->name);
  return names;
}

std::shared_ptr<Library> load_library_file(const std::string& path, std::string* error) {
  const auto fail = [error](std::string reason) -> std::shared_ptr<Library> {
    if (error) *error = std::move(reason);
    return nullptr;
  };
  struct stat status {};
  // stat rejects missing paths before dlopen is tried, so the reason names the path rather than
  // the loader's wording.
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return fail("no library file at \"" + path + "\"");
  if (!S_ISREG(status.st_mode)) return fail("\"" + path + "\" is not a library file");
  // Opened by its absolute path: a bare file name must not send the loader searching the
  // system's library folders. Never unloaded: its functions may live until the process exits.
  std::error_code ignored;
  const std::string absolute = std::filesystem::absolute(path, ignored).string();
  void* handle = ::dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = ::dlerror();
    const std::string refusal = "\"" + path + "\" cannot be loaded: " + (reason ? reason : "unknown reason");
    // When the loader's message shows it ran out of memory, the refusal is wrapped by
    // for_want_of_memory so callers can tell exhaustion from a bad file.
    return fail(reason && loader_ran_out_of_memory(reason) ? for_want_of_memory(refusal) : refusal);
  }
  const auto entry_point = reinterpret_cast<shaders::LibraryEntryPoint>(::dlsym(handle, shaders::library_entry_point));
  if (!entry_point) return fail("\"" + path + "\" is not a shader library");
  const shaders::FunctionTable* table = entry_point();
  // A null table is refused just like an incompatible one, so only a table that passes
  // is_compatible becomes a Library.
  if (!table || !shaders::is_compatible(*table)) {
    return fail("\"" + path + "\" was built for another shader library interface");
  }
  return std::make_shared<Library>(*table);
}

}  // namespace morvalen::mtl
