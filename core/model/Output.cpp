// SPDX-License-Identifier: MIT
#include "model/Output.h"

// Answers questions about an output purely from the alternative its state holds at that moment, so
// the answers change as soon as the state does. The staged and written records come from separate
// groups of states, and the URL and byte count are derived from them.
bool Output::isWritten() const
{
    return state.is<OutputState::Written>() || state.is<OutputState::NeedsOriginalRemoval>();
}

std::optional<StagedOutputInfo> Output::stagedInfo() const
{
    if (const auto* s = state.as<OutputState::Staged>())
        return s->info;
    if (const auto* s = state.as<OutputState::Writing>())
        return s->info;
    // A failed output passes on the staged information its own state carries.
    if (const auto* s = state.as<OutputState::Failed>())
        return s->staged;
    return std::nullopt;
}

std::optional<WrittenOutputInfo> Output::writtenInfo() const
{
    if (const auto* s = state.as<OutputState::Written>())
        return s->info;
    if (const auto* s = state.as<OutputState::NeedsOriginalRemoval>())
        return s->info;
    return std::nullopt;
}

std::optional<QUrl> Output::writtenURL() const
{
    if (auto info = writtenInfo())
        return info->url;
    return std::nullopt;
}

qint64 Output::outputBytes() const
{
    // No state yields both records, so the order of these two checks does not affect the result.
    if (auto info = writtenInfo())
        return info->byteCount;
    if (auto info = stagedInfo())
        return info->byteCount;
    return 0;
}
