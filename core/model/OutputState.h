// SPDX-License-Identifier: MIT
#pragma once

#include "model/OutputFailure.h"
#include "model/StagedOutputInfo.h"
#include "model/WrittenOutputInfo.h"

#include <optional>
#include <variant>

// Where one planned output stands.
struct OutputState {
    // Carries no data. As the first alternative of `value` it is also the state of a
    // default-constructed OutputState.
    struct Pending {
        bool operator==(const Pending&) const = default;
    };
    struct Staging {
        bool operator==(const Staging&) const = default;
    };
    struct Staged {
        StagedOutputInfo info;
        bool operator==(const Staged&) const = default;
    };
    // Carries the staged info along, so the staged size stays readable in this state.
    struct Writing {
        StagedOutputInfo info;
        bool operator==(const Writing&) const = default;
    };
    struct Written {
        WrittenOutputInfo info;
        bool operator==(const Written&) const = default;
    };
    // Written for the overwrite destination under another name, but the
    // source file could not be removed afterwards.
    struct NeedsOriginalRemoval {
        // The file that was written; `failure` beside it concerns the source file, not this one.
        WrittenOutputInfo info;
        OutputFailure failure;
        bool operator==(const NeedsOriginalRemoval&) const = default;
    };
    struct Failed {
        OutputFailure failure;
        std::optional<StagedOutputInfo> staged; // present while the staged bytes remain
        bool operator==(const Failed&) const = default;
    };

    // Exactly one alternative is held at a time. Equality compares the alternative first and its
    // data second, so Staged and Writing differ even with equal info.
    std::variant<Pending, Staging, Staged, Writing, Written, NeedsOriginalRemoval, Failed> value;

    static OutputState pending() { return {Pending{}}; }
    static OutputState staging() { return {Staging{}}; }
    static OutputState staged(StagedOutputInfo info) { return {Staged{info}}; }
    static OutputState writing(StagedOutputInfo info) { return {Writing{info}}; }
    static OutputState written(WrittenOutputInfo info) { return {Written{std::move(info)}}; }
    static OutputState needsOriginalRemoval(WrittenOutputInfo info, OutputFailure failure)
    {
        return {NeedsOriginalRemoval{std::move(info), std::move(failure)}};
    }
    // Leaving out `staged` states that no staged bytes remain, so a caller whose staged file still
    // exists must pass its info.
    static OutputState failed(OutputFailure failure, std::optional<StagedOutputInfo> staged = std::nullopt)
    {
        return {Failed{std::move(failure), staged}};
    }

    template <class T> bool is() const { return std::holds_alternative<T>(value); }
    // Null when another state is held. The pointer refers into this object, so it must not be used
    // after `value` changes or the object is gone.
    template <class T> const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const OutputState&) const = default;
};
