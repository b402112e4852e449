#pragma once

/** Parameter IDs: the names hosts, sessions and presets know the parameters by. */
namespace ids
{
inline constexpr const char* drive = "drive";
inline constexpr const char* bias = "bias";
inline constexpr const char* mode = "mode";
inline constexpr const char* overdrive = "overdrive";
inline constexpr const char* filter = "filter";
inline constexpr const char* outLevel = "out_level";
inline constexpr const char* mix = "mix";
inline constexpr const char* output = "output";
inline constexpr const char* gainMatch = "gain_match";
inline constexpr const char* compare = "compare";
} // namespace ids

/** Switch parameters count as on above one half. */
inline bool switchIsOn (float rawValue) noexcept { return rawValue > 0.5f; }
