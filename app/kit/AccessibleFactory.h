// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessible>

// Installs `factory` the first time any widget that needs it is made; it
// stays for the life of the process.
template <QAccessible::InterfaceFactory factory> void installAccessibleFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}
