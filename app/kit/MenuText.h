// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// `text` as a menu entry shows it: "&" would otherwise mark a mnemonic.
QString menuText(const QString& text);
