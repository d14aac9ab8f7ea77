#pragma once

#include "common/Sliders.h"

// Values of the render state that set radii, window sizes and texture sizes, held to what their
// sliders allow, so that a corrupted or hostile state cannot make a stage run without end or
// allocate without bound. Within the bounds each is exactly the record's own value.
namespace morvalen {

// The slider's value held to [min, max] (bounds in either order); the lower bound when it is not
// a number, and 0 when the bounds are not finite.
float bounded_value(const states::Limits& slider);
// get_normalized_value of the slider with its value held as above; range.low when the bounds
// are equal or not finite, where the mapping has no value. (The range is not stored with a
// state: it is always the record's own.)
float bounded_normalized(const states::Limits& slider);
// A radius that no slider sets, held to [0, high]; 0 when it is not a number.
float bounded_radius(float radius, float high);

}  // namespace morvalen
