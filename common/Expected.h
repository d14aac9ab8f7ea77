#pragma once

#include <expected>

#include "common/Error.h"

namespace morvalen {

// A value or the Error that prevented it.
template <typename T>
using expected = std::expected<T, Error>;

inline std::unexpected<Error> unexpected_error(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace morvalen
