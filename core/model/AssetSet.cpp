// SPDX-License-Identifier: MIT
#include "model/AssetSet.h"

#include <algorithm>

AssetSetPhase AssetSet::phase() const
{
    using Case = AssetSetPhase::Case;
    if (rejection)
        return AssetSetPhase::rejected(*rejection);
    // Must come before the counts: with no outputs, written == n would hold as 0 == 0 and report
    // the set as written.
    if (outputs.isEmpty())
        return {Case::failed};
    // Writing outputs count as neither written nor staged.
    const auto written = std::count_if(outputs.begin(), outputs.end(), [](const Output& o) { return o.isWritten(); });
    const auto staged = std::count_if(outputs.begin(), outputs.end(), [](const Output& o) { return o.isStaged(); });
    const auto n = outputs.size();
    if (written == n)
        return {Case::written};
    // One written output of three is enough, whatever state the others are in.
    if (written > 0)
        return {Case::partiallyWritten};
    if (staged == n)
        return {Case::staged};
    if (staged > 0)
        return {Case::partiallyStaged};
    // Reached only when nothing is written or staged. Staging is tested before failed, so one
    // failed and one staging output give staging; failed needs no output still staging.
    const auto any = [this](auto test) { return std::any_of(outputs.begin(), outputs.end(), test); };
    if (any([](const Output& o) { return o.state.is<OutputState::Staging>(); }))
        return {Case::staging};
    if (any([](const Output& o) { return o.state.is<OutputState::Failed>(); }))
        return {Case::failed};
    return {Case::pending};
}
