// SPDX-License-Identifier: MIT
#include "core/core_error.h"

namespace dorv_core {

namespace {

using std::to_string;

// Turns a CoreError into readable text. debug_text visits the variant with DebugText, whose
// overload for the held alternative prints the field values in decimal. std::visit needs a match
// for all alternatives, so a type added to CoreError without an overload here stops the build.
struct DebugText {
    std::string operator()(const PaletteLength& e) const { return "PaletteLength(" + to_string(e.length) + ")"; }
    std::string operator()(const ZeroDimension& e) const
    {
        return "ZeroDimension { width: " + to_string(e.width) + ", height: " + to_string(e.height) + " }";
    }
    std::string operator()(const DimensionOverflow& e) const
    {
        return "DimensionOverflow { width: " + to_string(e.width) + ", height: " + to_string(e.height) + " }";
    }
    std::string operator()(const BufferLength& e) const
    {
        return "BufferLength { width: " + to_string(e.width) + ", height: " + to_string(e.height) +
               ", actual: " + to_string(e.actual) + ", expected: " + to_string(e.expected) + " }";
    }
    std::string operator()(const PreviousPlaneLength& e) const
    {
        return "PreviousPlaneLength { pixels: " + to_string(e.pixels) + ", previous: " + to_string(e.previous) + " }";
    }
};

} // namespace

std::string debug_text(const CoreError& error)
{
    // The call operators are const and hold no state, so a temporary visitor is enough.
    return std::visit(DebugText{}, error);
}

} // namespace dorv_core
