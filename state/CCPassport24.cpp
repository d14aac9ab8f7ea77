/*
 * Defines the reference colours of a 24-patch chart as a table of float3 values.
 */
#include "state/CCPassport24.h"

namespace morvalen {

// color_map[row][column] gives one patch: four rows of six, 24 in all. In the fourth row, the
// second and third components stay near zero while the first falls from 96.67 to 18.29.
const std::vector<std::vector<math::float3>> CCPassport24R0::color_map = {
    {math::float3{32.32f, 18.28f, 22.41f}, math::float3{63.18f, 21.31f, 19.65f}, math::float3{46.05f, -3.91f, -25.29f},
     math::float3{38.6f, -16.4f, 28.8f}, math::float3{51.81f, 9.02f, -26.2f}, math::float3{69.05f, -33.93f, -0.92f}},
    {math::float3{61.09f, 37.72f, 71.71f}, math::float3{35.17f, 13.07f, -50.51f}, math::float3{47.73f, 52.83f, 21.86f},
     math::float3{22.83f, 27.79f, -25.43f}, math::float3{70.74f, -24.11f, 64.14f}, math::float3{69.8f, 19.62f, 78.38f}},
    {math::float3{20.32f, 20.72f, -57.78f}, math::float3{52.19f, -43.43f, 37.01f}, math::float3{37.71f, 63.42f, 40.47f},
     math::float3{80.93f, 4.1f, 88.03f}, math::float3{48.51f, 57.15f, -13.84f}, math::float3{47.9f, -31.56f, -30.85f}},
    {math::float3{96.67f, -1.22f, 1.01f}, math::float3{79.71f, 0.05f, 0.09f}, math::float3{65.5f, -0.18f, -0.35f},
     math::float3{49.67f, -0.03f, 0.19f}, math::float3{35.84f, -0.15f, -0.59f}, math::float3{18.29f, -0.4f, -1.39f}},
};

}  // namespace morvalen
