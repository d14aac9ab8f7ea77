/*
 * Reads a size-bounded state file into SDK data, then returns it only if the plug-in state reader
 * accepts it, else a refusal naming the reason.
 */
#include "host/StateDocument.h"

#include "host/ImageFiles.h"
#include "host/StateRefusal.h"

namespace morvalen::host {

expected<sdk::DataRef> read_state_document(const std::string& path) {
  auto bytes = read_file(path, max_state_document_bytes, "a state document");
  if (!bytes) return unexpected_error(bytes.error());
  auto data = sdk::Data::with_bytes(bytes->data(), bytes->size());
  // The trial read's thrown text is what refusal_reason explains; when nothing is thrown the
  // loaded data is returned unchanged.
  if (const auto failure = read_failure(data->view())) {
    return unexpected_error(
        Error(CommonError::not_accessible, error_string("State file %s is not a plug-in state: %s", path.c_str(),
                                                        refusal_reason(data->view(), *failure).c_str())));
  }
  return data;
}

}  // namespace morvalen::host
