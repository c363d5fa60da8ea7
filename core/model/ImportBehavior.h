// SPDX-License-Identifier: MIT
#pragma once

// How an import ends: staged only, or converted once all its outputs are
// staged (downgraded by the batch when the destination is overwrite).
enum class ImportBehavior { stageOnly, convertWhenStaged };
