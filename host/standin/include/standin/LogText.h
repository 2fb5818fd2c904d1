#pragma once

#include <string>
#include <string_view>

#include "bakkesmod/wrappers/sdk_export.h"

// How the call log writes values.
namespace floorlock::standin {

// A float in its shortest exact form, keeping the sign of zero and of NaN.
PLUGINSDK_API std::string formatFloat(float value);
// A text in double quotes, as it stands.
PLUGINSDK_API std::string quote(std::string_view text);

}  // namespace floorlock::standin
