// SPDX-License-Identifier: MIT
#pragma once

// Why an imported file is rejected.
enum class ImportFailure { unsupported };
